/*
 * Carries one request through a chain of handlers and collects the answer they build. The
 * constructor splits the target; next() then walks a single index over two lists, global handlers
 * first and route handlers after, so nested calls and the outer loops share one position. Handlers
 * leave values for later ones through set(), to be read back by key and type. The answer is only
 * buffered here as status, header list and body, so a later step can still replace it.
 */
#include "web/context.hpp"

#include "core/text.hpp"
#include "web/client_ip.hpp"
#include "web/path_matcher.hpp"

namespace velbrook::web {

namespace {

const std::string kEmpty;

std::string_view redirectText(int status) {
  switch (status) {
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    default:
      return "";
  }
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

}  // namespace

Context::Context(Request request, const TrustedProxies& trusted)
    : request_(std::move(request)), trusted_(&trusted) {
  // Room for the headers the policy steps and a handler usually set, grown once at most.
  responseHeaders_.reserve(12);
  // A target that does not split leaves validTarget_ false and the paths empty; Engine::serve
  // answers that with 400 before any handler runs.
  if (std::optional<Target> target = splitTarget(request_.target)) {
    validTarget_ = true;
    rawPath_ = std::move(target->rawPath);
    path_ = std::move(target->path);
    rawQuery_ = std::move(target->rawQuery);
  }
}

std::string Context::query(std::string_view name) const {
  return getQuery(name).value_or(std::string());
}

std::optional<std::string> Context::getQuery(std::string_view name) const {
  return queryValue(rawQuery_, name);
}

std::string Context::header(std::string_view name) const {
  std::string joined;
  bool found = false;
  for (const Header& h : request_.headers) {
    if (!core::equalsIgnoreCase(h.name, name)) continue;
    // The separator depends on `found`, not on `joined` being non-empty, so an empty first value
    // followed by "a" gives ",a".
    if (found) joined += ',';
    joined += h.value;
    found = true;
  }
  return joined;
}

std::string Context::firstHeader(std::string_view name) const {
  for (const Header& h : request_.headers) {
    if (core::equalsIgnoreCase(h.name, name)) return h.value;
  }
  return {};
}

std::string Context::param(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    if (key == name) return value;
  }
  return {};
}

const std::string& Context::fullPath() const {
  return fullPath_ ? *fullPath_ : kEmpty;
}

std::optional<std::size_t> Context::routeIndex() const {
  if (!route_) return std::nullopt;
  return route_->index;
}

const std::string& Context::clientIP() const {
  if (!clientIP_) {
    clientIP_ =
        web::clientIP(request_.peer, header("X-Forwarded-For"), header("X-Real-IP"), *trusted_);
  }
  return *clientIP_;
}

std::size_t Context::chainSize() const {
  return (globals_ ? globals_->size() : 0) + (routeHandlers_ ? routeHandlers_->size() : 0);
}

const Handler& Context::handlerAt(std::size_t index) const {
  std::size_t globalCount = globals_ ? globals_->size() : 0;
  // With two globals, index 3 is route handler 1. The index must be below chainSize(), since
  // routeHandlers_ is null when no route matched.
  return index < globalCount ? (*globals_)[index] : (*routeHandlers_)[index - globalCount];
}

void Context::next() {
  // index_ starts at the largest size_t, so the first increment wraps to 0. In a chain of three
  // whose handler 0 calls next(), the inner loop runs 1 and 2 and leaves index_ at 3; the outer
  // loop then moves it to 4 and stops, so nothing runs twice.
  ++index_;
  while (index_ < chainSize()) {
    handlerAt(index_)(*this);
    ++index_;
  }
}

void Context::abort() {
  // kAborted is half the size_t range, far above a real chain's size, so the loops in next() stop.
  // The increments of loops still unwinding neither wrap to 0 nor fall below what aborted() tests.
  index_ = kAborted;
}

bool Context::aborted() const {
  return index_ >= kAborted;
}

void Context::set(std::string key, Value value) {
  for (auto& [name, stored] : values_) {
    if (name == key) {
      stored = std::move(value);
      return;
    }
  }
  values_.emplace_back(std::move(key), std::move(value));
}

const Value* Context::get(std::string_view key) const {
  for (const auto& [name, value] : values_) {
    // The pointer leads into values_, so a later set() with a new key may reallocate the vector
    // and leave it dangling.
    if (name == key) return &value;
  }
  return nullptr;
}

namespace {

template <class T>
T valueOr(const Value* value) {
  if (value == nullptr) return T{};
  const T* typed = std::get_if<T>(value);
  return typed ? *typed : T{};
}

}  // namespace

std::uint64_t Context::getUint(std::string_view key) const {
  return valueOr<std::uint64_t>(get(key));
}

std::string Context::getString(std::string_view key) const {
  return valueOr<std::string>(get(key));
}

bool Context::getBool(std::string_view key) const {
  return valueOr<bool>(get(key));
}

void Context::setHeader(std::string_view name, std::string value) {
  std::erase_if(responseHeaders_,
                [&](const Header& h) { return core::equalsIgnoreCase(h.name, name); });
  responseHeaders_.push_back({std::string(name), std::move(value)});
}

void Context::addHeader(std::string name, std::string value) {
  responseHeaders_.push_back({std::move(name), std::move(value)});
}

std::string Context::responseHeader(std::string_view name) const {
  for (const Header& h : responseHeaders_) {
    if (core::equalsIgnoreCase(h.name, name)) return h.value;
  }
  return {};
}

void Context::startAnswer(int status, std::string_view contentType) {
  status_ = status;
  written_ = true;
  // With an empty type, a Content-Type set earlier stays in place.
  if (!contentType.empty()) setHeader("Content-Type", std::string(contentType));
}

std::string& Context::beginResponse(int status, std::string_view contentType) {
  startAnswer(status, contentType);
  responseBody_.clear();
  // Most answers fit; a body written piece by piece is then not copied as it grows.
  responseBody_.reserve(4096);
  return responseBody_;
}

void Context::respond(int status, std::string_view contentType, std::string body) {
  startAnswer(status, contentType);
  responseBody_ = std::move(body);
}

void Context::redirect(int status, std::string location) {
  if (request_.method == "GET") {
    // The body must be built before `location` is moved into the header below. Escaping keeps a
    // quote in it from ending the href attribute.
    std::string body = "<a href=\"" + htmlEscape(location) + "\">" +
                       std::string(redirectText(status)) + "</a>.\n\n";
    respond(status, "text/html; charset=utf-8", std::move(body));
  } else {
    respond(status, "", {});
  }
  setHeader("Location", std::move(location));
}

void Context::addError(std::string text) {
  errors_.push_back(std::move(text));
}

}  // namespace velbrook::web
