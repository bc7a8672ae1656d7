// Filling the registered document template, and the registry that serves it by instance name.

#include <gtest/gtest.h>

#include <string>

#include "docs/registry.hpp"
#include "docs/swagger_info.hpp"

namespace velbrook::docs {
namespace {

// Title and description carry quotes, a line break, a tab, angle brackets and a backslash, so a
// value inserted without escaping changes the expected text.
SwaggerInfo info(std::string swaggerTemplate) {
  return SwaggerInfo{
      .version = "2.1",
      .host = "api.example:8080",
      .basePath = "/base",
      .schemes = {"https", "http"},
      .title = "A \"quoted\" title",
      .description = "line one\n\t\"two\" <b> \\",
      .instanceName = "template-test",
      .swaggerTemplate = std::move(swaggerTemplate),
  };
}

TEST(SwaggerTemplate, FillsEachValueEscapedAndTheSchemesAsAnArray) {
  // The title is escaped even without the escape function. marshal writes the whole JSON array, so
  // its placeholder stands without quotes in the template.
  EXPECT_EQ(info(R"({"schemes":{{ marshal .Schemes }},"d":"{{escape .Description}}",)"
                 R"("t":"{{.Title}}","v":"{{.Version}}","h":"{{ .Host }}","b":"{{.BasePath}}"})")
                .ReadDoc(),
            R"({"schemes":["https","http"],"d":"line one\n\t\"two\" \u003cb\u003e \\",)"
            R"("t":"A \"quoted\" title","v":"2.1","h":"api.example:8080","b":"/base"})");
  // With other delimiters set, the usual braces are ordinary text and stay as they are.
  SwaggerInfo square = info("[[.Version]] {{.Version}}");
  square.leftDelim = "[[";
  square.rightDelim = "]]";
  EXPECT_EQ(square.ReadDoc(), "2.1 {{.Version}}");
}

TEST(SwaggerTemplate, ServesTheTemplateTextWhenItCannotBeFilled) {
  // In order: an unknown field, an unclosed placeholder, an unknown function, a list passed to
  // escape, a list without marshal, and an empty placeholder. fillTemplate then returns no value,
  // and ReadDoc falls back to the unfilled text.
  for (std::string text : {"{\"a\":\"{{.Unknown}}\"}", "{\"a\":\"{{.Title\"}", "{{upper .Title}}",
                           "{{escape .Schemes}}", "{{.Schemes}}", "{{}}"}) {
    EXPECT_FALSE(fillTemplate(info(text)).has_value()) << text;
    EXPECT_EQ(info(text).ReadDoc(), text);
  }
}

TEST(SwaggerRegistry, ServesTheFilledDocumentOfARegisteredName) {
  EXPECT_FALSE(ReadDoc("not-registered").has_value());
  Register(info(R"({"title":"{{.Title}}"})"));
  EXPECT_EQ(ReadDoc("template-test"), R"({"title":"A \"quoted\" title"})");
  // Registering the same instance name again replaces the earlier document.
  Register(info(R"({"version":"{{.Version}}"})"));
  EXPECT_EQ(ReadDoc("template-test"), R"({"version":"2.1"})");
}

}  // namespace
}  // namespace velbrook::docs
