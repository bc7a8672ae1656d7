#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "web/client_ip.hpp"
#include "web/context.hpp"
#include "web/path_matcher.hpp"
#include "web/worker_pool.hpp"

namespace velbrook::web {

class Server;

// Routes under a path prefix that share middleware. Routes take the group's middleware as it
// is when they are registered.
class RouteGroup {
 public:
  // A group below this one: prefix appended, middleware after this group's.
  template <class... Handlers>
  RouteGroup group(std::string_view prefix, Handlers&&... middleware) const {
    return subgroup(prefix, {Handler(std::forward<Handlers>(middleware))...});
  }

  void use(Handler middleware);

  // Registers method + prefix + path with the group's middleware followed by `handlers`, and
  // gives back the full pattern. Throws std::invalid_argument for a malformed or duplicate route.
  std::string handle(std::string_view method, std::string_view path,
                     std::vector<Handler> handlers) const;

  template <class... Handlers>
  void GET(std::string_view path, Handlers&&... handlers) const {
    handle("GET", path, {Handler(std::forward<Handlers>(handlers))...});
  }
  template <class... Handlers>
  void POST(std::string_view path, Handlers&&... handlers) const {
    handle("POST", path, {Handler(std::forward<Handlers>(handlers))...});
  }
  template <class... Handlers>
  void PUT(std::string_view path, Handlers&&... handlers) const {
    handle("PUT", path, {Handler(std::forward<Handlers>(handlers))...});
  }
  template <class... Handlers>
  void DELETE(std::string_view path, Handlers&&... handlers) const {
    handle("DELETE", path, {Handler(std::forward<Handlers>(handlers))...});
  }
  template <class... Handlers>
  void PATCH(std::string_view path, Handlers&&... handlers) const {
    handle("PATCH", path, {Handler(std::forward<Handlers>(handlers))...});
  }
  template <class... Handlers>
  void OPTIONS(std::string_view path, Handlers&&... handlers) const {
    handle("OPTIONS", path, {Handler(std::forward<Handlers>(handlers))...});
  }
  template <class... Handlers>
  void HEAD(std::string_view path, Handlers&&... handlers) const {
    handle("HEAD", path, {Handler(std::forward<Handlers>(handlers))...});
  }

 protected:
  RouteGroup(PathMatcher& matcher, std::string prefix, std::vector<Handler> middleware);

 private:
  RouteGroup subgroup(std::string_view prefix, std::vector<Handler> middleware) const;

  PathMatcher* matcher_;
  std::string prefix_;
  std::vector<Handler> middleware_;
};

// The HTTP engine: global middleware, the route table, and the server that feeds them.
//
// For each request the route is matched first, so every step sees fullPath() and param().
// A matched request runs global middleware, then the route's group middleware, then its
// handlers. A path that matches a route of its method only after adding or dropping one
// trailing slash is redirected (301 for GET, 307 otherwise) without running any middleware.
// Anything else runs the global middleware and, unless one of them answered, gets 404
// "404 page not found" as text/plain.
class Engine : public RouteGroup {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Adds global middleware, run for every request in the order added.
  void use(Handler middleware);

  // The peers whose X-Forwarded-For / X-Real-IP name the client (IPs or CIDRs); by default
  // nobody is trusted. An entry that does not parse is an error and changes nothing.
  core::Result<void> setTrustedProxies(const std::vector<std::string>& entries);
  const TrustedProxies& trustedProxies() const { return trusted_; }

  // Answers GET and HEAD of exactly `path` with `handler`, run after only the global middleware
  // added so far: health probes for load balancers, kept clear of the later middleware's
  // lookups. A probe is no route: the route table, and what is built from it, never sees it.
  void probe(std::string path, Handler handler);
  // The paths of the probes, in the order added.
  std::vector<std::string> probePaths() const;

  // Listens on "host:port" (":8080" for all interfaces) and serves on background threads, with
  // the limits of ServerLimits::fromEnvironment(); the bound port (useful with port 0).
  core::Result<std::uint16_t> start(const std::string& address);
  // Stops a server begun with start() gracefully: no new connections, idle ones closed,
  // requests under way answered and their connections closed. True when every connection
  // ended within `drain`.
  bool shutdown(std::chrono::milliseconds drain);
  // Stops a server begun with start(): connections are dropped, pending work is discarded.
  void stop();

  // The worker queue's depth and its refusals so far; zeros before start().
  WorkerPool::Stats workerStats() const;

  // Every route entered, in the order of entry.
  const std::vector<RouteInfo>& routes() const;

  // Runs one request through routing and the chain, without any network.
  Context serve(Request request) const;
  void serve(Context& ctx) const;

 private:
  explicit Engine(std::unique_ptr<PathMatcher> matcher);

  struct Probe {
    std::string path;
    std::vector<Handler> middleware;  // the global middleware as it was when the probe was added
    std::vector<Handler> handlers;
  };

  const Probe* findProbe(const Context& ctx) const;
  void runChain(Context& ctx) const;
  bool redirectTrailingSlash(Context& ctx) const;

  std::unique_ptr<PathMatcher> matcher_;
  std::vector<Handler> global_;
  std::vector<Probe> probes_;
  TrustedProxies trusted_;
  std::unique_ptr<Server> server_;
};

}  // namespace velbrook::web
