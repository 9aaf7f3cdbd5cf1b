/*
 * Checks how a command's answer becomes text for the page, in its two forms: a flag with text, and
 * one JSON reply keyed by ok or error. Both tests run a table of answers through the conversion,
 * with bytes that are not UTF-8 among them, and expect a failed serialisation to arrive as an
 * error for the command.
 */
#include "shell/command_bridge.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillock {
namespace {

TEST(PageAnswer, AnAnswerThatIsNotUtf8BecomesAnErrorForItsCommand) {
  // A lone 0xE9 followed by a plain letter is not a UTF-8 sequence, so a value that holds this
  // text cannot be serialised.
  const std::string latin1 = "attachment; filename=\"r\xe9sum\xe9.pdf\"";
  struct Case {
    Answer answer;
    bool ok;
    std::string text;  // the whole text, or its start for the serialiser's own message
  };
  const Case cases[] = {
      {{true, {{"file", "r\u00e9sum\u00e9.pdf"}}, {}}, true, "{\"file\":\"r\u00e9sum\u00e9.pdf\"}"},
      {{true, nullptr, {}}, true, "null"},
      {{true, {{"headers", {{"content-disposition", latin1}}}}, {}},
       false,
       "the answer could not be sent to the page: [json.exception.type_error.316] invalid UTF-8 byte"},
      {{false, nullptr, "error sending request: " + latin1},
       false,
       "error sending request: attachment; filename=\"r\uFFFDsum\uFFFD.pdf\""},
  };
  for (const auto& c : cases) {
    PageAnswer out = page_answer(c.answer);
    EXPECT_EQ(out.ok, c.ok) << c.text;
    // A success must match in full; an error only by its start, since the JSON library words the
    // rest.
    EXPECT_EQ(out.text.substr(0, c.ok ? std::string::npos : c.text.size()), c.text);
    EXPECT_TRUE(g_utf8_validate(out.text.data(), static_cast<gssize>(out.text.size()), nullptr));
  }
}

// The page reads every answer as this text: the value, or the error text.
TEST(PageReply, AnAnswerIsTextThatNamesItsValueOrItsError) {
  // The length is given because a C string would end at the zero byte: 12 + 1 + 5 bytes, then 3
  // for U+2028, make 21.
  const std::string odd("text with a \0 and \u2028", 21);
  struct Case {
    Answer answer;
    nlohmann::json reply;
  };
  const Case cases[] = {
      {{true, {{"status", 200}, {"headers", {{"x", "y"}}}}, {}},
       {{"ok", {{"status", 200}, {"headers", {{"x", "y"}}}}}}},
      {{true, nullptr, {}}, {{"ok", nullptr}}},
      {{true, odd, {}}, {{"ok", odd}}},
      {{false, nullptr, "the request was cancelled"}, {{"error", "the request was cancelled"}}},
      {{true, {{"name", "\xff"}}, {}}, {{"error", "the answer could not be sent to the page: "}}},
  };
  for (const auto& c : cases) {
    const std::string text = page_reply(c.answer);
    EXPECT_EQ(text.find('\0'), std::string::npos) << text;
    nlohmann::json reply = nlohmann::json::parse(text);
    // When just one side has an error, the whole-value comparison below fails and shows both.
    if (c.reply.contains("error") && reply.contains("error")) {
      const auto& expected = c.reply["error"].get_ref<const std::string&>();
      EXPECT_EQ(reply["error"].get<std::string>().substr(0, expected.size()), expected);
    } else {
      EXPECT_EQ(reply, c.reply);
    }
  }
}

}  // namespace
}  // namespace quillock
