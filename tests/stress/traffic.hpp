#pragma once

// The stress clients' mix of calls: public reads, cart additions of signed-in shoppers, and an
// administrator's writes to heroes, the setting, the policy tables and products. Each call says
// which answers it admits; everything else is a failure of the service.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_client.hpp"

namespace velbrook::stress {

using Random = std::mt19937_64;

// Seeded by the service's start as allow-listed: reads from it are never counted by the limiter.
inline constexpr std::string_view kAllowedOrigin = "https://shop.stress.test";
// Its block-list row is switched on and off all through the run.
inline constexpr std::string_view kToggledOrigin = "https://toggled.stress.test";

// An answer a call admits: its status and, when not empty, the "error" text it must carry.
struct Admitted {
  int status;
  std::string_view error{};
};

struct Call {
  std::string route;  // method and route pattern, the key of the tally
  test::HttpRequest request;
  std::vector<Admitted> admitted;
  // Runs on an admitted answer: records what the call did; false when the body contradicts it.
  std::function<bool(const test::HttpResponse&)> settle;
};

// Ids of rows that calls created and other calls may update or delete.
class IdPool {
 public:
  void add(std::uint64_t id);
  void remove(std::uint64_t id);
  // One of the ids; an id no row has while the pool is empty.
  std::uint64_t pick(Random& random) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint64_t> ids_;
};

// Rows the administrator creates, updates and deletes through one collection path.
struct Resource {
  std::string_view path;  // the collection; rows are at path + "/" + id
  std::string_view table;
  std::string_view notFound;
  // An update's answer when another call deleted the row after the update's lookup.
  std::string_view goneAfterLookup;
  IdPool rows;
};

// A row that an update found and then saw vanish.
struct Vanished {
  std::string_view table;
  std::uint64_t id;
};

struct World {
  std::string adminToken;
  std::vector<std::string> shopperTokens;
  std::vector<std::uint64_t> shopperIDs;
  std::vector<std::uint64_t> cartProducts;  // never deleted
  std::vector<std::uint64_t> categories;
  std::vector<std::uint64_t> tags;
  std::uint64_t toggledBlock = 0;         // the block-list row of kToggledOrigin
  std::vector<std::uint64_t> routeRules;  // rate-limit rules named after routes
  std::vector<std::string> routeRuleNames;
  Resource heroes{
      "/api/v1/settings/heroes", "heros", "hero not found", "failed to fetch updated hero", {}};
  Resource allowed{"/api/v1/settings/cors/whitelist",
                   "cors_whitelists",
                   "cors whitelist not found",
                   "failed to fetch updated cors whitelist",
                   {}};
  Resource blocked{"/api/v1/settings/cors/blacklist",
                   "cors_blacklists",
                   "cors blacklist not found",
                   "failed to fetch updated cors blacklist",
                   {}};
  Resource rules{"/api/v1/settings/rate-limits",
                 "rate_limit_settings",
                 "rate limit not found",
                 "failed to fetch updated rate limit",
                 {}};
  // The links are replaced after the row's update, by a step that looks the product up again.
  Resource products{"/api/v1/shop/products",
                    "products",
                    "product not found",
                    "failed to assign product relations",
                    {}};
  // What admitted additions sent, by shopper * cartProducts.size() + product index.
  std::unique_ptr<std::atomic<std::int64_t>[]> sent;
  std::atomic<std::uint64_t> serial{0};
  std::mutex vanishedMutex;
  std::vector<Vanished> vanished;

  std::atomic<std::int64_t>& sentBy(std::size_t shopper, std::size_t product) {
    return sent[shopper * cartProducts.size() + product];
  }
};

// Draws the next call of the mix.
Call nextCall(World& world, Random& random);

// The "ID" of a record answer; 0 when the body holds none.
std::uint64_t idOf(const test::HttpResponse& answer);

}  // namespace velbrook::stress
