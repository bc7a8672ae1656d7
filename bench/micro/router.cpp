// Routing on the service's own route table, and a whole exchange without a socket: the request
// parsed, taken into a context, routed and its answer put into text.

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "core/background_queue.hpp"
#include "routes/route_table.hpp"
#include "web/engine.hpp"
#include "web/path_matcher.hpp"
#include "web/raw_exchange.hpp"

namespace {

using namespace velbrook;

// The service's routes without its global middleware, on a database that refuses every
// statement, so that nothing reaches a server.
struct ServiceEngine {
  ServiceEngine() { routes::Setup(engine, *database, mailer, background); }
  std::unique_ptr<db::Database> database = db::Database::closed();
  const mailer::Mailer mailer{};
  core::BackgroundQueue background;
  web::Engine engine;
};

const web::Engine& serviceEngine() {
  static ServiceEngine service;
  return service.engine;
}

// The routes of the service, with no handlers: only the matching is timed.
struct ServiceRoutes {
  ServiceRoutes() {
    for (const web::RouteInfo& route : serviceEngine().routes())
      table.add(route.method, route.pattern, {});
  }
  web::PathMatcher table;
};

struct Lookup {
  std::string_view method;
  std::string_view path;
  bool found;
};

constexpr std::array kLookups = {
    Lookup{"GET", "/api/v1/settings/heroes", true},
    Lookup{"GET", "/api/v1/shop/products", true},
    Lookup{"GET", "/api/v1/shop/products/4711", true},
    Lookup{"DELETE", "/api/v1/settings/rate-limits/12", true},
    Lookup{"PUT", "/api/v1/shop/cart/items/3", true},
    Lookup{"GET", "/swagger/index.html", true},
    Lookup{"GET", "/api/v1/no/such/thing", false},
};

void MatchRoute(benchmark::State& state) {
  static const ServiceRoutes service;
  const web::PathMatcher& routes = service.table;
  web::Params params;
  for (const Lookup& lookup : kLookups) {
    if ((routes.match(lookup.method, lookup.path, params) != nullptr) != lookup.found) {
      state.SkipWithError(("unexpected routing of " + std::string(lookup.path)).c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (const Lookup& lookup : kLookups) {
      params.clear();
      benchmark::DoNotOptimize(routes.match(lookup.method, lookup.path, params));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLookups.size()));
}
BENCHMARK(MatchRoute);

// A browser's request for a path that no route has: everything but the handler and the socket.
void ExchangeNotFound(benchmark::State& state) {
  const web::Engine& engine = serviceEngine();
  constexpr std::string_view request =
      "GET /api/v1/settings/nothing-here?page=2 HTTP/1.1\r\n"
      "Host: shop.example\r\n"
      "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 "
      "Safari/537.36\r\n"
      "Accept: application/json, text/plain, */*\r\n"
      "Accept-Language: en-US,en;q=0.9\r\n"
      "Accept-Encoding: gzip, deflate, br\r\n"
      "Origin: https://shop.example\r\n"
      "Referer: https://shop.example/settings\r\n"
      "Connection: keep-alive\r\n\r\n";
  if (!web::serveRaw(engine, request, "127.0.0.1").starts_with("HTTP/1.1 404 ")) {
    state.SkipWithError("the request was not answered 404");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(web::serveRaw(engine, request, "127.0.0.1"));
  }
}
BENCHMARK(ExchangeNotFound);

}  // namespace
