// The page's theme reaches what GTK draws itself.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "shell/main_window.h"

namespace quillock {
namespace {

std::vector<Answer> answers;

// Without posting to the main loop, which this test never runs, the answers can be counted right
// after the calls.
Responder recorded() {
  return Responder([](Answer answer) { answers.push_back(std::move(answer)); }, /*post_to_main_loop=*/false);
}

Invocation theme(nlohmann::json args) {
  Invocation message;
  message.name = "set_window_theme";
  message.args = std::move(args);
  return message;
}

bool prefers_dark() {
  // GObject writes a `gboolean`, an int, through this pointer, so a C++ `bool` would be too small
  // to receive it.
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

TEST(WindowTheme, GtkTakesThePagesTheme) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under tests/with-display.sh";
  answers.clear();
  // Ending on true matters: a refused message that fell back to false would show in the last
  // check.
  for (bool dark : {true, false, true}) {
    auto message = theme({{"dark", dark}});
    set_window_theme(message, recorded());
    EXPECT_EQ(prefers_dark(), dark);
  }
  // First `dark` is absent, then it is a string; these become answers 3 and 4.
  for (nlohmann::json args : {nlohmann::json::object(), nlohmann::json{{"dark", "yes"}}}) {
    auto wrong = theme(args);
    set_window_theme(wrong, recorded());
  }
  ASSERT_EQ(answers.size(), 5u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(answers[i].ok) << i;
  EXPECT_EQ(answers[3].error, "invalid args `dark` for command `set_window_theme`: expected true or false");
  EXPECT_FALSE(answers[4].ok);
  EXPECT_TRUE(prefers_dark());  // a refused one changes nothing
}

}  // namespace
}  // namespace quillock
