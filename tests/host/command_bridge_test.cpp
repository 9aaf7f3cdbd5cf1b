#include "shell/command_bridge.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace quillock {
namespace {

TEST(PageAnswer, AnAnswerThatIsNotUtf8BecomesAnErrorForItsCommand) {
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
    EXPECT_EQ(out.text.substr(0, c.ok ? std::string::npos : c.text.size()), c.text);
    EXPECT_TRUE(g_utf8_validate(out.text.data(), static_cast<gssize>(out.text.size()), nullptr));
  }
}

}  // namespace
}  // namespace quillock
