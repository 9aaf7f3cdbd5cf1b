#include <gtk/gtk.h>

#include <string>

#include "platform/secret_memory.h"
#include "services/services.h"

namespace quillock::services {

namespace {

constexpr guint kTextTarget = 0;
constexpr guint kPasswordHintTarget = 1;

// What Quillock last wrote while it still owns the clipboard; null once
// another program has taken it over (GTK then calls `on_clear`).
std::string* current = nullptr;
// Counts Quillock's writes: a clearing that waits clears only the write it was asked for.
unsigned long writes = 0;

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void on_get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
  const auto* text = static_cast<const std::string*>(user);
  if (info == kPasswordHintTarget) {
    // Clipboard managers that honour this hint keep no history of the copy.
    static const guchar secret[] = "secret";
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, secret, 6);
    return;
  }
  gtk_selection_data_set_text(data, text->data(), static_cast<gint>(text->size()));
}

void on_clear(GtkClipboard*, gpointer user) {
  auto* text = static_cast<std::string*>(user);
  if (text == current) current = nullptr;
  platform::wipe_string(*text);
  delete text;
}

bool write_text(const std::string& value) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, kTextTarget);
  gtk_target_list_add(list, gdk_atom_intern_static_string("x-kde-passwordManagerHint"), 0, kPasswordHintTarget);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  auto* text = new std::string(value);
  // Setting new data clears the old first, so `current` is set only after.
  const bool ok = gtk_clipboard_set_with_data(clipboard(), targets, static_cast<guint>(count), on_get, on_clear, text);
  gtk_target_table_free(targets, count);
  if (!ok) {
    delete text;
    return false;
  }
  current = text;
  ++writes;
  // No gtk_clipboard_set_can_store: the copy must not outlive Quillock in a
  // clipboard manager.
  return true;
}

}  // namespace

ServiceRegistration clipboard_service() {
  ServiceRegistration service{"clipboard-manager", std::nullopt, {}};

  service.add("write_text", CommandThread::main_loop,
              {"the clipboard could not be written"}) = [](Invocation inv, const ResolvedScope&, Responder r) {
    auto it = inv.args.find("text");
    if (it == inv.args.end() || !it->is_string()) return r.reject("write_text needs a text");
    if (!write_text(it->get<std::string>())) return r.reject("the clipboard could not be written");
    r.resolve(nullptr);
  };

  service.add("read_text", CommandThread::main_loop,
              {"the clipboard holds no text"}) = [](Invocation, const ResolvedScope&, Responder r) {
    gtk_clipboard_request_text(
        clipboard(),
        [](GtkClipboard*, const gchar* text, gpointer user) {
          auto* responder = static_cast<Responder*>(user);
          if (text == nullptr)
            responder->reject("the clipboard holds no text");
          else
            responder->resolve(std::string(text));
          delete responder;
        },
        new Responder(std::move(r)));
  };

  service.add("clear", CommandThread::main_loop, {}) = [](Invocation inv, const ResolvedScope&, Responder r) {
    auto it = inv.args.find("text");
    if (it == inv.args.end() || !it->is_string()) return r.reject("clear needs a text");
    // Judged by what was written, not by what the clipboard reads back: GTK
    // gives line ends back as LF and ends the text at a NUL, so a copy of
    // such a value would never match and never be cleared.
    const bool ours = current != nullptr && *current == it->get_ref<const std::string&>();
    auto after = inv.args.find("after_ms");
    if (after == inv.args.end()) {
      if (ours) gtk_clipboard_clear(clipboard());
    } else if (!after->is_number_integer() || after->get<long long>() < 0 || after->get<long long>() > G_MAXUINT) {
      return r.reject("clear needs after_ms as a number of milliseconds");
    } else if (ours) {
      // The host keeps the time: the page that asked may be gone by then (a lock starts it afresh).
      g_timeout_add(
          after->get<guint>(),
          [](gpointer write) -> gboolean {
            if (current != nullptr && writes == GPOINTER_TO_SIZE(write)) gtk_clipboard_clear(clipboard());
            return G_SOURCE_REMOVE;
          },
          GSIZE_TO_POINTER(writes));
    }
    r.resolve(nullptr);
  };
  return service;
}

}  // namespace quillock::services
