/*
 * Checks the text of a mail: how headers and body are joined, how line ends are converted, and how
 * line breaks in header values are detected.
 */
#include "pkg/mailer/message.hpp"

#include <gtest/gtest.h>

namespace velbrook::mailer {
namespace {

TEST(MailMessage, IsTheSevenLinesJoinedByCrlf) {
  // The body's bare line feed is left alone here, since withCrlfLineEnds is a separate step.
  EXPECT_EQ(buildMessage("noreply@example.com", "ada@example.com", "Grüße", "line 1\nline 2"),
            "From: noreply@example.com\r\n"
            "To: ada@example.com\r\n"
            "Subject: Grüße\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "\r\n"
            "line 1\nline 2");
}

TEST(MailMessage, BareLineFeedsBecomeCrlf) {
  // Only a line feed without a carriage return before it gains one, so existing pairs are not
  // doubled.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"a\nb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"a\r\n\nb\n", "a\r\n\r\nb\r\n"},
      {"lone\rcr", "lone\rcr"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(withCrlfLineEnds(text), expected) << text;
}

TEST(MailMessage, LineBreaksInHeaderValuesAreFound) {
  EXPECT_FALSE(hasLineBreak("ada@example.com"));
  EXPECT_TRUE(hasLineBreak("ada@example.com\r\nBcc: eve@example.com"));
  EXPECT_TRUE(hasLineBreak("subject\nX-Other: 1"));
  // A carriage return alone already counts as a break.
  EXPECT_TRUE(hasLineBreak("subject\r"));
}

}  // namespace
}  // namespace velbrook::mailer
