// The service binary under 50 concurrent keep-alive clients for STRESS_SECONDS (30 by default):
// public reads, cart additions by signed-in shoppers, and administrator writes to heroes, the
// setting, the allow and block lists, the rate-limit rules and products, with the policy switched
// on and off meanwhile. scripts/test runs it once with the service built with ThreadSanitizer and
// once with AddressSanitizer (VELBROOK_STRESS_BINARY names the binary; the normal build's binary
// otherwise). It passes when every request got an admitted answer, the sanitizers reported
// nothing, the service stopped cleanly on SIGTERM, and the stored carts and links are consistent.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>
#include <utility>

#include "app/accounts/models/accounts.hpp"
#include "db/operations.hpp"
#include "pkg/jwt/jwt.hpp"
#include "stress/tally.hpp"
#include "stress/traffic.hpp"
#include "support/migrated_database.hpp"
#include "support/service_process.hpp"

namespace velbrook::stress {
namespace {

constexpr int kClients = 50;
constexpr std::size_t kShoppers = 8;
constexpr std::size_t kCartProducts = 5;
constexpr const char* kSecret = "stress access secret";
// Route patterns that get a rule of their own, switched on and off during the run.
constexpr std::string_view kRoutedRules[] = {"api/v1/shop/cart/items", "api/v1/shop/products/:id",
                                             "api/v1/settings/heroes", "api/v1/shop/products"};
// What the sanitizers and the recovery step write when something went wrong.
constexpr std::string_view kFaultMarks[] = {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer",
                                            "ERROR: LeakSanitizer", "runtime error:", "[Recovery]"};

int stressSeconds() {
  const char* text = std::getenv("STRESS_SECONDS");
  int seconds = text ? std::atoi(text) : 30;
  // Access tokens last 15 minutes; longer runs would see them expire.
  return seconds >= 1 && seconds <= 600 ? seconds : 30;
}

std::string errorText(const std::string& body) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(body, ec);
  if (ec || !value.is_object()) return {};
  const boost::json::value* error = value.as_object().if_contains("error");
  return error && error->is_string() ? std::string(error->as_string()) : std::string();
}

bool admitted(const Call& call, const test::HttpResponse& answer) {
  std::string error = errorText(answer.body);
  for (const Admitted& rule : call.admitted) {
    if (rule.status == answer.status && (rule.error.empty() || rule.error == error)) return true;
  }
  return false;
}

// One client: its own keep-alive connection and client address, drawing calls until `end`.
Tally runClient(World& world, std::uint16_t port, int index,
                std::chrono::steady_clock::time_point end, std::uint64_t seed) {
  Tally tally;
  Random random(seed + static_cast<std::uint64_t>(index));
  std::string address = fmt::format("10.0.{}.{}", index / 200, index % 200 + 1);
  auto client = std::make_unique<test::HttpClient>(port);
  while (std::chrono::steady_clock::now() < end) {
    Call call = nextCall(world, random);
    call.request.headers.emplace_back("X-Forwarded-For", address);
    test::HttpResponse answer;
    try {
      answer = client->send(call.request);
    } catch (const std::exception& e) {
      tally.count(call.route, 0);
      tally.reject(
          fmt::format("{} {}: no answer: {}", call.request.method, call.request.target, e.what()));
      client = std::make_unique<test::HttpClient>(port);
      continue;
    }
    tally.count(call.route, answer.status);
    bool settled = false;
    if (admitted(call, answer)) {
      try {
        settled = !call.settle || call.settle(answer);
      } catch (const std::exception&) {
        settled = false;  // a body that is no JSON of the expected shape
      }
    }
    if (!settled) {
      tally.reject(fmt::format("{} {} {}: {} {}", call.request.method, call.request.target,
                               call.request.body.substr(0, 200), answer.status,
                               answer.body.substr(0, 300)));
    }
    if (client->serverClosing()) client = std::make_unique<test::HttpClient>(port);
  }
  return tally;
}

void print(const Tally& tally, double seconds) {
  std::cout << fmt::format("{} requests in {:.1f} s ({:.0f}/s)\n", tally.total(), seconds,
                           static_cast<double>(tally.total()) / seconds);
  std::map<int, std::uint64_t> byStatus;
  for (const auto& [route, statuses] : tally.answers) {
    std::string counts;
    for (const auto& [status, n] : statuses) {
      counts += fmt::format(" {}:{}", status, n);
      byStatus[status] += n;
    }
    std::cout << fmt::format("  {:<48}{}\n", route, counts);
  }
  for (const auto& [status, n] : byStatus)
    std::cout << fmt::format("  status {}: {}\n", status, n);
}

class ServiceStress : public startup::MigratedDatabase {
 protected:
  void SetUp() override {
    MigratedDatabase::SetUp();
    if (HasFatalFailure()) return;
    startup::ScopedEnv secret("JWT_SECRET", kSecret);
    world_.adminToken = tokenOf(user("stress-admin", true));
    for (std::size_t i = 0; i < kShoppers; ++i) {
      world_.shopperIDs.push_back(user("stress-shopper-" + std::to_string(i), false));
      world_.shopperTokens.push_back(tokenOf(world_.shopperIDs.back()));
    }

    port_ = test::freePort();
    test::Environment environment =
        test::inheritedEnvironment({"PATH", "TZ", "DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD",
                                    "DB_NAME", "TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"});
    environment["PORT"] = std::to_string(port_);
    environment["JWT_SECRET"] = kSecret;
    environment["JWT_REFRESH_SECRET"] = "stress refresh secret";
    environment["CORS_BOOTSTRAP_WHITELIST_ORIGINS"] = std::string(kAllowedOrigin);
    // The fallback rule must never answer for the handlers; the routes' own rules are set below.
    environment["RL_BOOTSTRAP_API_MAX_REQUESTS"] = "1000000000";
    const char* binary = std::getenv("VELBROOK_STRESS_BINARY");
    binary_ = binary && *binary ? binary : VELBROOK_BINARY;
    service_ = std::make_unique<test::ServiceProcess>(test::ServiceOptions{binary_, environment});
    // A sanitised binary starts slowly.
    ASSERT_TRUE(service_->waitListening(port_, std::chrono::seconds(60)))
        << service_->standardError();
    seed();
  }

  std::uint64_t user(std::string name, bool admin) {
    app::accounts::User user;
    user.Email = name + "@stress.test";
    user.UserName = std::move(name);
    user.EmailVerified = true;
    user.IsAdmin = admin;
    auto created = db::create(db(), user);
    EXPECT_TRUE(created) << created.error().message;
    emails_[user.ID] = user.Email;
    return user.ID;
  }

  std::string tokenOf(std::uint64_t id) {
    auto token = jwt::GenerateAccessToken(id, emails_[id], "stress");
    EXPECT_TRUE(token) << token.error().message;
    return token.value_or("");
  }

  // Creates through the API as the administrator; the new id.
  std::uint64_t created(std::string_view path, const std::string& body) {
    test::HttpResponse answer = test::httpRequest(
        port_,
        {"POST", std::string(path), {{"Authorization", "Bearer " + world_.adminToken}}, body});
    EXPECT_EQ(answer.status, 201) << path << ": " << answer.body;
    return idOf(answer);
  }

  // The rows the traffic works on: categories and tags to link, the products shoppers add, the
  // setting, the switched block-list row and the routes' own rules.
  void seed() {
    for (int i = 0; i < 3; ++i) {
      world_.categories.push_back(created("/api/v1/shop/categories",
                                          fmt::format(R"({{"title":"C{0}","slug":"c{0}"}})", i)));
      world_.tags.push_back(created("/api/v1/shop/tags", fmt::format(R"({{"name":"T{}"}})", i)));
    }
    for (std::size_t i = 0; i < kCartProducts; ++i) {
      world_.cartProducts.push_back(
          created("/api/v1/shop/products",
                  fmt::format(R"({{"title":"P{0}","images":"p{0}.avif","slug":"p{0}",)"
                              R"("category_ids":[{1}],"tag_ids":[{2}]}})",
                              i, world_.categories[i % 3], world_.tags[i % 3])));
    }
    world_.sent = std::make_unique<std::atomic<std::int64_t>[]>(kShoppers * kCartProducts);
    test::HttpResponse setting = test::httpRequest(
        port_, {"PUT",
                "/api/v1/settings",
                {{"Authorization", "Bearer " + world_.adminToken}},
                R"({"title":"Stress","meta_title":"m","meta_description":"d","phone":"1",)"
                R"("url":"https://stress.test","email":"a@stress.test"})"});
    EXPECT_EQ(setting.status, 201) << setting.body;
    world_.toggledBlock = created("/api/v1/settings/cors/blacklist",
                                  fmt::format(R"({{"origin":"{}"}})", kToggledOrigin));
    for (std::string_view name : kRoutedRules) {
      world_.routeRules.push_back(created(
          "/api/v1/settings/rate-limits",
          fmt::format(R"({{"name":"{}","max_requests":1000000000,"window_seconds":60}})", name)));
      world_.routeRuleNames.emplace_back(name);
    }
  }

  std::int64_t count(std::string_view statement, const db::Params& params = {}) {
    auto rows = db().query(statement, params);
    EXPECT_TRUE(rows) << rows.error().message;
    return rows && !rows->empty() ? db::asSigned(rows->front().at(0)) : -1;
  }

  World world_;
  std::map<std::uint64_t, std::string> emails_;
  std::string binary_;
  std::uint16_t port_ = 0;
  std::unique_ptr<test::ServiceProcess> service_;
};

TEST_F(ServiceStress, ConcurrentClientsLeaveNoFaultAndConsistentData) {
  int seconds = stressSeconds();
  std::uint64_t seed = std::random_device{}();
  std::cout << fmt::format("{} clients for {} s against {} (seed {})\n", kClients, seconds, binary_,
                           seed);
  auto start = std::chrono::steady_clock::now();
  auto end = start + std::chrono::seconds(seconds);
  std::vector<Tally> tallies(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] { tallies[i] = runClient(world_, port_, i, end, seed); });
  }
  for (std::thread& client : clients)
    client.join();
  Tally tally;
  for (const Tally& one : tallies)
    tally.merge(one);
  print(tally, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

  EXPECT_EQ(tally.unexpectedCount, 0u) << fmt::format("{}", fmt::join(tally.unexpected, "\n"));
  EXPECT_GT(tally.answers["POST /api/v1/shop/cart/items"][201], 0u);

  ASSERT_TRUE(service_->running()) << service_->standardError();
  service_->signal(SIGTERM);
  EXPECT_EQ(service_->waitExit(std::chrono::seconds(60)), 0);
  std::string errors = service_->standardError();
  for (std::string_view mark : kFaultMarks) {
    EXPECT_EQ(errors.find(mark), std::string::npos) << errors;
  }

  // One live cart for each shopper who added, none for anyone else.
  std::map<std::uint64_t, std::int64_t> carts;
  auto cartRows = db().query(
      "SELECT `user_id`, COUNT(*) FROM `carts` WHERE `deleted_at` IS NULL GROUP BY `user_id`");
  ASSERT_TRUE(cartRows) << cartRows.error().message;
  for (const db::Row& row : *cartRows)
    carts[db::asUnsigned(row.at(0))] = db::asSigned(row.at(1));
  std::map<std::uint64_t, std::int64_t> expectedCarts;
  for (std::size_t s = 0; s < kShoppers; ++s) {
    for (std::size_t p = 0; p < kCartProducts; ++p) {
      if (world_.sentBy(s, p) > 0) expectedCarts[world_.shopperIDs[s]] = 1;
    }
  }
  EXPECT_EQ(carts, expectedCarts);

  // Per shopper and product: one live line holding the sum of what the additions sent.
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  std::map<Pair, std::pair<std::int64_t, std::int64_t>> lines;  // -> (lines, quantity)
  auto lineRows = db().query(
      "SELECT `carts`.`user_id`, `cart_items`.`product_id`, COUNT(*), "
      "CAST(SUM(`cart_items`.`quantity`) AS SIGNED) FROM `cart_items` "
      "JOIN `carts` ON `carts`.`id` = `cart_items`.`cart_id` "
      "WHERE `cart_items`.`deleted_at` IS NULL GROUP BY `carts`.`user_id`, "
      "`cart_items`.`product_id`");
  ASSERT_TRUE(lineRows) << lineRows.error().message;
  for (const db::Row& row : *lineRows) {
    lines[{db::asUnsigned(row.at(0)), db::asUnsigned(row.at(1))}] = {db::asSigned(row.at(2)),
                                                                     db::asSigned(row.at(3))};
  }
  std::map<Pair, std::pair<std::int64_t, std::int64_t>> expectedLines;
  for (std::size_t s = 0; s < kShoppers; ++s) {
    for (std::size_t p = 0; p < kCartProducts; ++p) {
      if (std::int64_t sum = world_.sentBy(s, p); sum > 0) {
        expectedLines[{world_.shopperIDs[s], world_.cartProducts[p]}] = {1, sum};
      }
    }
  }
  EXPECT_EQ(lines, expectedLines);

  // An update answered as if its row vanished after the lookup: that row was deleted indeed.
  for (const Vanished& row : world_.vanished) {
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM `{}` WHERE `id` = ? AND `deleted_at` IS NOT "
                                "NULL",
                                row.table),
                    {row.id}),
              1)
        << row.table << " " << row.id;
  }

  // Rows whose other end is missing.
  const std::pair<std::string_view, std::string_view> kOrphans[] = {
      {"product-category links",
       "SELECT COUNT(*) FROM `product_product_categories` l "
       "LEFT JOIN `products` p ON p.`id` = l.`product_id` "
       "LEFT JOIN `product_categories` c ON c.`id` = l.`product_category_id` "
       "WHERE p.`id` IS NULL OR c.`id` IS NULL"},
      {"product-tag links",
       "SELECT COUNT(*) FROM `product_product_tags` l "
       "LEFT JOIN `products` p ON p.`id` = l.`product_id` "
       "LEFT JOIN `product_tags` t ON t.`id` = l.`product_tag_id` "
       "WHERE p.`id` IS NULL OR t.`id` IS NULL"},
      {"cart lines",
       "SELECT COUNT(*) FROM `cart_items` i LEFT JOIN `carts` c ON c.`id` = i.`cart_id` "
       "LEFT JOIN `products` p ON p.`id` = i.`product_id` WHERE c.`id` IS NULL OR p.`id` IS NULL"},
  };
  for (const auto& [rows, statement] : kOrphans) {
    EXPECT_EQ(count(statement), 0) << rows;
  }
}

}  // namespace
}  // namespace velbrook::stress
