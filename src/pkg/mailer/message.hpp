#pragma once

#include <string>
#include <string_view>

namespace velbrook::mailer {

// The plain-text message: From, To, Subject, MIME-Version and Content-Type headers, an empty
// line and the body unchanged, joined by CRLF with none after the body. Nothing else is added.
std::string buildMessage(std::string_view from, std::string_view to, std::string_view subject,
                         std::string_view body);

// The text with every bare LF turned into CRLF. SMTP data lines end in CRLF, and libcurl
// dot-stuffs only lines that follow a CRLF, so the body must be normalised before it is sent.
std::string withCrlfLineEnds(std::string_view text);

// True when a header value would break out of its line.
bool hasLineBreak(std::string_view text);

}  // namespace velbrook::mailer
