/*
 * Builds the randomly mixed calls of the stress clients, each with the answers it admits and, for
 * some, a check of the body. nextCall draws a row of the weighted table, whose maker picks ids,
 * writes the JSON and returns a Call; nothing is sent here. The settle callbacks run later, on an
 * admitted answer, and feed results back into the World: new ids into the pools, cart quantities
 * into atomic counters, vanished rows into a locked list. Several callbacks refer to the World,
 * which must outlive them.
 */
#include "stress/traffic.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <boost/json.hpp>
#include <utility>

namespace velbrook::stress {

namespace {

// No row of the run gets an id this high.
constexpr std::uint64_t kMissingID = 4'000'000'000;

// Gives 0 to n - 1. n must be at least 1: for 0 the unsigned n - 1 wraps to the largest value, and
// the result would index far outside an empty vector.
std::size_t below(Random& random, std::size_t n) {
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}

bool chance(Random& random, int percent) {
  return static_cast<int>(below(random, 100)) < percent;
}

std::string yesNo(bool value) {
  return value ? "true" : "false";
}

test::HeaderList asAdmin(const World& world) {
  return {{"Authorization", "Bearer " + world.adminToken}};
}

// fetch_add hands each caller a different old value, so bodies built at the same time on several
// threads still get distinct numbers, starting at "1".
std::string next(World& world) {
  return std::to_string(world.serial.fetch_add(1) + 1);
}

// A JSON array of some of the ids, now and then with one that names no row.
std::string someOf(const std::vector<std::uint64_t>& ids, Random& random) {
  // Each id is kept or dropped by its own draw, so the array may also come out empty, as "[]".
  std::vector<std::string> chosen;
  for (std::uint64_t id : ids) {
    if (chance(random, 40)) chosen.push_back(std::to_string(id));
  }
  if (chance(random, 10)) chosen.push_back(std::to_string(kMissingID));
  return fmt::format("[{}]", fmt::join(chosen, ","));
}

// The link lists of a product body: usually both, sometimes none (links stay as they are).
std::string links(const World& world, Random& random) {
  // An empty result leaves both keys out of the body. Otherwise the text starts with a comma, so
  // it must follow another member.
  if (chance(random, 20)) return {};
  return fmt::format(R"(,"category_ids":{},"tag_ids":{})", someOf(world.categories, random),
                     someOf(world.tags, random));
}

// The route key uses the pattern, not the target, so calls for different ids are tallied together.
// It must stay the first member: braces initialise from left to right, and the request moves the
// method away.
Call call(std::string method, std::string_view pattern, std::string target,
          test::HeaderList headers, std::string body, std::vector<Admitted> admitted,
          std::function<bool(const test::HttpResponse&)> settle = {}) {
  return Call{
      method + " " + std::string(pattern),
      test::HttpRequest{std::move(method), std::move(target), std::move(headers), std::move(body)},
      std::move(admitted), std::move(settle)};
}

// Id 7 turns "/api/v1/shop/products/:id" into "/api/v1/shop/products/7". The pattern must hold
// ":id", since replace throws std::out_of_range when find has no match.
std::string withID(std::string_view pattern, std::uint64_t id) {
  std::string target(pattern);
  return target.replace(target.find(":id"), 3, std::to_string(id));
}

// A public read, sent without Origin, from the allow-listed origin, or from the origin whose
// block-list row comes and goes.
Call publicRead(std::string_view pattern, std::string target, Random& random,
                std::vector<Admitted> admitted = {{200}}) {
  test::HeaderList headers;
  switch (below(random, 3)) {
    case 0:
      break;
    case 1:
      headers.emplace_back("Origin", kAllowedOrigin);
      break;
    default:
      headers.emplace_back("Origin", kToggledOrigin);
      // The row may be on or off when the request arrives, so the 403 is admitted beside the other
      // answers, not instead of them. The list is this call's own copy.
      admitted.push_back({403, "origin is blocked"});
  }
  return call("GET", pattern, std::move(target), std::move(headers), {}, std::move(admitted));
}

Call publicList(std::string_view path, Random& random) {
  return publicRead(path, std::string(path), random);
}

// A pooled product may be deleted between the pick and the request, and an empty pool gives an id
// without a row, hence the admitted 404.
Call readProduct(World& world, Random& random) {
  constexpr std::string_view pattern = "/api/v1/shop/products/:id";
  std::uint64_t id = chance(random, 50)
                         ? world.cartProducts[below(random, world.cartProducts.size())]
                         : world.products.rows.pick(random);
  return publicRead(pattern, withID(pattern, id), random, {{200}, {404, "product not found"}});
}

Call addToCart(World& world, Random& random) {
  std::size_t shopper = below(random, world.shopperTokens.size());
  std::size_t product = below(random, world.cartProducts.size());
  std::int64_t quantity = static_cast<std::int64_t>(below(random, 5)) + 1;
  std::uint64_t productID = world.cartProducts[product];
  return call("POST", "/api/v1/shop/cart/items", "/api/v1/shop/cart/items",
              {{"Authorization", "Bearer " + world.shopperTokens[shopper]}},
              fmt::format(R"({{"product_id":{},"quantity":{}}})", productID, quantity),
              {{201}, {200}},
              [&world, shopper, product, productID, quantity](const test::HttpResponse& answer) {
                // Counted before the body is parsed, so an accepted addition stays in the sum even
                // if its body proves wrong or the parse throws.
                world.sentBy(shopper, product) += quantity;
                auto line = boost::json::parse(answer.body).as_object();
                // The line holds at least this addition, and a first line exactly it.
                std::int64_t stored = line.at("quantity").to_number<std::int64_t>();
                // With quantity 3, a 201 must show exactly 3. A 200 means the line already held at
                // least 1, so it must show 4 or more; the exact total is unknown here, as other
                // clients may add to the same line.
                return line.at("product_id").to_number<std::uint64_t>() == productID &&
                       (answer.status == 201 ? stored == quantity : stored > quantity);
              });
}

// A shopper sees an empty cart before the first addition, and afterwards only their own.
Call readCart(World& world, Random& random) {
  std::size_t shopper = below(random, world.shopperTokens.size());
  std::uint64_t userID = world.shopperIDs[shopper];
  return call("GET", "/api/v1/shop/cart", "/api/v1/shop/cart",
              {{"Authorization", "Bearer " + world.shopperTokens[shopper]}}, {}, {{200}},
              [userID](const test::HttpResponse& answer) {
                auto cart = boost::json::parse(answer.body).as_object();
                if (const boost::json::value* owner = cart.if_contains("user_id")) {
                  return owner->to_number<std::uint64_t>() == userID;
                }
                // Without an owner, the empty "items" array must be the only member; any further
                // key fails the call.
                return cart.size() == 1 && cart.at("items").as_array().empty();
              });
}

// An administrator's create whose new id goes into the resource's pool.
Call create(World& world, Resource& resource, std::string body) {
  return call("POST", resource.path, std::string(resource.path), asAdmin(world), std::move(body),
              {{201}}, [&resource](const test::HttpResponse& answer) {
                std::uint64_t id = idOf(answer);
                resource.rows.add(id);
                return id != 0;
              });
}

std::string pattern(const Resource& resource) {
  return std::string(resource.path) + "/:id";
}

// An administrator's update of a pooled row. A row deleted by another call meanwhile gives the
// not-found answer, or, once past the lookup, the answer for a row gone after it; that row must
// then be found deleted at the end.
Call update(World& world, Resource& resource, std::string body, Random& random) {
  // The id is fixed while the call is built and captured for the settle, since a second pick could
  // name another row. No lock spans the request, so a delete can win the race.
  std::uint64_t id = resource.rows.pick(random);
  return call("PUT", pattern(resource), withID(pattern(resource), id), asAdmin(world),
              std::move(body), {{200}, {404, resource.notFound}, {500, resource.goneAfterLookup}},
              [&world, &resource, id](const test::HttpResponse& answer) {
                if (answer.status == 500) {
                  // Clients may settle at the same time, and push_back on the shared vector needs
                  // the lock.
                  std::lock_guard lock(world.vanishedMutex);
                  world.vanished.push_back({resource.table, id});
                }
                return true;
              });
}

// The id leaves the pool only after the answer, so two clients can pick the same row and the later
// one gets the 404. Both answers mean that the row is gone, so both drop the id.
Call remove(World& world, Resource& resource, Random& random) {
  std::uint64_t id = resource.rows.pick(random);
  return call("DELETE", pattern(resource), withID(pattern(resource), id), asAdmin(world), {},
              {{200}, {404, resource.notFound}}, [&resource, id](const test::HttpResponse&) {
                resource.rows.remove(id);
                return true;
              });
}

// The colour is drawn below 0x1000000 and so fits six hex digits; padding keeps small values at
// six, as 255 becomes "#0000ff".
std::string heroBody(World& world, Random& random) {
  return fmt::format(R"({{"color":"#{:06x}","title":"Stress hero {}","is_active":{},"width":{}}})",
                     below(random, 0x1000000), next(world), yesNo(chance(random, 70)),
                     below(random, 2000));
}

// kind goes into the host name, while note is the key of the free-text field: "description" for
// the allow list, "reason" for the block list.
std::string originBody(World& world, std::string_view kind, std::string_view note, Random& random) {
  return fmt::format(R"({{"origin":"https://{}-{}.stress.test","{}":"stress","is_active":{}}})",
                     kind, next(world), note, yesNo(chance(random, 70)));
}

// Rules that no stress request is counted under.
std::string ruleBody(World& world, Random& random) {
  return fmt::format(
      R"({{"name":"stress/rule-{}","max_requests":{},"window_seconds":{},"is_active":{}}})",
      next(world), below(random, 100) + 1, below(random, 600) + 1, yesNo(chance(random, 70)));
}

// A route's own rule, on or off, with a limit the run never reaches.
Call switchRouteRule(World& world, Random& random) {
  constexpr std::string_view pattern = "/api/v1/settings/rate-limits/:id";
  // One index serves both routeRules and routeRuleNames, so the two must be filled in the same
  // order; otherwise the update would give a rule another route's name.
  std::size_t rule = below(random, world.routeRules.size());
  return call("PUT", pattern, withID(pattern, world.routeRules[rule]), asAdmin(world),
              fmt::format(R"({{"name":"{}","max_requests":{},"window_seconds":60,"is_active":{}}})",
                          world.routeRuleNames[rule], 100'000'000 + below(random, 900'000'000),
                          yesNo(chance(random, 50))),
              {{200}});
}

// Sends a drawn state rather than the opposite of the present one, so calls need no knowledge of
// the row and may repeat its state.
Call switchToggledOrigin(World& world, Random& random) {
  constexpr std::string_view pattern = "/api/v1/settings/cors/blacklist/:id";
  return call("PUT", pattern, withID(pattern, world.toggledBlock), asAdmin(world),
              fmt::format(R"({{"origin":"{}","reason":"stress","is_active":{}}})", kToggledOrigin,
                          yesNo(chance(random, 50))),
              {{200}});
}

Call writeSetting(World& world, Random&) {
  return call("PUT", "/api/v1/settings", "/api/v1/settings", asAdmin(world),
              fmt::format(R"({{"title":"Stress {}","meta_title":"m","meta_description":"d",)"
                          R"("phone":"1","url":"https://stress.test","email":"a@stress.test"}})",
                          next(world)),
              {{200}});
}

// Title, image and slug share one serial through {0}. With serial 12 and a draw of 37, the slug is
// "stress-12" and the price 37.5. The links follow the price without a comma because they bring
// their own.
std::string productBody(World& world, Random& random) {
  std::string n = next(world);
  return fmt::format(R"({{"title":"Stress product {0}","images":"p{0}.avif","slug":"stress-{0}",)"
                     R"("price":{1}.5{2}}})",
                     n, below(random, 100), links(world, random));
}

// make is a plain function pointer, so a row can hold a named function or a lambda without
// captures, but no state.
struct Share {
  int weight;
  Call (*make)(World&, Random&);
};

// The mix: about 40 % public reads, 30 % shoppers, 30 % administrator writes.
const Share kMix[] = {
    {3, [](World&, Random& r) { return publicList("/api/v1/settings", r); }},
    {5, [](World&, Random& r) { return publicList("/api/v1/settings/heroes", r); }},
    {5, [](World&, Random& r) { return publicList("/api/v1/shop/products", r); }},
    {10, readProduct},
    {3, [](World&, Random& r) { return publicList("/api/v1/shop/categories", r); }},
    {3, [](World&, Random& r) { return publicList("/api/v1/shop/tags", r); }},
    {4, [](World&, Random& r) { return publicList("/api/v1/blog/posts", r); }},
    {4, [](World&, Random& r) { return publicList("/api/v1/blog/categories", r); }},
    {3, [](World&, Random& r) { return publicList("/api/v1/blog/tags", r); }},
    {24, addToCart},
    {6, readCart},
    {3, [](World& w, Random& r) { return create(w, w.heroes, heroBody(w, r)); }},
    {3, [](World& w, Random& r) { return update(w, w.heroes, heroBody(w, r), r); }},
    {2, [](World& w, Random& r) { return remove(w, w.heroes, r); }},
    {1, writeSetting},
    {1, [](World& w,
           Random& r) { return create(w, w.allowed, originBody(w, "allowed", "description", r)); }},
    {1,
     [](World& w, Random& r) {
       return update(w, w.allowed, originBody(w, "allowed", "description", r), r);
     }},
    {1, [](World& w, Random& r) { return remove(w, w.allowed, r); }},
    {1, [](World& w,
           Random& r) { return create(w, w.blocked, originBody(w, "blocked", "reason", r)); }},
    {1, [](World& w,
           Random& r) { return update(w, w.blocked, originBody(w, "blocked", "reason", r), r); }},
    {1, [](World& w, Random& r) { return remove(w, w.blocked, r); }},
    {2, switchToggledOrigin},
    {1, [](World& w, Random& r) { return create(w, w.rules, ruleBody(w, r)); }},
    {1, [](World& w, Random& r) { return update(w, w.rules, ruleBody(w, r), r); }},
    {1, [](World& w, Random& r) { return remove(w, w.rules, r); }},
    {2, switchRouteRule},
    {3, [](World& w, Random& r) { return create(w, w.products, productBody(w, r)); }},
    {3, [](World& w, Random& r) { return update(w, w.products, productBody(w, r), r); }},
    {2, [](World& w, Random& r) { return remove(w, w.products, r); }},
};

}  // namespace

void IdPool::add(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  ids_.push_back(id);
}

// An id that is not in the pool is no error, which lets two deletes of one row both report it.
void IdPool::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase(ids_, id);
}

// Size and element are read under one lock, as a removal between them could leave the index past
// the end. The test for empty also keeps below from getting 0.
std::uint64_t IdPool::pick(Random& random) const {
  std::lock_guard lock(mutex_);
  return ids_.empty() ? kMissingID : ids_[below(random, ids_.size())];
}

Call nextCall(World& world, Random& random) {
  // Summed once, on the first call; the language makes this initialisation thread-safe. Weights
  // can change without another edit.
  static const int total = [] {
    int sum = 0;
    for (const Share& share : kMix)
      sum += share.weight;
    return sum;
  }();
  int draw = static_cast<int>(below(random, static_cast<std::size_t>(total)));
  // Each weight passed is taken off the draw. A draw of 15 passes 3, 5 and 5, is then 2, and falls
  // under the 10 of readProduct.
  for (const Share& share : kMix) {
    if (draw < share.weight) return share.make(world, random);
    draw -= share.weight;
  }
  return kMix[0].make(world, random);
}

// The error_code overload of parse reports bad JSON instead of throwing, so an unreadable body,
// one that is no object, and an "ID" that is absent or no number all give 0.
std::uint64_t idOf(const test::HttpResponse& answer) {
  boost::system::error_code ec;
  boost::json::value body = boost::json::parse(answer.body, ec);
  if (ec || !body.is_object()) return 0;
  const boost::json::value* id = body.as_object().if_contains("ID");
  return id && id->is_number() ? id->to_number<std::uint64_t>() : 0;
}

}  // namespace velbrook::stress
