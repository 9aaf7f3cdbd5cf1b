/*
 * Builds the application description from borrowed pointers to the asset and permission tables and
 * an icon decoded through a GdkPixbuf loader. A failed decode leaves the icon empty, and the
 * context is still returned.
 */
#include "config/app_context.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "config/window_icon_png.h"

namespace quillock {

namespace {

std::optional<WindowIcon> decode_window_icon() {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return std::nullopt;
  std::optional<WindowIcon> icon;
  bool fed = gdk_pixbuf_loader_write(loader, kWindowIconPng, kWindowIconPngSize, nullptr) &&
             gdk_pixbuf_loader_close(loader, nullptr);
  if (GdkPixbuf* pixbuf = fed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    const int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* src = gdk_pixbuf_read_pixels(rgba);
    WindowIcon out;
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    out.pixels.reserve(static_cast<std::size_t>(w) * h * 4);
    // The row stride may exceed w * 4 because of padding, so each row is copied alone and the
    // result is tightly packed.
    for (int y = 0; y < h; ++y) out.pixels.insert(out.pixels.end(), src + y * stride, src + y * stride + w * 4);
    icon = std::move(out);
    g_object_unref(rgba);
  }
  // GdkPixbuf wants a loader closed before its last reference goes, even after a failed write.
  if (!fed) gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  return icon;
}

}  // namespace

AppContext build_app_context(const assets::EmbeddedAssetTable& assets) {
  AppContext context;
  // Only the address is stored, so the table must outlive the context.
  context.assets = &assets;
  context.permissions = &permission_table();
  context.default_window_icon = decode_window_icon();
  return context;
}

}  // namespace quillock
