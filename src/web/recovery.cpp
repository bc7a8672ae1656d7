/*
 * Keeps an exception thrown by a later handler from leaving the chain and logs what happened. The
 * handler from recovery() runs the rest of the chain in a try block; its catch block gathers the
 * exception's text, the request dump and the call stack into one log entry before it answers.
 */
#include "web/recovery.hpp"

#include <execinfo.h>

#include <chrono>
#include <cstdlib>
#include <exception>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "web/redact.hpp"

namespace velbrook::web {

namespace {

std::string callStack() {
  void* frames[64];
  int count = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string stack;
  // Without symbols, as when memory runs out, the report goes out with no stack.
  if (symbols == nullptr) return stack;
  // Frame 0 is this function.
  for (int i = 1; i < count; ++i)
    stack.append("\t").append(symbols[i]).append("\n");
  // backtrace_symbols allocates one block for the whole array, so the strings are not freed
  // singly.
  std::free(symbols);
  return stack;
}

std::string recoveryTag() {
  return "[Recovery] " + core::formatLocal(std::chrono::system_clock::now(), "%Y/%m/%d - %H:%M:%S");
}

void report(const Context& ctx, std::string_view fault) {
  std::string text = recoveryTag() + " panic recovered:\n";
  text.append(fault).append("\n");
  text.append(requestDump(ctx)).append("\n");
  text.append(callStack());
  if (text.ends_with('\n')) text.pop_back();
  core::logLine(text);
}

// Rethrows the exception being handled to learn its type, so it must be called while one is being
// handled; otherwise the bare throw ends the process.
std::string faultText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

std::string requestDump(const Context& ctx) {
  std::string dump = ctx.method() + " " + redactTarget(ctx.target()) +
                     (ctx.httpVersion() == 10 ? " HTTP/1.0\n" : " HTTP/1.1\n");
  for (const Header& header : ctx.headers()) {
    if (isSecretHeader(header.name)) {
      dump.append(header.name).append(": *\n");
    } else {
      dump.append(header.name).append(": ").append(header.value).append("\n");
    }
  }
  return dump;
}

void reportBrokenConnection(const Context& ctx, std::string_view error) {
  core::logLine(recoveryTag() + " broken connection: " + std::string(error) + "\n" +
                requestDump(ctx));
}

Handler recovery() {
  return [](Context& ctx) {
    try {
      ctx.next();
    } catch (...) {
      report(ctx, faultText());
      ctx.abort();
      if (!ctx.written()) ctx.respond(500, "", {});
    }
  };
}

}  // namespace velbrook::web
