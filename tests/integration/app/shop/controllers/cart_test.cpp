/*
 * Sends requests to the cart routes as signed-in customers and checks both the JSON answers and
 * the rows left in `carts` and `cart_items`. A test makes its own shoppers, creates products where
 * it needs them, and sends requests that carry a shopper's bearer token. Statuses, exact bodies
 * and parsed fields cover what a client sees, while direct SQL proves what a reply cannot show,
 * such as that a refused request left no cart. Later steps build on the rows of earlier ones, so
 * the order of requests within a test matters.
 */
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "integration/app/shop/controllers/shop_fixture.hpp"

namespace velbrook::routes {
namespace {

// Both numbers go in unchecked, so a test can also send a refused quantity or an unknown product:
// line(1, -1) gives {"product_id":1,"quantity":-1}. The doubled braces are fmt's way to write
// literal ones.
std::string line(std::uint64_t product, std::int64_t quantity) {
  return fmt::format(R"({{"product_id":{},"quantity":{}}})", product, quantity);
}

class Cart : public ShopTest {
 protected:
  // The token signs the requests and the id serves the SQL checks, so the two must belong to the
  // same user.
  struct Shopper {
    std::uint64_t id = 0;
    std::string token;
  };

  // The counter gives each call a new name, so one test can hold several users side by side. The
  // id is asked for after the token because the user has to exist by then.
  static Shopper shopper() {
    std::string name = "shopper" + std::to_string(++users_);
    Shopper made;
    made.token = tokenOfNewUser(name, false);
    made.id = idOf(name + "@example.com");
    return made;
  }

  web::Context as(const Shopper& who, std::string method, std::string target,
                  std::string body = {}) const {
    return call(std::move(method), std::move(target), std::move(body), bearer(who.token));
  }

  // Adds and expects `status`; the line's id.
  std::uint64_t add(const Shopper& who, std::uint64_t product, std::int64_t quantity,
                    int status) const {
    // Callers pass 201 when they expect a new line and 200 when they expect an existing one to be
    // raised.
    web::Context reply = as(who, "POST", "/api/v1/shop/cart/items", line(product, quantity));
    EXPECT_EQ(reply.status(), status) << reply.responseBody();
    // A wrong status has already been recorded as a failure without stopping the test, so 0 is
    // returned instead of looking for an ID in an error body, which would throw.
    return reply.status() == status ? parsed(reply).at("ID").to_number<std::uint64_t>() : 0;
  }

  // Counts rows whatever their `deleted_at` holds. The cart read cannot replace this, since it
  // also answers a user who has no cart row.
  static std::int64_t carts(const Shopper& who) {
    return number("SELECT COUNT(*) FROM `carts` WHERE `user_id` = ?", {who.id});
  }
};

TEST_F(Cart, NoCartIsShownEmptyAndAddingTheSameProductSumsOnOneLine) {
  Shopper buyer = shopper();
  // The local variable hides the fixture's method of the same name from its own initializer on,
  // hence `this->`.
  std::uint64_t product = this->product("kettle", R"("price":19.9)");

  // Reading must not create the cart: the answer is a bare items list without an ID, and the row
  // count is still 0 afterwards.
  EXPECT_EQ(as(buyer, "GET", "/api/v1/shop/cart").responseBody(), R"({"items":[]})");
  EXPECT_EQ(carts(buyer), 0);

  web::Context first = as(buyer, "POST", "/api/v1/shop/cart/items", line(product, 2));
  ASSERT_EQ(first.status(), 201) << first.responseBody();
  const auto added = parsed(first).as_object();
  // The keys are compared as a vector, so an extra, missing or reordered key fails. DeletedAt
  // belongs to the form of a live line too.
  EXPECT_EQ(keysOf(added), (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt",
                                                     "cart_id", "product_id", "quantity"}));
  EXPECT_EQ(added.at("quantity").as_int64(), 2);

  // The second addition finds the first line and raises it, 2 + 3 = 5, which shows in the status
  // 200 instead of 201 and in the unchanged ID.
  web::Context second = as(buyer, "POST", "/api/v1/shop/cart/items", line(product, 3));
  ASSERT_EQ(second.status(), 200) << second.responseBody();
  const auto merged = parsed(second).as_object();
  EXPECT_EQ(merged.at("ID"), added.at("ID"));
  EXPECT_EQ(merged.at("quantity").as_int64(), 5);
  // An addition answers with the plain line; the product is embedded when the whole cart is read.
  EXPECT_FALSE(merged.contains("product"));

  web::Context read = as(buyer, "GET", "/api/v1/shop/cart");
  ASSERT_EQ(read.status(), 200);
  const auto cart = parsed(read).as_object();
  EXPECT_EQ(keysOf(cart), (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt",
                                                    "user_id", "items"}));
  EXPECT_EQ(cart.at("user_id").to_number<std::uint64_t>(), buyer.id);
  const auto& items = cart.at("items").as_array();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.at(0).at("quantity").as_int64(), 5);
  EXPECT_EQ(items.at(0).at("product").at("slug").as_string(), "kettle");
  // as_double throws for a number written without a fraction, because Boost.JSON parses that as an
  // integer. The test product therefore needs a price such as 19.9.
  EXPECT_EQ(items.at(0).at("product").at("price").as_double(), 19.9);
  EXPECT_EQ(carts(buyer), 1);
}

TEST_F(Cart, RefusedBodiesAndIdsAndAnUnknownProduct) {
  Shopper buyer = shopper();
  // A quantity of 0 counts as missing and fails 'required', while -1 gets past that and fails
  // 'min'. Adding and updating share this answer.
  const std::string quantityRequired = error(
      "Key: 'UpsertCartItemRequest.Quantity' Error:Field validation for 'Quantity' failed "
      "on the 'required' tag");
  // Each row is refused with 400. The PUT to id 0 with the body "not json" answers "invalid id",
  // which pins that the id is checked before the body is read.
  const struct {
    std::string method;
    std::string target;
    std::string body;
    std::string answer;
  } cases[] = {
      {"POST", "/api/v1/shop/cart/items", line(1, 0), quantityRequired},
      {"POST", "/api/v1/shop/cart/items", R"({"quantity":2})",
       error("Key: 'UpsertCartItemRequest.ProductID' Error:Field validation for 'ProductID' "
             "failed on the 'required' tag")},
      {"POST", "/api/v1/shop/cart/items", line(1, -1),
       error("Key: 'UpsertCartItemRequest.Quantity' Error:Field validation for 'Quantity' "
             "failed on the 'min' tag")},
      {"POST", "/api/v1/shop/cart/items", "", error("EOF")},
      {"PUT", "/api/v1/shop/cart/items/0", "not json", error("invalid id")},
      {"PUT", "/api/v1/shop/cart/items/x1", line(1, 1), error("invalid id")},
      {"PUT", "/api/v1/shop/cart/items/1", line(1, 0), quantityRequired},
      {"DELETE", "/api/v1/shop/cart/items/-4", "", error("invalid id")},
  };
  for (const auto& c : cases) {
    web::Context reply = as(buyer, c.method, c.target, c.body);
    EXPECT_EQ(reply.status(), 400) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(reply.responseBody(), c.answer);
  }
  // A refused body makes no cart.
  EXPECT_EQ(carts(buyer), 0);

  // The foreign key refuses a product that does not exist; the cart made on the way stays.
  web::Context unknown = as(buyer, "POST", "/api/v1/shop/cart/items", line(999999, 1));
  EXPECT_EQ(unknown.status(), 500);
  EXPECT_EQ(unknown.responseBody(), error("failed to add cart item"));
  EXPECT_EQ(carts(buyer), 1);

  // These calls carry no token and must stop at 401, although the body itself is well formed. The
  // first element spells out std::pair to fix the type for the braces that follow.
  for (const auto& [method, target] : {std::pair{"GET", "/api/v1/shop/cart"},
                                       {"POST", "/api/v1/shop/cart/items"},
                                       {"PUT", "/api/v1/shop/cart/items/1"},
                                       {"DELETE", "/api/v1/shop/cart/items/1"}}) {
    EXPECT_EQ(call(method, target, line(1, 1)).status(), 401) << method << " " << target;
  }
}

TEST_F(Cart, AnotherUsersLineIsAnsweredLikeAMissingOne) {
  Shopper owner = shopper();
  Shopper other = shopper();
  std::uint64_t product = this->product("lamp");
  std::uint64_t item = add(owner, product, 4, 201);
  // The other user gets a cart and a line of the same product, so the 404 answers below cannot
  // come from having no cart.
  add(other, product, 1, 201);
  const std::string path = "/api/v1/shop/cart/items/" + id(item);

  // The first id exists but belongs to someone else, the second exists for nobody. Status and text
  // must match, so the answer does not tell which ids are in use.
  for (const std::string& target : {path, std::string("/api/v1/shop/cart/items/987654")}) {
    web::Context update = as(other, "PUT", target, line(product, 1));
    EXPECT_EQ(update.status(), 404) << target;
    EXPECT_EQ(update.responseBody(), error("cart item not found"));
    web::Context remove = as(other, "DELETE", target);
    EXPECT_EQ(remove.status(), 404) << target;
    EXPECT_EQ(remove.responseBody(), error("cart item not found"));
  }
  const auto cart = parsed(as(owner, "GET", "/api/v1/shop/cart"));
  // The refused PUT asked for quantity 1 and the refused DELETE for removal; the owner's line
  // still holds 4.
  ASSERT_EQ(cart.at("items").as_array().size(), 1u);
  EXPECT_EQ(cart.at("items").at(0).at("quantity").as_int64(), 4);
}

TEST_F(Cart, UpdateReplacesAndMayMoveALineThenAddRaisesTheLowerLine) {
  Shopper buyer = shopper();
  std::uint64_t kettle = product("kettle");
  std::uint64_t lamp = product("lamp");
  std::uint64_t first = add(buyer, kettle, 5, 201);
  std::uint64_t second = add(buyer, lamp, 2, 201);

  // An update sets the quantity where an addition sums it: 5 becomes 1, not 6.
  web::Context replaced = as(buyer, "PUT", "/api/v1/shop/cart/items/" + id(first), line(kettle, 1));
  ASSERT_EQ(replaced.status(), 200) << replaced.responseBody();
  EXPECT_EQ(parsed(replaced).at("quantity").as_int64(), 1);

  // Moved onto the lamp: two separate lamp lines, and an addition raises the lower id.
  web::Context moved = as(buyer, "PUT", "/api/v1/shop/cart/items/" + id(second), line(kettle, 7));
  // The second line changes its product from lamp to kettle and keeps its own id; it is not merged
  // into the kettle line that is already there.
  ASSERT_EQ(moved.status(), 200) << moved.responseBody();
  EXPECT_EQ(parsed(moved).at("product_id").to_number<std::uint64_t>(), kettle);
  // Two kettle lines now hold 1 and 7. The addition goes to the lower id, 1 + 10 = 11, and the
  // other line stays at 7, which is read from the table.
  web::Context raised = as(buyer, "POST", "/api/v1/shop/cart/items", line(kettle, 10));
  ASSERT_EQ(raised.status(), 200);
  EXPECT_EQ(parsed(raised).at("ID").to_number<std::uint64_t>(), first);
  EXPECT_EQ(parsed(raised).at("quantity").as_int64(), 11);
  EXPECT_EQ(number("SELECT `quantity` FROM `cart_items` WHERE `id` = ?", {second}), 7);

  // Moving a line onto a product that does not exist fails at the foreign key.
  web::Context unknown = as(buyer, "PUT", "/api/v1/shop/cart/items/" + id(second), line(999999, 1));
  EXPECT_EQ(unknown.status(), 500);
  EXPECT_EQ(unknown.responseBody(), error("failed to update cart item"));
}

TEST_F(Cart, DeletedLinesLeaveTheCartAndAReAddStartsANewLine) {
  Shopper buyer = shopper();
  std::uint64_t kettle = product("kettle");
  std::uint64_t item = add(buyer, kettle, 3, 201);
  const std::string path = "/api/v1/shop/cart/items/" + id(item);

  // The same request twice gives success and then "not found", so a repeated delete is not
  // answered like the first.
  EXPECT_EQ(as(buyer, "DELETE", path).responseBody(), message("cart item deleted"));
  EXPECT_EQ(as(buyer, "DELETE", path).responseBody(), error("cart item not found"));
  EXPECT_EQ(as(buyer, "PUT", path, line(kettle, 1)).status(), 404);

  // The cart lives on without lines: its record without the items key.
  const auto empty = parsed(as(buyer, "GET", "/api/v1/shop/cart")).as_object();
  // This differs from a user without a cart, who gets an empty items list. A client has to accept
  // both forms.
  EXPECT_EQ(keysOf(empty),
            (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt", "user_id"}));

  // The new line starts from the 2 that was sent, not from 3 + 2 = 5, and gets another id, while
  // the cart row is reused.
  std::uint64_t again = add(buyer, kettle, 2, 201);
  EXPECT_NE(again, item);
  const auto cart = parsed(as(buyer, "GET", "/api/v1/shop/cart"));
  ASSERT_EQ(cart.at("items").as_array().size(), 1u);
  EXPECT_EQ(cart.at("items").at(0).at("quantity").as_int64(), 2);
  EXPECT_EQ(carts(buyer), 1);
}

TEST_F(Cart, ALineOfADeletedProductShowsNoProduct) {
  Shopper buyer = shopper();
  std::uint64_t kettle = product("kettle");
  add(buyer, kettle, 1, 201);
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/shop/products/" + id(kettle)).status(), 200);

  // The row is still there, so the line can even be raised.
  add(buyer, kettle, 1, 200);
  const auto cart = parsed(as(buyer, "GET", "/api/v1/shop/cart"));
  ASSERT_EQ(cart.at("items").as_array().size(), 1u);
  // The quantity went from 1 to 2 even though the product was deleted in between. Readers of a
  // cart must accept a line without a product key.
  EXPECT_EQ(cart.at("items").at(0).at("quantity").as_int64(), 2);
  EXPECT_FALSE(cart.at("items").at(0).as_object().contains("product"));
}

TEST_F(Cart, WithSeveralCartsTheLowestIdIsTheCartAndLinesOfAnyAreTheUsers) {
  Shopper buyer = shopper();
  std::uint64_t kettle = product("kettle");
  // The higher id is inserted first, so picking the cart by insertion order would give 5000 and
  // fail the checks below.
  sql("INSERT INTO `carts` (`id`, `user_id`, `created_at`, `updated_at`) VALUES "
      "(5000, ?, NOW(3), NOW(3)), (4000, ?, NOW(3), NOW(3))",
      {buyer.id, buyer.id});
  sql("INSERT INTO `cart_items` (`id`, `cart_id`, `product_id`, `quantity`, `created_at`, "
      "`updated_at`) VALUES (7000, 5000, ?, 9, NOW(3), NOW(3))",
      {kettle});

  // Cart 5000 already has a kettle line, yet the addition answers 201: the search for a line to
  // raise stays within cart 4000.
  web::Context added = as(buyer, "POST", "/api/v1/shop/cart/items", line(kettle, 1));
  ASSERT_EQ(added.status(), 201) << added.responseBody();
  EXPECT_EQ(parsed(added).at("cart_id").as_int64(), 4000);
  EXPECT_EQ(parsed(as(buyer, "GET", "/api/v1/shop/cart")).at("ID").as_int64(), 4000);
  EXPECT_EQ(as(buyer, "PUT", "/api/v1/shop/cart/items/7000", line(kettle, 2)).status(), 200);
  EXPECT_EQ(as(buyer, "DELETE", "/api/v1/shop/cart/items/7000").status(), 200);
}

TEST_F(Cart, ParallelFirstAdditionsMakeOneCartAndSumExactly) {
  Shopper buyer = shopper();
  std::uint64_t kettle = product("kettle");
  constexpr int kAdditions = 20;
  std::vector<int> statuses(kAdditions);
  // The latch holds the threads until the last has arrived, so the first additions compete to
  // create the cart and the line.
  std::latch start(kAdditions);
  std::vector<std::thread> threads;
  for (int i = 0; i < kAdditions; ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes its
    // own slot of the presized vector, so no lock is needed, and the join below keeps the
    // referenced locals alive long enough.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      statuses[i] = as(buyer, "POST", "/api/v1/shop/cart/items", line(kettle, i + 1)).status();
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  // One request creates the line and the other 19 raise it. The quantities 1 to 20 must add up to
  // 20 * 21 / 2 = 210; a lost update would give less.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kAdditions - 1);
  EXPECT_EQ(carts(buyer), 1);
  // This count and the next query have no WHERE, so they rely on the table holding no lines from
  // elsewhere.
  EXPECT_EQ(number("SELECT COUNT(*) FROM `cart_items`"), 1);
  EXPECT_EQ(number("SELECT `quantity` FROM `cart_items`"), kAdditions * (kAdditions + 1) / 2);
}

}  // namespace
}  // namespace velbrook::routes
