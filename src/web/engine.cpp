/*
 * Registers routes and probes and decides, for each request, which handlers run. Route groups join
 * prefixes and copy their middleware into the chain handed to the matcher, while the engine keeps
 * its global middleware apart and puts it in front through the context. serve() tries in order an
 * unusable target, a probe, a route, a trailing-slash redirect and finally 404. The context
 * receives pointers into the engine's own lists, so these must not change while requests are
 * served, and the engine must outlive the contexts.
 */
#include "web/engine.hpp"

#include <cctype>

#include "web/path.hpp"
#include "web/path_matcher.hpp"
#include "web/server.hpp"

namespace velbrook::web {

namespace {

// Prefix and relative path joined and cleaned, keeping the relative path's trailing slash.
std::string joinPaths(std::string_view prefix, std::string_view relative) {
  if (relative.empty()) return std::string(prefix);
  std::string joined = cleanPath(std::string(prefix) + "/" + std::string(relative));
  // Puts the slash back if cleaning removed it, because "/users" and "/users/" are distinct
  // patterns that redirectTrailingSlash() tells apart.
  if (relative.ends_with('/') && !joined.ends_with('/')) joined += '/';
  return joined;
}

// A forwarding prefix reduced to harmless characters before it goes into a Location header.
std::string safePrefix(std::string_view prefix) {
  std::string kept;
  for (char c : prefix) {
    // std::isalnum is undefined for negative values, which a plain char above 127 can have, hence
    // the cast.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      kept += c;
    }
  }
  return cleanPath(kept);
}

}  // namespace

RouteGroup::RouteGroup(PathMatcher& matcher, std::string prefix, std::vector<Handler> middleware)
    : matcher_(&matcher), prefix_(std::move(prefix)), middleware_(std::move(middleware)) {}

RouteGroup RouteGroup::subgroup(std::string_view prefix, std::vector<Handler> middleware) const {
  std::vector<Handler> combined = middleware_;
  combined.insert(combined.end(), std::make_move_iterator(middleware.begin()),
                  std::make_move_iterator(middleware.end()));
  return RouteGroup(*matcher_, joinPaths(prefix_, prefix), std::move(combined));
}

void RouteGroup::use(Handler middleware) {
  middleware_.push_back(std::move(middleware));
}

std::string RouteGroup::handle(std::string_view method, std::string_view path,
                               std::vector<Handler> handlers) const {
  std::vector<Handler> chain = middleware_;
  chain.insert(chain.end(), std::make_move_iterator(handlers.begin()),
               std::make_move_iterator(handlers.end()));
  std::string pattern = joinPaths(prefix_, path);
  matcher_->add(method, pattern, std::move(chain));
  return pattern;
}

Engine::Engine() : Engine(std::make_unique<PathMatcher>()) {}

// The base is built first, while the parameter still owns the matcher. Moving the unique_ptr
// afterwards leaves the matcher at the same address, so the base's pointer stays good.
Engine::Engine(std::unique_ptr<PathMatcher> matcher)
    : RouteGroup(*matcher, "/", {}), matcher_(std::move(matcher)) {}

Engine::~Engine() = default;

// Hides RouteGroup::use and fills global_ instead, so groups made from the engine do not copy this
// middleware and it does not run twice.
void Engine::use(Handler middleware) {
  global_.push_back(std::move(middleware));
}

core::Result<void> Engine::setTrustedProxies(const std::vector<std::string>& entries) {
  core::Result<TrustedProxies> parsed = TrustedProxies::parse(entries);
  if (!parsed) return std::unexpected(parsed.error());
  trusted_ = std::move(*parsed);
  return {};
}

void Engine::probe(std::string path, Handler handler) {
  probes_.push_back(Probe{std::move(path), global_, {std::move(handler)}});
}

std::vector<std::string> Engine::probePaths() const {
  std::vector<std::string> paths;
  for (const Probe& probe : probes_)
    paths.push_back(probe.path);
  return paths;
}

core::Result<std::uint16_t> Engine::start(const std::string& address) {
  server_ = std::make_unique<Server>(*this, ServerLimits::fromEnvironment());
  return server_->listen(address);
}

bool Engine::shutdown(std::chrono::milliseconds drain) {
  // Needs a start() before it and no stop() since, as server_ is null otherwise.
  return server_->shutdown(drain);
}

void Engine::stop() {
  server_.reset();
}

WorkerPool::Stats Engine::workerStats() const {
  return server_ ? server_->workerStats() : WorkerPool::Stats{};
}

const std::vector<RouteInfo>& Engine::routes() const {
  return matcher_->routes();
}

Context Engine::serve(Request request) const {
  Context ctx(std::move(request), trusted_);
  serve(ctx);
  return ctx;
}

void Engine::serve(Context& ctx) const {
  if (!ctx.validTarget_) {
    ctx.respond(400, "text/plain; charset=utf-8", "400 Bad Request");
    return;
  }
  if (const Probe* probe = findProbe(ctx)) {
    ctx.globals_ = &probe->middleware;
    ctx.routeHandlers_ = &probe->handlers;
    ctx.fullPath_ = &probe->path;
    runChain(ctx);
    return;
  }
  ctx.globals_ = &global_;
  if (const Route* route = matcher_->match(ctx.method(), ctx.path(), ctx.params_)) {
    ctx.route_ = route;
    ctx.routeHandlers_ = &route->handlers;
    ctx.fullPath_ = &route->pattern;
    runChain(ctx);
    return;
  }
  if (redirectTrailingSlash(ctx)) return;
  // Set directly rather than through respond(), so global middleware sees 404 while written()
  // stays false, and the fallback below can tell whether one of them answered.
  ctx.status_ = 404;
  runChain(ctx);
  if (!ctx.written()) ctx.respond(404, "text/plain", "404 page not found");
}

const Engine::Probe* Engine::findProbe(const Context& ctx) const {
  if (ctx.method() != "GET" && ctx.method() != "HEAD") return nullptr;
  for (const Probe& probe : probes_) {
    if (probe.path == ctx.path()) return &probe;
  }
  return nullptr;
}

void Engine::runChain(Context& ctx) const {
  // The recovery middleware reports faults; this only keeps an engine without it answering.
  try {
    ctx.next();
  } catch (...) {
    ctx.abort();
    if (!ctx.written()) ctx.respond(500, "", {});
  }
}

bool Engine::redirectTrailingSlash(Context& ctx) const {
  const std::string& path = ctx.path();
  const std::string& rawPath = ctx.rawPath_;
  // A slash that only appears once decoded (%2F) is left alone.
  if (path.size() <= 1 || path.ends_with('/') != rawPath.ends_with('/')) return false;
  bool slash = path.ends_with('/');
  std::string other = slash ? path.substr(0, path.size() - 1) : path + "/";
  // Only whether a route exists counts here; its parameters go to a throwaway list and the
  // context's stay untouched.
  Params ignored;
  if (!matcher_->match(ctx.method(), other, ignored)) return false;

  // Built from the raw path so that percent-encoding survives: "/a%20b/" becomes "/a%20b", not "/a
  // b".
  std::string location = slash ? rawPath.substr(0, rawPath.size() - 1) : rawPath + "/";
  std::string prefix = ctx.header("X-Forwarded-Prefix");
  if (!prefix.empty()) {
    std::string clean = safePrefix(prefix);
    // A bare "/" is skipped because "/" before "/users" would give "//users", which a browser
    // reads as a host name.
    if (clean != "/") location = clean + location;
  }
  if (!ctx.rawQuery().empty()) location += "?" + ctx.rawQuery();
  ctx.redirect(ctx.method() == "GET" ? 301 : 307, std::move(location));
  return true;
}

}  // namespace velbrook::web
