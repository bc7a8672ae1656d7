#include "web/request_log.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdint>

#include "core/standard_output.hpp"
#include "web/redact.hpp"

namespace velbrook::web {

namespace {

using std::chrono::nanoseconds;

constexpr std::string_view kReset = "\033[0m";

std::string_view statusColour(int status) {
  if (status >= 200 && status < 300) return "\033[97;42m";
  if (status >= 300 && status < 400) return "\033[90;47m";
  if (status >= 400 && status < 500) return "\033[90;43m";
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
std::string withFraction(std::uint64_t value, int decimals) {
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i)
    scale *= 10;
  std::string text = std::to_string(value / scale);
  std::string fraction = fmt::format("{:0{}}", value % scale, decimals);
  while (!fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  if (!fraction.empty()) text.append(".").append(fraction);
  return text;
}

// Width in characters, counting a UTF-8 sequence (the "µ") as one.
std::size_t displayWidth(std::string_view text) {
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

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

std::string formatLatency(nanoseconds latency) {
  using namespace std::chrono_literals;
  if (latency > 1min) {
    latency -= latency % 10s;
  } else if (latency > 1s) {
    latency -= latency % 10ms;
  } else if (latency > 1ms) {
    latency -= latency % 10us;
  }
  auto ns = static_cast<std::uint64_t>(latency.count() < 0 ? 0 : latency.count());
  if (ns == 0) return "0s";
  if (ns < 1'000) return std::to_string(ns) + "ns";
  if (ns < 1'000'000) return withFraction(ns, 3) + "µs";
  if (ns < 1'000'000'000) return withFraction(ns, 6) + "ms";
  constexpr std::uint64_t kMinute = 60'000'000'000;
  std::string seconds = withFraction(ns % kMinute, 9) + "s";
  std::uint64_t minutes = ns / kMinute;
  if (minutes == 0) return seconds;
  std::string text = minutes >= 60 ? std::to_string(minutes / 60) + "h" : std::string();
  return text + std::to_string(minutes % 60) + "m" + seconds;
}

std::string formatRequestLogLine(const RequestLogEntry& entry, bool colours) {
  std::string line;
  line.reserve(128 + entry.path.size());
  line.append("[velbrook] ").append(core::formatLocal(entry.start, "%Y/%m/%d - %H:%M:%S"));
  line.append(" |");
  if (colours) line.append(statusColour(entry.status));
  line.append(fmt::format(" {:3d} ", entry.status));
  if (colours) line.append(kReset);
  line.append("| ");
  padLeft(line, formatLatency(entry.latency), 8);
  line.append(" | ");
  padLeft(line, entry.clientIP, 15);
  line.append(" |");
  if (colours) line.append(methodColour(entry.method));
  line.append(fmt::format(" {:<7}", entry.method));
  if (colours) line.append(kReset);
  line.append(" ");
  appendQuoted(line, entry.path);
  line.append("\n");
  for (std::size_t i = 0; i < entry.errors.size(); ++i) {
    line.append(fmt::format("Error #{:02d}: {}\n", i + 1, entry.errors[i]));
  }
  return line;
}

Handler requestLogger() {
  bool colours = ::isatty(STDOUT_FILENO) == 1;
  return [colours](Context& ctx) {
    core::Time start = std::chrono::system_clock::now();
    auto began = std::chrono::steady_clock::now();
    ctx.next();
    auto latency = std::chrono::steady_clock::now() - began;
    std::string path = ctx.path();
    if (!ctx.rawQuery().empty()) path.append("?").append(redactQuery(ctx.rawQuery()));
    RequestLogEntry entry{start,        ctx.status(), latency,     ctx.clientIP(),
                          ctx.method(), path,         ctx.errors()};
    core::standardOutput().write(formatRequestLogLine(entry, colours));
  };
}

}  // namespace velbrook::web
