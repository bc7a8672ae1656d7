#pragma once

// Requests and traced steps for tests that drive a web::Engine without a socket.

#include <string>
#include <utility>

#include "web/engine.hpp"

namespace velbrook::test {

// A request from an untrusted peer.
inline web::Request request(std::string method, std::string target, web::Headers headers = {}) {
  return web::Request{
      std::move(method), std::move(target), std::move(headers), {}, "192.0.2.1", 11};
}

// A step that appends its name to the "trace" value, so tests see what ran and in which order.
inline web::Handler step(std::string name) {
  return [name](web::Context& ctx) { ctx.set("trace", ctx.getString("trace") + name + ";"); };
}

}  // namespace velbrook::test
