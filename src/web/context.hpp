#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "web/request.hpp"

namespace velbrook::web {

class Context;
class Engine;
struct Route;
class TrustedProxies;

// A middleware or handler. Calling ctx.next() runs the rest of the chain in place; returning
// without it lets the chain go on by itself unless ctx.abort() was called.
using Handler = std::function<void(Context&)>;

// A request-scoped value left by one step of the chain for the later ones.
using Value = std::variant<bool, std::uint64_t, std::string>;

// Path parameters of a matched route: name and decoded value.
using Params = std::vector<std::pair<std::string, std::string>>;

// One request on its way through the chain, and the answer being built for it.
class Context {
 public:
  // `trusted` decides whose forwarding headers count; it must outlive the context.
  Context(Request request, const TrustedProxies& trusted);

  // ---- the request
  const std::string& method() const { return request_.method; }
  // The URL path without the query, percent-decoded.
  const std::string& path() const { return path_; }
  // The request target exactly as received.
  const std::string& target() const { return request_.target; }
  const std::string& rawQuery() const { return rawQuery_; }
  unsigned httpVersion() const { return request_.version; }
  // The first value of a query parameter, decoded; "" when absent.
  std::string query(std::string_view name) const;
  std::optional<std::string> getQuery(std::string_view name) const;
  // All values of a request header (name case-insensitive) joined with ","; "" when absent.
  std::string header(std::string_view name) const;
  // The first value of a request header; "" when absent.
  std::string firstHeader(std::string_view name) const;
  const Headers& headers() const { return request_.headers; }
  std::string_view body() const { return request_.body; }
  // A path parameter of the matched route, decoded; "" when the route has none of that name.
  std::string param(std::string_view name) const;
  // The pattern of the matched route; "" when no route matched.
  const std::string& fullPath() const;
  // The matched route's place in Engine::routes(); nothing for a probe or when no route matched.
  std::optional<std::size_t> routeIndex() const;
  // The client address after the trusted-proxy rule; computed once.
  const std::string& clientIP() const;
  // The address of the connection's peer.
  const std::string& remoteIP() const { return request_.peer; }

  // ---- the chain
  void next();
  // Later steps do not run; steps already running finish.
  void abort();
  bool aborted() const;

  // ---- request-scoped values
  void set(std::string key, Value value);
  // nullptr when the key was never set.
  const Value* get(std::string_view key) const;
  // The value when it is set and of that type; else 0, "" or false.
  std::uint64_t getUint(std::string_view key) const;
  std::string getString(std::string_view key) const;
  bool getBool(std::string_view key) const;

  // ---- the answer
  int status() const { return status_; }
  // Replaces every header of that name (case-insensitive).
  void setHeader(std::string_view name, std::string value);
  // Adds one more header line (Set-Cookie and the like).
  void addHeader(std::string name, std::string value);
  // The first response header of that name; "" when absent.
  std::string responseHeader(std::string_view name) const;
  const Headers& responseHeaders() const { return responseHeaders_; }
  // Answers with a whole body; an empty content type sets no Content-Type header.
  void respond(int status, std::string_view contentType, std::string body);
  // Answers with the body left empty for the caller to fill through the returned buffer.
  std::string& beginResponse(int status, std::string_view contentType);
  std::string& responseBody() { return responseBody_; }
  const std::string& responseBody() const { return responseBody_; }
  // True once an answer was given (respond, beginResponse or redirect).
  bool written() const { return written_; }
  // Location header; a GET also gets a short HTML body naming the link.
  void redirect(int status, std::string location);

  // Errors that the request log prints under the request's line.
  void addError(std::string text);
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  friend class Engine;

  static constexpr std::size_t kAborted = static_cast<std::size_t>(-1) / 2;

  std::size_t chainSize() const;
  // Status, the answered mark and the content type of an answer being given.
  void startAnswer(int status, std::string_view contentType);
  const Handler& handlerAt(std::size_t index) const;

  Request request_;
  const TrustedProxies* trusted_;
  bool validTarget_ = false;
  std::string rawPath_;
  std::string path_;
  std::string rawQuery_;

  // The chain: global middleware, then the matched route's handlers.
  const std::vector<Handler>* globals_ = nullptr;
  const std::vector<Handler>* routeHandlers_ = nullptr;
  const std::string* fullPath_ = nullptr;
  const Route* route_ = nullptr;
  Params params_;
  std::size_t index_ = static_cast<std::size_t>(-1);

  std::vector<std::pair<std::string, Value>> values_;
  mutable std::optional<std::string> clientIP_;

  int status_ = 200;
  Headers responseHeaders_;
  std::string responseBody_;
  bool written_ = false;
  std::vector<std::string> errors_;
};

}  // namespace velbrook::web
