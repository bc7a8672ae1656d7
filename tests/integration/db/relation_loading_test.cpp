/*
 * Stores small sets of categories, posts, products and carts, soft-deletes some of them, then
 * loads relations by name and checks what each record holds. The records to load come from a fresh
 * listing, are filled in place by the loader and are then looked up by ID. Loading is often run
 * inside a statement counter, so that a loader that queried once per record would fail even with
 * the right result. Later tests compare the JSON that loaded records write, and check that
 * relations read ahead of a streamed list match those loaded afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/link_replacement.hpp"
#include "db/live_relations.hpp"
#include "db/relation_loading.hpp"
#include "integration/db/stored.hpp"
#include "json/record.hpp"

namespace velbrook::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Holds the tools the tests share: a statement counter, a listing of a whole type and an index by
// ID. They are static and work on the suite's database, so the fixture has no state of its own.
class LoadRelation : public startup::MigratedDatabase {
 protected:
  // The statements the server ran for `body`, which gets one connection (a transaction's) so
  // that the connection's own count tells.
  static std::int64_t statementsOf(const std::function<void(db::Session&)>& body) {
    // Stays at -1 if the transaction fails before the body has been measured, a number that no
    // expected count can equal.
    std::int64_t count = -1;
    auto done =
        startup::MigratedDatabase::db().transaction([&](db::Session& tx) -> core::Result<void> {
          // Reading the count is a statement too: measure that once and take it off.
          std::int64_t first = questions(tx);
          // The difference between two readings with nothing in between is the cost of one
          // reading. If the readings give 10 and 11, and the body runs two statements, the last
          // reading gives 14 and the result is 14 - 11 - 1 = 2.
          std::int64_t idle = questions(tx);
          body(tx);
          count = questions(tx) - idle - (idle - first);
          return {};
        });
    EXPECT_TRUE(done) << done.error().message;
    return count;
  }

  // Lists the live records, without relations. A failed listing fails the test but still returns
  // an empty vector, so callers check the size before they rely on the contents.
  template <class T>
  static std::vector<T> all() {
    auto found = db::listAll<T>(startup::MigratedDatabase::db());
    EXPECT_TRUE(found) << found.error().message;
    return found ? *found : std::vector<T>{};
  }

  // Takes the vector by value: callers move in a list they are done with, or pass a copy when they
  // still need it. Should an ID occur twice, the first record stays, since emplace does not
  // overwrite.
  template <class T>
  static std::map<std::uint64_t, T> byID(std::vector<T> records) {
    std::map<std::uint64_t, T> index;
    for (T& record : records)
      index.emplace(record.ID, std::move(record));
    return index;
  }

 private:
  // Reads the session's own counter, not the server's global one, so statements on other
  // connections do not disturb the result. The query has to run on the very session being
  // measured.
  static std::int64_t questions(db::Session& session) {
    auto found = session.query(
        "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = "
        "'QUESTIONS'");
    EXPECT_TRUE(found && found->size() == 1);
    return found && found->size() == 1 ? db::asSigned(found->front().at(0)) : 0;
  }
};

// The tree has three levels plus a category without relatives, so one load has to serve parents
// with one child, with none, and with a deleted one.
TEST_F(LoadRelation, ChildrenLeaveOutDeletedCategories) {
  blog::Category root = stored(category("root"));
  blog::Category child = stored(category("child", root.ID));
  blog::Category gone = stored(category("gone", root.ID));
  blog::Category grandchild = stored(category("grandchild", child.ID));
  blog::Category lone = stored(category("lone"));
  ASSERT_EQ(db::softDelete<blog::Category>(startup::MigratedDatabase::db(), gone.ID), 1u);

  std::vector<blog::Category> categories = all<blog::Category>();
  // Five were stored and one deleted. The size matters further down too: indexing the map with an
  // absent ID would create an empty record, whose Children would also be empty.
  ASSERT_EQ(categories.size(), 4u);
  EXPECT_EQ(statementsOf([&](db::Session& tx) {
              auto loaded = db::loadRelation(tx, categories, "Children");
              EXPECT_TRUE(loaded) << loaded.error().message;
            }),
            1);
  auto loaded = byID(std::move(categories));
  // Only direct children belong here: the grandchild is listed under the child, not under the
  // root, and the deleted category is under neither.
  EXPECT_THAT(idsOf(loaded[root.ID].Children), ElementsAre(child.ID));
  EXPECT_THAT(idsOf(loaded[child.ID].Children), ElementsAre(grandchild.ID));
  EXPECT_THAT(loaded[grandchild.ID].Children, IsEmpty());
  EXPECT_THAT(loaded[lone.ID].Children, IsEmpty());
}

TEST_F(LoadRelation, PostLinksLeaveOutDeletedCategoriesAndTags) {
  db::Session& session = startup::MigratedDatabase::db();
  // The binding follows the order in which relations() returns its descriptors, categories first
  // and tags second.
  auto [categoriesOf, tagsOf] = blog::Post::relations();
  blog::Category live = stored(category("live-category"));
  blog::Category gone = stored(category("gone-category"));
  blog::Tag liveTag = stored(tag("live-tag"));
  blog::Tag goneTag = stored(tag("gone-tag"));
  blog::Post linked = stored(post("linked"));
  blog::Post bare = stored(post("bare"));
  blog::Post categorised = stored(post("categorised"));
  using Ids = std::vector<std::uint64_t>;
  // The links are made while all categories and tags are still live. The deletions come
  // afterwards, so it is the loader that has to leave the deleted targets out.
  ASSERT_TRUE(db::replaceLinks(session, linked, categoriesOf, Ids{live.ID, gone.ID}));
  ASSERT_TRUE(db::replaceLinks(session, linked, tagsOf, Ids{liveTag.ID, goneTag.ID}));
  ASSERT_TRUE(db::replaceLinks(session, categorised, categoriesOf, Ids{live.ID}));
  ASSERT_EQ(db::softDelete<blog::Category>(session, gone.ID), 1u);
  ASSERT_EQ(db::softDelete<blog::Tag>(session, goneTag.ID), 1u);

  std::vector<blog::Post> posts = all<blog::Post>();
  ASSERT_EQ(posts.size(), 3u);
  // Both relations are loaded into the same vector one after the other, so the checks below also
  // show that loading the tags keeps the categories already there.
  for (const char* relation : {"Categories", "Tags"}) {
    SCOPED_TRACE(relation);
    EXPECT_EQ(statementsOf([&](db::Session& tx) {
                auto loaded = db::loadRelation(tx, posts, relation);
                EXPECT_TRUE(loaded) << loaded.error().message;
              }),
              1);
  }
  auto loaded = byID(std::move(posts));
  EXPECT_THAT(idsOf(loaded[linked.ID].Categories), ElementsAre(live.ID));
  EXPECT_THAT(idsOf(loaded[linked.ID].Tags), ElementsAre(liveTag.ID));
  // Shows that the linked record arrives with its columns and not just its ID.
  EXPECT_EQ(loaded[linked.ID].Categories.at(0).Slug, "live-category");
  EXPECT_THAT(loaded[bare.ID].Categories, IsEmpty());
  EXPECT_THAT(loaded[bare.ID].Tags, IsEmpty());
  EXPECT_THAT(idsOf(loaded[categorised.ID].Categories), ElementsAre(live.ID));
  EXPECT_THAT(loaded[categorised.ID].Tags, IsEmpty());
}

// The first cart gets a normal item, an item whose product is deleted and a deleted item. The
// second gets nothing, and the third only a deleted item, so its list must come out as empty as
// the second's.
TEST_F(LoadRelation, CartItemsComeWithTheirLiveProductsInOneQueryPerRelation) {
  shop::Product kept = stored(product("kept", 2.5));
  shop::Product gone = stored(product("gone"));
  std::vector<shop::Cart> carts(3);
  for (std::size_t i = 0; i < carts.size(); ++i) {
    // Gives the three carts the distinct users 100, 101 and 102. The stored copy replaces the
    // original because only it carries the ID that the items below refer to.
    carts[i].UserID = 100 + i;
    carts[i] = stored(carts[i]);
  }
  shop::CartItem first = stored(cartItem(carts[0].ID, kept.ID));
  shop::CartItem orphaned = stored(cartItem(carts[0].ID, gone.ID));
  shop::CartItem removed = stored(cartItem(carts[0].ID, kept.ID));
  shop::CartItem onlyRemoved = stored(cartItem(carts[2].ID, kept.ID));
  ASSERT_EQ(db::softDelete<shop::Product>(startup::MigratedDatabase::db(), gone.ID), 1u);
  for (std::uint64_t id : {removed.ID, onlyRemoved.ID}) {
    ASSERT_EQ(db::softDelete<shop::CartItem>(startup::MigratedDatabase::db(), id), 1u);
  }

  std::vector<shop::Cart> listed = all<shop::Cart>();
  ASSERT_EQ(listed.size(), 3u);
  // The dotted path loads the items of all three carts with one statement and the products of
  // those items with another: two in total, not one per cart or item.
  EXPECT_EQ(statementsOf([&](db::Session& tx) {
              auto loaded = db::loadRelation(tx, listed, "Items.Product");
              EXPECT_TRUE(loaded) << loaded.error().message;
            }),
            2);
  auto loaded = byID(std::move(listed));
  // Indexes a copy of the items, since the list inside the cart is read again on the next line.
  auto items = byID(loaded[carts[0].ID].Items);
  EXPECT_THAT(idsOf(loaded[carts[0].ID].Items), UnorderedElementsAre(first.ID, orphaned.ID));
  ASSERT_TRUE(items[first.ID].Product);
  EXPECT_EQ(items[first.ID].Product->ID, kept.ID);
  EXPECT_EQ(items[first.ID].Product->Price, 2.5);
  // A deleted product does not take its item with it: the item stays in the cart and its product
  // is simply absent.
  EXPECT_EQ(items[orphaned.ID].Product, std::nullopt);
  EXPECT_THAT(loaded[carts[1].ID].Items, IsEmpty());
  EXPECT_THAT(loaded[carts[2].ID].Items, IsEmpty());
}

// Boost.JSON keeps the members of a parsed object in document order, so comparing this list with
// ElementsAre checks the order in which the keys were written as well as their presence.
std::vector<std::string> keysOf(const boost::json::object& object) {
  std::vector<std::string> keys;
  for (const auto& member : object)
    keys.emplace_back(member.key());
  return keys;
}

// Goes through the written text and parses it again, so the tests see what a client would receive.
// Malformed output makes the parser throw, which fails the test.
template <class T>
boost::json::object jsonOf(const T& record) {
  std::string out;
  json::Writer writer(out);
  json::writeRecord(writer, record);
  return boost::json::parse(out).as_object();
}

TEST_F(LoadRelation, ALoadedCartWritesItsItemsWithTheirProducts) {
  shop::Product kept = stored(product("json-kept", 19.9));
  shop::Product gone = stored(product("json-gone"));
  shop::Cart cart;
  cart.UserID = 42;
  cart = stored(cart);
  shop::CartItem withProduct = stored(cartItem(cart.ID, kept.ID));
  shop::CartItem withoutProduct = stored(cartItem(cart.ID, gone.ID));
  ASSERT_EQ(db::softDelete<shop::Product>(startup::MigratedDatabase::db(), gone.ID), 1u);

  auto plain = db::findByID<shop::Cart>(startup::MigratedDatabase::db(), cart.ID);
  ASSERT_TRUE(plain) << plain.error().message;
  // A relation that was never loaded leaves no key at all, neither null nor an empty array: the
  // cart has no "items" here and the item below has no "product".
  EXPECT_THAT(keysOf(jsonOf(*plain)),
              ElementsAre("ID", "CreatedAt", "UpdatedAt", "DeletedAt", "user_id"));
  EXPECT_THAT(keysOf(jsonOf(withProduct)), ElementsAre("ID", "CreatedAt", "UpdatedAt", "DeletedAt",
                                                       "cart_id", "product_id", "quantity"));

  shop::Cart loaded = *plain;
  // Uses the form that takes a single record instead of a vector, with the same dotted path.
  auto done = db::loadRelation(startup::MigratedDatabase::db(), loaded, "Items.Product");
  ASSERT_TRUE(done) << done.error().message;
  boost::json::object object = jsonOf(loaded);
  EXPECT_THAT(keysOf(object),
              ElementsAre("ID", "CreatedAt", "UpdatedAt", "DeletedAt", "user_id", "items"));
  const boost::json::array& items = object.at("items").as_array();
  ASSERT_EQ(items.size(), 2u);
  // Tells the items apart by ID, so the test does not depend on the order in which they were
  // loaded.
  for (const boost::json::value& value : items) {
    const boost::json::object& item = value.as_object();
    std::uint64_t id = item.at("ID").to_number<std::uint64_t>();
    SCOPED_TRACE(id);
    EXPECT_EQ(item.at("cart_id").to_number<std::uint64_t>(), cart.ID);
    if (id == withProduct.ID) {
      EXPECT_THAT(keysOf(item), ElementsAre("ID", "CreatedAt", "UpdatedAt", "DeletedAt", "cart_id",
                                            "product_id", "product", "quantity"));
      const boost::json::object& product = item.at("product").as_object();
      EXPECT_EQ(product.at("ID").to_number<std::uint64_t>(), kept.ID);
      EXPECT_EQ(product.at("slug").as_string(), "json-kept");
      // as_double does not convert, and a JSON number without a fraction or exponent parses as an
      // integer. The price therefore needs a fraction, as 19.9 has.
      EXPECT_EQ(product.at("price").as_double(), 19.9);
    } else {
      // The size check allows two items, so the one that is not withProduct has to be this one.
      // Its deleted product leaves out the "product" key while "product_id" remains.
      EXPECT_EQ(id, withoutProduct.ID);
      EXPECT_THAT(keysOf(item), ElementsAre("ID", "CreatedAt", "UpdatedAt", "DeletedAt", "cart_id",
                                            "product_id", "quantity"));
    }
  }
}

// Categories shared by several posts arrive in consecutive rows and are decoded once; each post
// still gets each of its own categories, whole, and none of another's.
TEST_F(LoadRelation, SharedCategoriesReachEachOfTheirPostsWhole) {
  db::Session& session = startup::MigratedDatabase::db();
  auto [categoriesOf, tagsOf] = blog::Post::relations();
  blog::Category a = stored(category("shared-a"));
  blog::Category b = stored(category("shared-b"));
  blog::Category c = stored(category("own-c"));
  blog::Post first = stored(post("first"));
  blog::Post second = stored(post("second"));
  blog::Post third = stored(post("third"));
  using Ids = std::vector<std::uint64_t>;
  // Makes five links to three categories: a is shared by the first two posts, b by the first and
  // third, and c belongs to the second alone.
  ASSERT_TRUE(db::replaceLinks(session, first, categoriesOf, Ids{a.ID, b.ID}));
  ASSERT_TRUE(db::replaceLinks(session, second, categoriesOf, Ids{a.ID, c.ID}));
  ASSERT_TRUE(db::replaceLinks(session, third, categoriesOf, Ids{b.ID}));

  std::vector<blog::Post> posts = all<blog::Post>();
  auto loaded = db::loadRelation(session, posts, "Categories");
  ASSERT_TRUE(loaded) << loaded.error().message;
  // Compares slugs and not just IDs because an integer survives a move while a string may not: if
  // a shared category were moved into one post, the next could get the right ID with an empty
  // slug.
  auto slugs = [](const blog::Post& post) {
    std::vector<std::string> found;
    for (const blog::Category& category : post.Categories)
      found.push_back(category.Slug);
    return found;
  };
  auto byPost = byID(std::move(posts));
  EXPECT_THAT(slugs(byPost[first.ID]), ElementsAre("shared-a", "shared-b"));
  EXPECT_THAT(slugs(byPost[second.ID]), ElementsAre("shared-a", "own-c"));
  EXPECT_THAT(slugs(byPost[third.ID]), ElementsAre("shared-b"));
  EXPECT_THAT(idsOf(byPost[second.ID].Categories), ElementsAre(a.ID, c.ID));
}

// The relations of every live row read ahead of a streamed list give each record what
// loadRelation gives it, with one statement per relation (plus the list's own) however many rows
// there are.
class LiveRelations : public LoadRelation {
 protected:
  // Builds the same list in two ways and compares them. The `statements` argument counts the
  // relation statements only. The function returns void because the ASSERT macros need that.
  template <class T>
  static void expectAsLoaded(const std::vector<std::string_view>& paths, std::int64_t statements) {
    std::vector<T> expected = all<T>();
    for (std::string_view path : paths) {
      auto loaded = db::loadRelation(startup::MigratedDatabase::db(), expected, path);
      ASSERT_TRUE(loaded) << loaded.error().message;
    }
    std::vector<T> streamed;
    EXPECT_EQ(statementsOf([&](db::Session& tx) {
                // The relations have to be loaded before the rows are read, as attach fills each
                // record from what is already in memory. An ASSERT that fails in here leaves only
                // the lambda, and the checks after it still run.
                auto relations = db::LiveRelations<T>::load(tx, paths);
                ASSERT_TRUE(relations) << relations.error().message;
                auto rows = db::eachLive<T>(tx, [&](T&& record) {
                  // Attaching comes before the move, because afterwards the record's contents
                  // belong to the vector.
                  relations->attach(record);
                  streamed.push_back(std::move(record));
                });
                ASSERT_TRUE(rows) << rows.error().message;
              }),
              statements + 1);
    // The loop below pairs records by position, so both lists need the same length and the same
    // order. Comparing their JSON covers the columns and the nested relations together.
    ASSERT_EQ(streamed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(jsonOf(streamed[i]), jsonOf(expected[i])) << expected[i].ID;
  }
};

TEST_F(LiveRelations, ProductLinksAndCategoryChildren) {
  db::Session& session = startup::MigratedDatabase::db();
  auto [categoriesOf, tagsOf] = shop::Product::relations();
  using Ids = std::vector<std::uint64_t>;
  Ids categories;
  for (const char* slug : {"live-a", "live-b", "gone"}) {
    shop::ProductCategory made;
    made.Title = slug;
    made.Slug = slug;
    // The first category has no parent and becomes the parent of the other two, which gives the
    // Children relation a live child and one that is deleted later.
    made.ParentID = categories.empty() ? std::nullopt : std::optional(categories.front());
    categories.push_back(stored(made).ID);
  }
  shop::ProductTag sale;
  sale.Name = "sale";
  sale = stored(sale);
  // The first round checks 4 live products, the second 28 (5 + 25 stored, one deleted in each).
  // The expected statement counts are the same both times, so they cannot depend on the number of
  // rows.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 5 + 20 * round; ++i) {
      shop::Product made = stored(product("p" + std::to_string(round) + "-" + std::to_string(i)));
      // The start of the range moves with i % 3: at 0 a product gets all three categories, at 1
      // the last two, at 2 only "gone". Products of the last kind have links but must end up with
      // no categories.
      ASSERT_TRUE(db::replaceLinks(session, made, categoriesOf,
                                   Ids(categories.begin() + i % 3, categories.end())));
      if (i % 2 == 0) {
        ASSERT_TRUE(db::replaceLinks(session, made, tagsOf, Ids{sale.ID}));
      }
      // This product is linked to all three categories (3 % 3 = 0) and then deleted, so links
      // exist whose product never appears in the streamed list.
      if (i == 3) {
        ASSERT_EQ(db::softDelete<shop::Product>(session, made.ID), 1u);
      }
    }
    if (round == 0) {
      ASSERT_EQ(db::softDelete<shop::ProductCategory>(session, categories[2]), 1u);
    }
    expectAsLoaded<shop::Product>({"Categories", "Tags"}, 2);
    expectAsLoaded<shop::ProductCategory>({"Children"}, 1);
  }
}

TEST_F(LiveRelations, CartItemsWithTheirProductsAndItemsWithTheirProduct) {
  shop::Product kept = stored(product("kept", 2.5));
  shop::Product gone = stored(product("gone"));
  shop::Cart full;
  full.UserID = 1;
  full = stored(full);
  shop::Cart empty;
  empty.UserID = 2;
  empty = stored(empty);
  stored(cartItem(full.ID, kept.ID));
  stored(cartItem(full.ID, gone.ID));
  shop::CartItem removed = stored(cartItem(full.ID, kept.ID));
  ASSERT_EQ(db::softDelete<shop::CartItem>(startup::MigratedDatabase::db(), removed.ID), 1u);
  ASSERT_EQ(db::softDelete<shop::Product>(startup::MigratedDatabase::db(), gone.ID), 1u);

  // Covers a nested path, with an empty cart next to a full one. The next call starts from the
  // items themselves, where one of the two live items has a deleted product.
  expectAsLoaded<shop::Cart>({"Items.Product"}, 2);
  expectAsLoaded<shop::CartItem>({"Product"}, 1);
}

}  // namespace
}  // namespace velbrook::app
