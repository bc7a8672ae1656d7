/*
 * Puts outgoing mail into the form SMTP expects. buildMessage calls neither helper, so line ends
 * and header values are the caller's to prepare.
 */
#include "pkg/mailer/message.hpp"

namespace velbrook::mailer {

std::string buildMessage(std::string_view from, std::string_view to, std::string_view subject,
                         std::string_view body) {
  std::string message;
  message.reserve(from.size() + to.size() + subject.size() + body.size() + 100);
  message.append("From: ").append(from).append("\r\n");
  message.append("To: ").append(to).append("\r\n");
  message.append("Subject: ").append(subject).append("\r\n");
  message.append("MIME-Version: 1.0\r\n");
  message.append("Content-Type: text/plain; charset=UTF-8\r\n");
  message.append("\r\n");
  message.append(body);
  return message;
}

std::string withCrlfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR goes in only where none precedes the LF: "a\nb\r\n" becomes "a\r\nb\r\n", and text
    // already in CRLF form passes unchanged.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace velbrook::mailer
