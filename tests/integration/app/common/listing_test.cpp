/*
 * Seeds rows straight into the database, sends requests through `call`, and compares the ids,
 * bodies and headers that come back. `product` and `link` build the data, while `ids` turns an
 * answer into a vector that can be compared in order. Totals are compared as exact numbers, so a
 * test's products must be the sole live ones when it starts. The cases cover paging, sorting and
 * filtering, refused parameters, paging while rows change, statement and query cache counts, and
 * conditional requests.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/shop/models/shop.hpp"
#include "db/operations.hpp"
#include "support/content_fixture.hpp"

namespace velbrook::routes {
namespace {

using app::shop::Product;
using app::shop::ProductCategory;
using app::shop::ProductTag;

// The two link tables are named ahead of the products, categories and tags whose ids they hold.
class Listing : public ContentTest {
 protected:
  Listing()
      : ContentTest({"product_product_categories", "product_product_tags", "cart_items", "products",
                     "product_categories", "product_tags"}) {}

  static std::uint64_t product(std::string title, double price, std::string content = {}) {
    Product record;
    // Has to run before the title is moved from on the next line. "Desk" gives the slug
    // "Desk-slug", which the slug filter below asks for.
    record.Slug = title + "-slug";
    record.Title = std::move(title);
    record.Images = "x.avif";
    record.Price = price;
    record.Content = std::move(content);
    auto created = db::create(db(), record);
    // An ASSERT cannot be used in a function that returns a value, so after a failed insert the
    // test carries on with whatever `record.ID` holds.
    EXPECT_TRUE(created) << created.error().message;
    return record.ID;
  }

  static void link(std::string_view table, std::string_view key, std::uint64_t product,
                   std::uint64_t other) {
    // Table and column names cannot be bound as parameters, so they are formatted into the text,
    // while the two ids are bound.
    sql(fmt::format("INSERT INTO `{}` (`product_id`, `{}`) VALUES (?, ?)", table, key),
        {product, other});
  }

  // The ids of a list answer, in order.
  static std::vector<std::uint64_t> ids(const web::Context& reply) {
    std::vector<std::uint64_t> found;
    const boost::json::value list = parsed(reply);
    // Needs a JSON array whose items each have an `ID`, so the table test asserts status 200
    // before it calls this.
    for (const auto& item : list.as_array())
      found.push_back(item.at("ID").to_number<std::uint64_t>());
    return found;
  }
};

// One table of requests over the products (the list with the most parameters): the ids each
// answers, its total and its links.
TEST_F(Listing, ProductsPageSortAndFilter) {
  // Creation order is id order, and without a sort the newest id comes first. Lamp and Vase share
  // the price 30 so that sorting by price has a tie to break.
  const std::uint64_t lamp = product("Lamp", 30, "a reading lamp of brass");
  const std::uint64_t chair = product("Chair", 120, "an oak chair");
  const std::uint64_t desk = product("Desk", 300, "an oak desk with a brass handle");
  const std::uint64_t rug = product("Rug", 75);
  const std::uint64_t vase = product("Vase", 30, "glass");
  ProductCategory wood{};
  wood.Title = "Wood";
  wood.Slug = "wood";
  ProductCategory gone{};
  gone.Title = "Gone";
  gone.Slug = "gone";
  ProductTag sale{};
  sale.Name = "sale";
  // Fatal on failure, because the links below use the ids of these three records.
  ASSERT_TRUE(db::create(db(), wood) && db::create(db(), gone) && db::create(db(), sale));
  link("product_product_categories", "product_category_id", chair, wood.ID);
  link("product_product_categories", "product_category_id", desk, wood.ID);
  link("product_product_categories", "product_category_id", lamp, gone.ID);
  // Deleted by mark after the link was made, so the lamp's link row still exists. The filter on
  // this category must nevertheless find nothing.
  sql("UPDATE `product_categories` SET `deleted_at` = NOW(3) WHERE `id` = ?", {gone.ID});
  link("product_product_tags", "product_tag_id", rug, sale.ID);
  link("product_product_tags", "product_tag_id", vase, sale.ID);

  const std::string base = "/api/v1/shop/products";
  // `sort=price` after the lamp expects vase, then rug: lamp and vase both cost 30, so a cursor
  // that compared the price alone would skip the vase. `q=oak+brass` matches either word; the desk
  // has both but costs 300, above `price_max=200`, which leaves chair and lamp. The total counts
  // the rows the filters leave, whatever the limit or cursor.
  const struct {
    std::string query;
    std::vector<std::uint64_t> ids;
    std::uint64_t total;
    // When empty, the `Link` header is not compared at all, rather than expected to be absent.
    std::string links;
  } cases[] = {
      {"limit=2",
       {vase, rug},
       5,
       "<" + base + "?limit=2>; rel=\"first\", <" + base +
           fmt::format("?limit=2&after={}>; rel=\"next\"", rug)},
      {fmt::format("limit=2&after={}", rug),
       {desk, chair},
       5,
       "<" + base + "?limit=2>; rel=\"first\", <" + base +
           fmt::format("?limit=2&after={}>; rel=\"next\"", chair)},
      {fmt::format("limit=2&after={}", chair), {lamp}, 5, "<" + base + "?limit=2>; rel=\"first\""},
      {"limit=2&offset=2",
       {desk, chair},
       5,
       "<" + base + "?limit=2>; rel=\"first\", <" + base + "?limit=2&offset=4>; rel=\"next\", <" +
           base + "?limit=2&offset=0>; rel=\"prev\""},
      {"sort=price,-title", {vase, lamp, rug, chair, desk}, 5, ""},
      {"sort=-price&limit=2", {desk, chair}, 5, ""},
      {fmt::format("sort=price&limit=2&after={}", lamp), {vase, rug}, 5, ""},
      {"slug=Desk-slug", {desk}, 1, ""},
      {"slug=desk", {}, 0, ""},
      {fmt::format("category_id={}", wood.ID), {desk, chair}, 2, ""},
      {fmt::format("category_id={}", gone.ID), {}, 0, ""},
      {fmt::format("tag_id={}&sort=id", sale.ID), {rug, vase}, 2, ""},
      {"price_min=30&price_max=75&sort=id", {lamp, rug, vase}, 3, ""},
      {"price_min=100", {desk, chair}, 2, ""},
      {"q=brass&sort=id", {lamp, desk}, 2, ""},
      {"q=oak+brass&price_max=200", {chair, lamp}, 2, ""},
      {"sort=title&foo=bar&limit=1",
       {chair},
       5,
       "<" + base + "?sort=title&foo=bar&limit=1>; rel=\"first\", <" + base +
           fmt::format("?sort=title&foo=bar&limit=1&after={}>; rel=\"next\"", chair)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    web::Context reply = call("GET", base + "?" + c.query);
    // Stops the test here, since an error body could not be read as a list of ids.
    ASSERT_EQ(reply.status(), 200) << reply.responseBody();
    EXPECT_EQ(ids(reply), c.ids);
    EXPECT_EQ(reply.responseHeader("X-Total-Count"), std::to_string(c.total));
    if (!c.links.empty()) {
      EXPECT_EQ(reply.responseHeader("Link"), c.links);
    }
  }

  // A page's records are written as in the whole list, relations included.
  web::Context whole = call("GET", base);
  web::Context page = call("GET", base + "?limit=100");
  // Five products fit in a page of 100, so the bytes must be equal, including field order and the
  // default order of records.
  EXPECT_EQ(page.responseBody(), whole.responseBody());
}

// Without any of the new parameters the answer is the whole list as before, without the paging
// headers; unknown parameters change nothing.
TEST_F(Listing, WithoutListingParametersTheWholeListAsBefore) {
  for (int i = 0; i < 3; ++i)
    product("P" + std::to_string(i), i);
  for (const std::string target :
       {"/api/v1/shop/products", "/api/v1/blog/posts", "/api/v1/settings/heroes"}) {
    web::Context plain = call("GET", target);
    // `page` is not a paging parameter here; it must be ignored just like `x`.
    web::Context other = call("GET", target + "?page=2&x=1");
    EXPECT_EQ(other.responseBody(), plain.responseBody()) << target;
    EXPECT_EQ(other.responseHeaders(), plain.responseHeaders()) << target;
    EXPECT_EQ(plain.responseHeader("X-Total-Count"), "") << target;
    EXPECT_EQ(plain.responseHeader("Link"), "") << target;
  }
  // Shows that the product comparison above was not between two empty lists.
  EXPECT_EQ(ids(call("GET", "/api/v1/shop/products")).size(), 3u);
}

// Compares the complete body, so the wording of each message is part of what is checked. An empty
// `limit=` is refused rather than treated as missing, and the sort keys offered differ by
// resource: products have a title, tags a name.
TEST_F(Listing, InvalidParametersAnswer400NamingTheParameter) {
  // Keyed by target, so a target listed twice would silently be tested once.
  const std::map<std::string, std::string> cases = {
      {"/api/v1/shop/products?limit=0", "limit must be a whole number from 1 to 100"},
      {"/api/v1/shop/products?limit=101", "limit must be a whole number from 1 to 100"},
      {"/api/v1/shop/products?limit=", "limit must be a whole number from 1 to 100"},
      {"/api/v1/shop/products?offset=-1", "offset must be a whole number from 0"},
      {"/api/v1/shop/products?offset=1&after=2", "offset and after cannot be used together"},
      {"/api/v1/shop/products?after=abc", "after must be a record id"},
      {"/api/v1/shop/products?sort=weight",
       "sort key weight is not one of id, created_at, updated_at, title, price"},
      {"/api/v1/blog/tags?sort=title",
       "sort key title is not one of id, created_at, updated_at, name"},
      {"/api/v1/shop/products?sort=id,,title", "sort must list keys separated by commas"},
      {"/api/v1/shop/products?sort=id,-id", "sort names id twice"},
      {"/api/v1/shop/products?price_min=10&price_max=5",
       "price_min must not be greater than price_max"},
      {"/api/v1/shop/products?price_min=cheap", "price_min must be a number"},
      {"/api/v1/shop/products?category_id=1x", "category_id must be a record id"},
      {"/api/v1/blog/posts?q=ab", "q must be at least 3 characters"},
  };
  for (const auto& [target, text] : cases) {
    web::Context reply = call("GET", target);
    EXPECT_EQ(reply.status(), 400) << target;
    EXPECT_EQ(reply.responseBody(), error(text)) << target;
  }
}

// Keyset paging visits each row that stays live exactly once while rows are added and deleted
// between pages, and each page counts the rows live at that moment; by offset, every row of an
// unchanged table once. A page costs the same number of statements whatever its depth.
TEST_F(Listing, PagingToTheEndVisitsEveryRowOnce) {
  // Holds the ids in ascending order. Prices cycle through 0 to 3, so five or six rows share each
  // price and pages of four must break inside a tie.
  std::vector<std::uint64_t> all;
  for (int i = 0; i < 23; ++i)
    all.push_back(product(fmt::format("Item {:02}", i), i % 4));
  // Takes the difference of the connection's counter, so no other statement may run on `db()`
  // between the two readings.
  const auto statementsOf = [&](const std::string& target) {
    const std::uint64_t before = db().statementCount();
    web::Context reply = call("GET", target);
    EXPECT_EQ(reply.status(), 200) << target;
    return db().statementCount() - before;
  };
  EXPECT_EQ(statementsOf("/api/v1/shop/products?limit=5"),
            statementsOf("/api/v1/shop/products?limit=5&offset=15"));
  // In the default order just three rows follow `all[3]`, so this also covers a page that is not
  // full.
  EXPECT_EQ(statementsOf("/api/v1/shop/products?limit=5"),
            statementsOf(fmt::format("/api/v1/shop/products?limit=5&after={}", all[3])));

  for (const std::string sort : {"", "&sort=price,title", "&sort=-price"}) {
    SCOPED_TRACE(sort);
    // A multiset, so that a row served on two pages counts twice and fails the check for exactly
    // one.
    std::multiset<std::uint64_t> seen;
    std::set<std::uint64_t> deleted;
    std::string target = "/api/v1/shop/products?limit=4" + sort;
    // The cap of 20 ends the loop even if the links never stop leading onward.
    for (int page = 0; page < 20 && !target.empty(); ++page) {
      web::Context reply = call("GET", target);
      ASSERT_EQ(reply.status(), 200) << reply.responseBody();
      // `page` equals the number of rows added so far. On the second page that is 23 + 1 - 1 = 23;
      // once no unseen row is left to delete, the total grows.
      EXPECT_EQ(reply.responseHeader("X-Total-Count"),
                std::to_string(all.size() + page - deleted.size()));
      for (std::uint64_t id : ids(reply))
        seen.insert(id);
      // Between pages: one new row, and one row not yet seen deleted.
      product(fmt::format("New {}", page), 1);
      // Picks the lowest id not yet served, which in the default order is the row paging would
      // reach last.
      for (std::uint64_t id : all) {
        if (!seen.count(id) && !deleted.count(id)) {
          sql("UPDATE `products` SET `deleted_at` = NOW(3) WHERE `id` = ?", {id});
          deleted.insert(id);
          break;
        }
      }
      const std::string links = reply.responseHeader("Link");
      const auto next = links.find("rel=\"next\"");
      if (next == std::string::npos) break;
      // Searches backwards from `rel="next"` to reach the `<` of that same link, as the `first`
      // link stands before it in the header.
      const auto open = links.rfind('<', next);
      target = links.substr(open + 1, links.find('>', open) - open - 1);
    }
    for (std::uint64_t id : all) {
      EXPECT_EQ(seen.count(id), deleted.count(id) ? 0u : 1u) << id;
    }
    // Restores the 23 rows and removes the added ones, so that the next sort starts from the same
    // data and its totals hold.
    for (std::uint64_t id : deleted)
      sql("UPDATE `products` SET `deleted_at` = NULL WHERE `id` = ?", {id});
    sql("DELETE FROM `products` WHERE `title` LIKE 'New %'", {});
  }

  std::multiset<std::uint64_t> byOffset;
  // Offsets run 0, 7, 14, 21, 28: the fourth page holds two rows, and the last lies past the end
  // and must be an empty list.
  for (int offset = 0; offset < 30; offset += 7) {
    for (std::uint64_t id :
         ids(call("GET", fmt::format("/api/v1/shop/products?limit=7&offset={}", offset))))
      byOffset.insert(id);
  }
  EXPECT_EQ(byOffset, std::multiset<std::uint64_t>(all.begin(), all.end()));
}

// A repeated page takes its count and both relations from the server's query cache.
TEST_F(Listing, AnUnchangedPageReadsFromTheQueryCache) {
  product("Lamp", 30);
  // The counter covers the whole server, so other connections can raise it too; hence the check
  // below is for at least three more hits. Needs a server with the query cache turned on.
  const auto hits = [] {
    auto rows = db().query("SHOW GLOBAL STATUS LIKE 'Qcache_hits'");
    const bool read = rows && rows->size() == 1;
    EXPECT_TRUE(read);
    return read ? db::asUnsigned(rows->front().at(1)) : 0;
  };
  // Fills the cache. No write to the tables involved may come between this and the repeat, because
  // a write drops their cached results.
  call("GET", "/api/v1/shop/products?limit=1&price_min=29");
  const std::uint64_t before = hits();
  web::Context again = call("GET", "/api/v1/shop/products?limit=1&price_min=29");
  EXPECT_EQ(again.responseHeader("X-Total-Count"), "1");
  EXPECT_GE(hits(), before + 3);
}

// Public reads carry a tag of their bytes; asking with it answers 304 until the data changes.
TEST_F(Listing, ConditionalRequestsOnPublicReads) {
  const std::uint64_t lamp = product("Lamp", 30);
  const std::vector<std::string> targets = {"/api/v1/shop/products",
                                            "/api/v1/shop/products?limit=1",
                                            "/api/v1/shop/products/" + std::to_string(lamp)};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    web::Context first = call("GET", target);
    const std::string tag = first.responseHeader("ETag");
    // `MatchesRegex` must match the entire value, so the quotes are required and nothing may
    // follow them.
    EXPECT_THAT(tag, ::testing::MatchesRegex(R"("[0-9a-f]{32}")"));
    EXPECT_EQ(first.responseHeader("Cache-Control"), "no-cache");
    // Four ways to match: the tag alone, within a list, marked weak, and the wildcard. The
    // wildcard is spelled as a `std::string` because the type of the braced list is deduced and
    // its items must agree.
    for (const std::string& asked : {tag, "\"other\", " + tag, "W/" + tag, std::string("*")}) {
      web::Context again = call("GET", target, {}, {{"If-None-Match", asked}});
      EXPECT_EQ(again.status(), 304) << asked;
      EXPECT_EQ(again.responseBody(), "");
      EXPECT_EQ(again.responseHeader("ETag"), tag);
    }
    EXPECT_EQ(call("GET", target, {}, {{"If-None-Match", "\"other\""}}).status(), 200);
  }
  const std::string before = call("GET", "/api/v1/shop/products").responseHeader("ETag");
  web::Context changed =
      asAdmin("PUT", "/api/v1/shop/products/" + std::to_string(lamp),
              R"({"title":"Brass lamp","images":"x.avif","slug":"lamp-slug","price":35})");
  // Without this, a refused update would show up below as a puzzling 304.
  ASSERT_EQ(changed.status(), 200) << changed.responseBody();
  web::Context after = call("GET", "/api/v1/shop/products", {}, {{"If-None-Match", before}});
  EXPECT_EQ(after.status(), 200);
  EXPECT_NE(after.responseHeader("ETag"), before);
  // Failures and signed-in reads get no tag.
  EXPECT_EQ(call("GET", "/api/v1/shop/products/999999").responseHeader("ETag"), "");
  // This read is made as an admin, unlike the plain `call` requests above.
  EXPECT_EQ(asAdmin("GET", "/api/v1/settings/rate-limits").responseHeader("ETag"), "");
}

}  // namespace
}  // namespace velbrook::routes
