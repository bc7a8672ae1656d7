/*
 * Checks what an insert through the db layer leaves in the record in memory and in its row. The
 * tests build records, insert them with stored or db::create, then compare the returned record
 * with a fresh read or with plain SQL. They cover column defaults, timestamps, price rounding and
 * foreign keys. Helpers such as product and cartItem supply records in which a test sets just the
 * fields it is about.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/accounts/models/accounts.hpp"
#include "app/policy/models/policy.hpp"
#include "app/settings/models/setting.hpp"
#include "integration/db/stored.hpp"
#include "json/record.hpp"

namespace velbrook::app {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class Create : public startup::MigratedDatabase {};

// Looks the record up again by its ID. A failed lookup is noted without ending the test, and a
// default T comes back so that the caller's comparison can still run.
template <class T>
T readBack(const T& record) {
  auto found = db::findByID<T>(startup::MigratedDatabase::db(), record.ID);
  EXPECT_TRUE(found) << found.error().message;
  return found ? *found : T{};
}

// The field holds `expected` both in the record as created and in the row read back.
template <class T, class V>
void expectStoredAs(const T& created, V T::*member, const V& expected) {
  // The labels tell a default that never reached the record from one that never reached the row.
  EXPECT_EQ(created.*member, expected) << "in memory";
  EXPECT_EQ(readBack(created).*member, expected) << "read back";
}

TEST_F(Create, AZeroFieldTakesItsColumnDefaultAndOtherValuesStay) {
  settings::Hero hero;
  hero.Color = "red";
  hero = stored(hero);
  expectStoredAs(hero, &settings::Hero::IsActive, true);
  expectStoredAs(hero, &settings::Hero::Format, std::string());

  policy::CorsWhitelist origin;
  origin.Origin = "https://defaults.example";
  expectStoredAs(stored(origin), &policy::CorsWhitelist::IsActive, true);

  // products.format defaults to 'avif', while the format columns of heros and posts default to
  // NULL, which reads back as an empty string.
  expectStoredAs(stored(product("default-format")), &shop::Product::Format, std::string("avif"));
  shop::Product webp = product("own-format");
  webp.Format = "webp";
  expectStoredAs(stored(webp), &shop::Product::Format, std::string("webp"));

  expectStoredAs(stored(post("no-format")), &blog::Post::Format, std::string());

  accounts::User user;
  user.Email = "defaults@example.com";
  user = stored(user);
  expectStoredAs(user, &accounts::User::EmailVerified, std::optional(false));
  expectStoredAs(user, &accounts::User::IsAdmin, std::optional(false));
  accounts::User admin;
  admin.Email = "admin@example.com";
  admin.IsAdmin = true;
  expectStoredAs(stored(admin), &accounts::User::IsAdmin, std::optional(true));

  shop::Cart cart;
  cart.UserID = user.ID;
  cart = stored(cart);
  shop::Product item = stored(product("quantity"));
  expectStoredAs(stored(cartItem(cart.ID, item.ID)), &shop::CartItem::Quantity, std::int64_t{1});
  // No unique index covers cart and product together, so a second item for the same pair is a new
  // row with its own quantity.
  shop::CartItem three = cartItem(cart.ID, item.ID);
  three.Quantity = 3;
  expectStoredAs(stored(three), &shop::CartItem::Quantity, std::int64_t{3});
}

TEST_F(Create, AnUpdateStoresTheFalseThatAnInsertWouldNot) {
  settings::Hero hero;
  hero.Color = "blue";
  hero = stored(hero);
  ASSERT_TRUE(hero.IsActive);
  hero.IsActive = false;
  // An insert takes false for unset and lets the column default of 1 apply; an update writes the
  // columns it is given, so false reaches the row.
  auto updated = db::updateColumns(startup::MigratedDatabase::db(), hero,
                                   db::columns(&settings::Hero::IsActive));
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_FALSE(readBack(hero).IsActive);
}

TEST_F(Create, SetsBothTimesToTheSameWholeMillisecond) {
  db::Time before = core::nowMillis();
  blog::Tag created = stored(tag("times"));
  db::Time after = core::nowMillis();
  EXPECT_NE(created.ID, 0u);
  ASSERT_TRUE(created.CreatedAt && created.UpdatedAt);
  EXPECT_EQ(created.CreatedAt, created.UpdatedAt);
  EXPECT_GE(*created.CreatedAt, before);
  EXPECT_LE(*created.CreatedAt, after);
  // The columns are datetime(3): a finer time would be cut when stored and the comparison with the
  // row read back would fail.
  EXPECT_EQ(created.CreatedAt->time_since_epoch() % 1ms, 0ns);
  EXPECT_EQ(created.DeletedAt, std::nullopt);

  blog::Tag read = readBack(created);
  EXPECT_EQ(read.CreatedAt, created.CreatedAt);
  EXPECT_EQ(read.UpdatedAt, created.UpdatedAt);
  EXPECT_EQ(read.DeletedAt, std::nullopt);
}

TEST_F(Create, APriceIsStoredWithTwoDecimalsAndWrittenInItsShortestForm) {
  struct Case {
    double given;
    const char* column;
    double read;
    const char* json;
  };
  // The column is decimal(10,2), so 9.999 is stored as 10.00, read as 10 and written as 10. The
  // comma closing each JSON text makes sure that the number ends there: 10.00 would not match.
  const Case cases[] = {
      {9.999, "10.00", 10, R"("price":10,)"},
      {19.999, "20.00", 20, R"("price":20,)"},
      {19.9, "19.90", 19.9, R"("price":19.9,)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    shop::Product created = stored(product("price-" + std::string(c.column), c.given));
    EXPECT_EQ(rows("SELECT CAST(price AS CHAR) FROM products WHERE id = ?", {created.ID}),
              Lines{c.column});
    shop::Product read = readBack(created);
    EXPECT_EQ(read.Price, c.read);
    std::string out;
    json::Writer writer(out);
    json::writeRecord(writer, read);
    EXPECT_THAT(out, HasSubstr(c.json));
  }
}

TEST_F(Create, AKeyNamingNoRowFailsOnItsForeignKey) {
  shop::Cart cart;
  // carts.user_id has no foreign key, so this cart needs no user with id 7.
  cart.UserID = 7;
  cart = stored(cart);
  shop::CartItem orphan = cartItem(cart.ID, 999999);
  auto item = db::create(startup::MigratedDatabase::db(), orphan);
  ASSERT_FALSE(item);
  // The item has two foreign keys; the name in the message shows that the product's key refused
  // it, not the cart's.
  EXPECT_THAT(item.error().message, HasSubstr("fk_cart_items_product"));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cart_items WHERE cart_id = ?", {cart.ID}), Lines{"0"});

  blog::Category child = category("orphan", 999999);
  auto created = db::create(startup::MigratedDatabase::db(), child);
  ASSERT_FALSE(created);
  EXPECT_THAT(created.error().message, HasSubstr("fk_categories_children"));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM categories WHERE slug = 'orphan'"), Lines{"0"});

  // A soft-deleted parent is still a row: the child is created and keeps its parent_id.
  blog::Category parent = stored(category("deleted-parent"));
  ASSERT_EQ(db::softDelete<blog::Category>(startup::MigratedDatabase::db(), parent.ID), 1u);
  blog::Category kept = stored(category("kept-child", parent.ID));
  EXPECT_EQ(readBack(kept).ParentID, std::optional(parent.ID));
}

}  // namespace
}  // namespace velbrook::app
