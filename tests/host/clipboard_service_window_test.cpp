// The clipboard service on a real X display (tests/with-display.sh). The
// clipboard is read, and taken over, through a second connection to the
// display, as another program would.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "service_call.h"
#include "services/services.h"

namespace quillock {
namespace {

using testing::call;
using namespace std::string_literals;

class ClipboardServiceWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under tests/with-display.sh";
    other_display = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_NE(other_display, nullptr);
  }

  // The clipboard as another program on the display sees it.
  static GtkClipboard* theirs() { return gtk_clipboard_get_for_display(other_display, GDK_SELECTION_CLIPBOARD); }

  // The clipboard's text as another program reads it; none when it holds no text.
  static std::optional<std::string> read_elsewhere() {
    gchar* text = gtk_clipboard_wait_for_text(theirs());
    if (text == nullptr) return std::nullopt;
    std::string out(text);
    g_free(text);
    return out;
  }

  // Another program copies `text`; returns once this process reads it, by
  // when the display has also told it that its own copy is gone.
  static void copy_elsewhere(const std::string& text) {
    gtk_clipboard_set_text(theirs(), text.c_str(), -1);
    gchar* read = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_STREQ(read, text.c_str());
    g_free(read);
  }

  static Answer write(const std::string& text) { return call(service, "write_text", {{"text", text}}); }
  static Answer clear(const std::string& text) { return call(service, "clear", {{"text", text}}); }

  static inline GdkDisplay* other_display = nullptr;
  static inline ServiceRegistration service = services::clipboard_service();
};

// What the clipboard reads back is not what was written for these (line ends
// come back as LF, a NUL ends the text), so only the record of the write can
// tell that the clipboard still holds Quillock's copy.
TEST_F(ClipboardServiceWindow, ClearsEveryValueItWroteWhateverTheClipboardReadsBack) {
  for (const std::string& value : {"line one\r\nline two"s, "line one\rline two"s, "before\0after"s, "plain"s}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(write(value).ok);
    ASSERT_TRUE(read_elsewhere().has_value());
    ASSERT_TRUE(clear(value).ok);
    EXPECT_EQ(read_elsewhere(), std::nullopt);
  }
}

TEST_F(ClipboardServiceWindow, LeavesACopyMadeAfterItsOwnAlone) {
  ASSERT_TRUE(write("first\r\n").ok);
  ASSERT_TRUE(write("second").ok);
  ASSERT_TRUE(clear("first\r\n").ok);
  EXPECT_EQ(read_elsewhere(), "second");

  copy_elsewhere("the user's");
  ASSERT_TRUE(clear("second").ok);
  EXPECT_EQ(read_elsewhere(), "the user's");
}

// Runs the main loop until `ms` have passed, so that a clearing that waits can run.
void wait_on_main_loop(guint ms) {
  bool done = false;
  g_timeout_add(
      ms,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// The host keeps the time of a clearing, so it outlives the page that asked for it.
TEST_F(ClipboardServiceWindow, AClearingThatWaitsClearsOnlyTheSameWrite) {
  const auto later = [](const std::string& text) {
    return call(service, "clear", {{"text", text}, {"after_ms", 100}});
  };
  ASSERT_TRUE(write("copied").ok);
  ASSERT_TRUE(later("copied").ok);
  EXPECT_EQ(read_elsewhere(), "copied");
  wait_on_main_loop(300);
  EXPECT_EQ(read_elsewhere(), std::nullopt);

  // The same text copied again is another write, which the first clearing leaves alone.
  ASSERT_TRUE(write("again").ok);
  ASSERT_TRUE(later("again").ok);
  ASSERT_TRUE(write("again").ok);
  wait_on_main_loop(300);
  EXPECT_EQ(read_elsewhere(), "again");

  EXPECT_FALSE(call(service, "clear", {{"text", "again"}, {"after_ms", "soon"}}).ok);
}

TEST_F(ClipboardServiceWindow, ClearNamesTheTextItClears) {
  const Answer answer = call(service, "clear");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "clear needs a text");
}

}  // namespace
}  // namespace quillock
