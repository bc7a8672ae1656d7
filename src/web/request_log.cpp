/*
 * Times requests and writes a log entry for each, as a padded text line or as JSON.
 * requestLogger() settles the format and the use of colours once; its handler then runs the rest
 * of the chain, collects the outcome in a RequestLogEntry and passes it to one of the two
 * formatters, whose text goes to the standard output writer. The entry holds views, so the strings
 * behind them must outlive the formatting.
 */
#include "web/request_log.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "core/clock.hpp"
#include "core/log_format.hpp"
#include "core/standard_output.hpp"
#include "core/text.hpp"
#include "web/redact.hpp"
#include "web/request_id.hpp"

namespace velbrook::web {

namespace {

using std::chrono::nanoseconds;

constexpr std::string_view kReset = "\033[0m";

std::string_view statusColour(int status) {
  if (status >= 200 && status < 300) return "\033[97;42m";
  if (status >= 300 && status < 400) return "\033[90;47m";
  if (status >= 400 && status < 500) return "\033[90;43m";
  // Whatever is outside 200 to 499 ends here, so 1xx as well as 5xx.
  return "\033[97;41m";
}

std::string_view methodColour(std::string_view method) {
  if (method == "GET") return "\033[97;44m";
  if (method == "POST") return "\033[97;46m";
  if (method == "PUT") return "\033[90;43m";
  if (method == "DELETE") return "\033[97;41m";
  if (method == "PATCH") return "\033[97;42m";
  if (method == "HEAD") return "\033[97;45m";
  if (method == "OPTIONS") return "\033[90;47m";
  return kReset;
}

// "12.5" for 12500 with 3 decimals: the fraction without trailing zeros, no point when none.
void appendWithFraction(std::string& out, std::uint64_t value, int decimals) {
  // The scale is 10 to the power of decimals: 12500 with 3 splits at 1000 into 12 and a remainder
  // of 500.
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i)
    scale *= 10;
  core::appendNumber(out, value / scale);
  std::array<char, 24> fraction{};
  out.append(fraction.data(), core::putFraction(fraction.data(), value % scale, decimals));
}

// Width in characters, counting a UTF-8 sequence (the "µ") as one.
std::size_t displayWidth(std::string_view text) {
  // Continuation bytes have 10 as their top two bits and are not counted: "12.5µs" is 7 bytes but
  // 6 characters.
  std::size_t width = 0;
  for (char c : text)
    width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

void padLeft(std::string& out, std::string_view text, std::size_t width) {
  std::size_t shown = displayWidth(text);
  if (shown < width) out.append(width - shown, ' ');
  out.append(text);
}

// Counts bytes where padLeft() counts characters; the two agree for ASCII text such as the usual
// method names. Neither cuts text longer than the width.
void padRight(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

std::string_view quotedEscape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {};
  }
}

bool needsQuoting(char c) {
  return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// Copies the runs between special bytes whole and escapes the rest, so a newline in the text
// cannot split the log line. Bytes from 0x80 up pass unchanged, which keeps UTF-8 readable.
void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t start = 0;  // first byte not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!needsQuoting(text[i])) continue;
    out.append(text.substr(start, i - start));
    if (std::string_view escape = quotedEscape(text[i]); !escape.empty()) {
      out.append(escape);
    } else {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
    }
    start = i + 1;
  }
  out.append(text.substr(start));
  out += '"';
}

}  // namespace

std::string formatLatency(nanoseconds latency) {
  using namespace std::chrono_literals;
  // The cut rounds down: 1,234,567 ns loses 4,567 and prints as "1.23ms". The longest range is
  // tested first, since a long latency would pass the shorter tests too.
  if (latency > 1min) {
    latency -= latency % 10s;
  } else if (latency > 1s) {
    latency -= latency % 10ms;
  } else if (latency > 1ms) {
    latency -= latency % 10us;
  }
  // A negative count would wrap to a huge unsigned number, so it becomes 0.
  auto ns = static_cast<std::uint64_t>(latency.count() < 0 ? 0 : latency.count());
  std::string text;
  if (ns == 0) return "0s";
  if (ns < 1'000) {
    core::appendNumber(text, ns);
    return text.append("ns");
  }
  if (ns < 1'000'000) {
    appendWithFraction(text, ns, 3);
    return text.append("µs");
  }
  if (ns < 1'000'000'000) {
    appendWithFraction(text, ns, 6);
    return text.append("ms");
  }
  constexpr std::uint64_t kMinute = 60'000'000'000;
  const std::uint64_t minutes = ns / kMinute;
  // Once hours are shown, minutes and seconds follow even when zero: 3,725 s, already cut to
  // 3,720, makes 62 minutes and prints as "1h2m0s".
  if (minutes >= 60) {
    core::appendNumber(text, minutes / 60);
    text.push_back('h');
  }
  if (minutes > 0) {
    core::appendNumber(text, minutes % 60);
    text.push_back('m');
  }
  appendWithFraction(text, ns % kMinute, 9);
  return text.append("s");
}

std::string formatRequestLogLine(const RequestLogEntry& entry, bool colours) {
  std::string line;
  line.reserve(128 + entry.path.size());
  line.append("[velbrook] ")
      .append(core::formatLocalSecond(entry.start, "%Y/%m/%d - %H:%M:%S"))
      .append(" |");
  // Colour codes are added outside the padding calls, so they do not count towards the column
  // widths.
  if (colours) line.append(statusColour(entry.status));
  line.push_back(' ');
  std::string status;
  core::appendNumber(status, entry.status);
  padLeft(line, status, 3);
  line.push_back(' ');
  if (colours) line.append(kReset);
  line.append("| ");
  padLeft(line, formatLatency(entry.latency), 8);
  line.append(" | ");
  padLeft(line, entry.clientIP, 15);
  line.append(" |");
  if (colours) line.append(methodColour(entry.method));
  line.push_back(' ');
  padRight(line, entry.method, 7);
  if (colours) line.append(kReset);
  line.append(" ");
  appendQuoted(line, entry.path);
  line.append("\n");
  for (std::size_t i = 0; i < entry.errors.size(); ++i) {
    line.append(fmt::format("Error #{:02d}: {}\n", i + 1, entry.errors[i]));
  }
  return line;
}

std::string formatRequestLogJson(const RequestLogEntry& entry) {
  std::string line;
  line.reserve(192 + entry.path.size());
  line.append(R"({"time":)");
  core::appendJsonString(line, core::logTime(entry.start));
  const std::string_view level =
      entry.status >= 500 ? "error" : (entry.status >= 400 ? "warn" : "info");
  line.append(R"(,"level":")").append(level).append(R"(","request_id":)");
  core::appendJsonString(line, entry.requestID);
  line.append(R"(,"status":)");
  core::appendNumber(line, entry.status);
  line.append(R"(,"latency_ms":)");
  // Nanoseconds with 6 decimals read as milliseconds, uncut here: 1,234,567 becomes 1.234567. The
  // cast needs a latency that is not negative.
  appendWithFraction(line, static_cast<std::uint64_t>(entry.latency.count()), 6);
  line.append(R"(,"client":)");
  core::appendJsonString(line, entry.clientIP);
  line.append(R"(,"method":)");
  core::appendJsonString(line, entry.method);
  line.append(R"(,"path":)");
  core::appendJsonString(line, entry.path);
  if (!entry.errors.empty()) {
    line.append(R"(,"errors":[)");
    for (std::size_t i = 0; i < entry.errors.size(); ++i) {
      if (i) line.push_back(',');
      core::appendJsonString(line, entry.errors[i]);
    }
    line.push_back(']');
  }
  line.append("}\n");
  return line;
}

Handler requestLogger() {
  bool colours = ::isatty(STDOUT_FILENO) == 1;
  const bool json = core::logFormat() == core::LogFormat::Json;
  return [colours, json](Context& ctx) {
    core::Time start = std::chrono::system_clock::now();
    // The wall clock dates the entry; the steady clock measures the latency, because the wall
    // clock may be adjusted meanwhile.
    auto began = std::chrono::steady_clock::now();
    // An exception that leaves next() skips the logging below, so a request that throws is logged
    // only if a later handler catches it, as recovery() does.
    ctx.next();
    auto latency = std::chrono::steady_clock::now() - began;
    std::string path = ctx.path();
    if (!ctx.rawQuery().empty()) path.append("?").append(redactQuery(ctx.rawQuery()));
    RequestLogEntry entry{start,        ctx.status(), latency,      ctx.clientIP(),
                          ctx.method(), path,         ctx.errors(), {}};
    if (!json) return core::standardOutput().write(formatRequestLogLine(entry, colours));
    // Only the JSON form shows the id.
    const std::string requestID = ctx.getString(std::string(kRequestIDKey));
    // The entry views the local string, which lives until the line has been formatted.
    entry.requestID = requestID;
    core::standardOutput().write(formatRequestLogJson(entry));
  };
}

}  // namespace velbrook::web
