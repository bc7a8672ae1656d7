/*
 * Checks the shop's product routes: the JSON form, price rounding, links to categories and tags,
 * refusals, and a long list. Tests make categories and tags first, because products refer to them
 * by id, and then compare answers with the link tables to tell links that are gone from links that
 * are merely hidden. Some queries count whole link tables, so they rely on these holding no rows
 * from elsewhere. The long list is written with SQL and read back through the route.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "integration/app/shop/controllers/shop_fixture.hpp"

namespace velbrook::routes {
namespace {

class Products : public ShopTest {
 protected:
  // The title is derived from the slug, so callers need to choose a slug that is not yet taken.
  std::uint64_t category(std::string_view slug) const {
    return created("/api/v1/shop/categories",
                   fmt::format(R"({{"title":"C {0}","slug":"{0}"}})", slug));
  }
  std::uint64_t tag(std::string_view name) const {
    return created("/api/v1/shop/tags", fmt::format(R"({{"name":"{}"}})", name));
  }

  // The ids under `key` (categories or tags) of a product's JSON form, in a set.
  static std::set<std::uint64_t> linked(const boost::json::value& product, std::string_view key) {
    std::set<std::uint64_t> ids;
    // A missing key and an empty list both give an empty set, and order and repeats are lost.
    // Tests that care whether the key exists check it separately.
    if (const auto* list = product.as_object().if_contains(key)) {
      for (const auto& one : list->as_array())
        ids.insert(one.at("ID").to_number<std::uint64_t>());
    }
    return ids;
  }
};

TEST_F(Products, DefaultsRoundingAndTheJsonForm) {
  std::uint64_t kitchen = category("kitchen");
  std::uint64_t sale = tag("sale");
  // The body lists a category 999 that is not expected to exist; it is skipped without an error.
  // Format, height and quality are left out to see what the answer fills in.
  web::Context reply = asAdmin("POST", "/api/v1/shop/products",
                               fmt::format(R"({{"title":"Kettle","images":"k.avif","price":9.999,)"
                                           R"("width":640,"slug":"kettle","category_ids":[{},999],)"
                                           R"("tag_ids":[{}]}})",
                                           kitchen, sale));
  ASSERT_EQ(reply.status(), 201) << reply.responseBody();
  const auto product = parsed(reply);
  // Height and quality appear although they were not sent, whereas the unsent content has no key.
  EXPECT_EQ(keysOf(product.as_object()),
            (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt", "title",
                                      "images", "price", "width", "height", "quality", "format",
                                      "slug", "categories", "tags"}));
  EXPECT_EQ(product.at("format").as_string(), "avif");
  // Stored with two decimals and answered as read back.
  EXPECT_NE(reply.responseBody().find(R"("price":10,)"), std::string::npos) << reply.responseBody();
  EXPECT_EQ(linked(product, "categories"), std::set<std::uint64_t>{kitchen});
  EXPECT_EQ(linked(product, "tags"), std::set<std::uint64_t>{sale});
  const std::string path =
      "/api/v1/shop/products/" + id(product.at("ID").to_number<std::uint64_t>());
  // A later read must equal the creation answer in full, timestamps included, so creation has to
  // answer with the stored values.
  EXPECT_EQ(parsed(call("GET", path)), product);

  // A price of 0 stays 0; 19.999 becomes 20 and 19.9 stays 19.9.
  const struct {
    // The trailing comma in the expected text keeps a longer number from matching: "price":19.9,
    // is not found in "price":19.99,.
    std::string price;
    std::string shown;
  } prices[] = {{"0", R"("price":0,)"},
                {"19.999", R"("price":20,)"},
                {"19.9", R"("price":19.9,)"},
                {"-3.5", R"("price":-3.5,)"}};
  int n = 0;
  for (const auto& p : prices) {
    // The counter gives each product its own slug; a repeated one would be refused with 409.
    web::Context priced = asAdmin("POST", "/api/v1/shop/products",
                                  fmt::format(R"({{"title":"P","images":"p","price":{},)"
                                              R"("slug":"priced-{}"}})",
                                              p.price, ++n));
    ASSERT_EQ(priced.status(), 201) << priced.responseBody();
    EXPECT_NE(priced.responseBody().find(p.shown), std::string::npos) << priced.responseBody();
  }
}

TEST_F(Products, UpdatesReplaceColumnsAndLinksOnlyWhenListed) {
  std::uint64_t a = category("a");
  std::uint64_t b = category("b");
  std::uint64_t sale = tag("sale");
  std::uint64_t product =
      this->product("lamp", fmt::format(R"("format":"webp","content":"bright","category_ids":[{},)"
                                        R"({}],"tag_ids":[{}])",
                                        a, b, sale));
  const std::string path = "/api/v1/shop/products/" + id(product);

  // No lists: links stay; no format or content: both cleared.
  web::Context kept = asAdmin("PUT", path, R"({"title":"Lamp 2","images":"l.avif","slug":"lamp"})");
  ASSERT_EQ(kept.status(), 200) << kept.responseBody();
  const auto after = parsed(kept);
  EXPECT_EQ(after.at("title").as_string(), "Lamp 2");
  // A format left out of an update becomes an empty string, unlike on creation, where it becomes
  // "avif". Cleared content loses its key.
  EXPECT_EQ(after.at("format").as_string(), "");
  EXPECT_FALSE(after.as_object().contains("content"));
  // The body had neither category_ids nor tag_ids, so the links made at creation are untouched.
  EXPECT_EQ(linked(after, "categories"), (std::set<std::uint64_t>{a, b}));
  EXPECT_EQ(linked(after, "tags"), std::set<std::uint64_t>{sale});

  // An empty list removes those links; [999] names nothing and removes them too.
  web::Context cleared = asAdmin(
      "PUT", path, R"({"title":"L","images":"l","slug":"lamp","category_ids":[],"tag_ids":[999]})");
  ASSERT_EQ(cleared.status(), 200) << cleared.responseBody();
  EXPECT_FALSE(parsed(cleared).as_object().contains("categories"));
  EXPECT_FALSE(parsed(cleared).as_object().contains("tags"));
  // The answer alone could be hiding the links; the empty table proves that they were removed.
  EXPECT_EQ(number("SELECT COUNT(*) FROM `product_product_categories`"), 0);

  // Links to a deleted category stay stored but are not shown.
  ASSERT_EQ(
      asAdmin(
          "PUT", path,
          fmt::format(R"({{"title":"L","images":"l","slug":"lamp","category_ids":[{},{}]}})", a, b))
          .status(),
      200);
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/shop/categories/" + id(a)).status(), 200);
  EXPECT_EQ(linked(parsed(call("GET", path)), "categories"), std::set<std::uint64_t>{b});
  // Both link rows, for a and b, are still stored, although the product shows b alone.
  EXPECT_EQ(number("SELECT COUNT(*) FROM `product_product_categories`"), 2);
}

TEST_F(Products, ConflictsMissingRowsAndRefusals) {
  std::uint64_t kitchen = category("kitchen");
  std::uint64_t kettle = product("kettle");
  std::uint64_t gone = product("gone");
  // The deleted product keeps its row, which is why its slug is still taken below.
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/shop/products/" + id(gone)).responseBody(),
            message("product deleted"));

  // The slug of a live or a deleted product: 409, and no links written.
  for (const char* slug : {"kettle", "gone"}) {
    // The body also asks for a category link, so that the count after the loop would reveal a link
    // written for a refused product.
    web::Context twin =
        asAdmin("POST", "/api/v1/shop/products",
                fmt::format(R"({{"title":"T","images":"i","slug":"{}","category_ids":[{}]}})", slug,
                            kitchen));
    EXPECT_EQ(twin.status(), 409) << slug;
    EXPECT_EQ(twin.responseBody(), error("failed to create product"));
  }
  EXPECT_EQ(number("SELECT COUNT(*) FROM `product_product_categories`"), 0);
  // An update meets the same rule: even the slug of a deleted product cannot be taken over.
  web::Context taken = asAdmin("PUT", "/api/v1/shop/products/" + id(kettle),
                               R"({"title":"T","images":"i","slug":"gone"})");
  EXPECT_EQ(taken.status(), 409);
  EXPECT_EQ(taken.responseBody(), error("failed to update product"));

  const std::string body = R"({"title":"T","images":"i","slug":"s"})";
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit id can hold, and must be
  // refused rather than wrap to 0. The "{}" row expects the three missing fields to be reported
  // together; "\\n" in the source is the two characters \n in the JSON, an escaped line break. The
  // format in the 'max' row has 11 letters.
  const struct {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"GET", "/api/v1/shop/products/" + id(gone), "", 404, error("product not found")},
      {"PUT", "/api/v1/shop/products/" + id(gone), body, 404, error("product not found")},
      {"DELETE", "/api/v1/shop/products/" + id(gone), "", 404, error("product not found")},
      {"GET", "/api/v1/shop/products/987654", "", 404, error("product not found")},
      {"GET", "/api/v1/shop/products/0", "", 400, error("invalid id")},
      {"PUT", "/api/v1/shop/products/1x", "not json", 400, error("invalid id")},
      {"DELETE", "/api/v1/shop/products/18446744073709551616", "", 400, error("invalid id")},
      {"POST", "/api/v1/shop/products", "{}", 400,
       error("Key: 'UpsertProductRequest.Title' Error:Field validation for 'Title' failed on the "
             "'required' tag\\nKey: 'UpsertProductRequest.Images' Error:Field validation for "
             "'Images' failed on the 'required' tag\\nKey: 'UpsertProductRequest.Slug' "
             "Error:Field validation for 'Slug' failed on the 'required' tag")},
      {"POST", "/api/v1/shop/products",
       R"({"title":"T","images":"i","slug":"s","format":"abcdefghijk"})", 400,
       error("Key: 'UpsertProductRequest.Format' Error:Field validation for 'Format' failed on "
             "the 'max' tag")},
      {"POST", "/api/v1/shop/products", R"({"title":"T","images":"i","slug":"s","price":"1"})", 400,
       ""},
  };
  for (const auto& c : cases) {
    web::Context reply = asAdmin(c.method, c.target, c.body);
    EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.target;
    // An empty answer in the table means that the body is not compared. The row with the price
    // sent as a string uses this and checks the status alone.
    if (!c.answer.empty()) {
      EXPECT_EQ(reply.responseBody(), c.answer) << c.target;
    }
  }

  // Reads need nobody.
  EXPECT_EQ(call("GET", "/api/v1/shop/products/" + id(kettle)).status(), 200);
}

TEST_F(Products, AFailedLinkAnswers500AndTheProductStays) {
  // The tag list in the request is empty, yet the request fails: an empty list still touches the
  // link table, as it has to remove links, whereas a missing list would leave them alone.
  sql("RENAME TABLE `product_product_tags` TO `product_product_tags_away`", {});
  web::Context reply = asAdmin("POST", "/api/v1/shop/products",
                               R"({"title":"T","images":"i","slug":"stays","tag_ids":[]})");
  // The table gets its name back before the checks.
  sql("RENAME TABLE `product_product_tags_away` TO `product_product_tags`", {});
  EXPECT_EQ(reply.status(), 500);
  EXPECT_EQ(reply.responseBody(), error("failed to assign product relations"));
  // The product row is written before its links and is not undone when they fail, so a client that
  // gets this 500 and retries with the same slug will meet a conflict.
  EXPECT_EQ(number("SELECT COUNT(*) FROM `products` WHERE `slug` = 'stays'"), 1);
}

TEST_F(Products, TheListCarriesEachProductsOwnLinksNewestFirst) {
  // Many products written directly, every third one in a category and every fifth tagged.
  constexpr int kProducts = 5000;
  std::uint64_t odd = category("odd");
  std::uint64_t gone = category("gone");
  std::uint64_t sale = tag("sale");
  // `seq_1_to_5000` is a MariaDB sequence table that yields the numbers 1 to 5000 in a column
  // `seq`, so ids are known in advance. Its 5000 must agree with kProducts. The price is the id
  // divided by 100.
  sql("INSERT INTO `products` (`id`, `title`, `images`, `price`, `slug`, `format`, `created_at`, "
      "`updated_at`) SELECT `seq`, CONCAT('P', `seq`), 'i.avif', `seq` / 100, CONCAT('p-', `seq`), "
      "'avif', NOW(3), NOW(3) FROM `seq_1_to_5000`",
      {});
  sql("INSERT INTO `product_product_categories` SELECT `seq`, ? FROM `seq_1_to_5000` WHERE "
      "`seq` % 3 = 0",
      {odd});
  // Each product is also linked to a category that is deleted below, so the list has to filter
  // these links out of every entry.
  sql("INSERT INTO `product_product_categories` SELECT `seq`, ? FROM `seq_1_to_5000`", {gone});
  sql("INSERT INTO `product_product_tags` SELECT `seq`, ? FROM `seq_1_to_5000` WHERE `seq` % 5 = 0",
      {sale});
  // One product near the top is marked deleted, which leaves 4999 entries and a gap right after
  // the first.
  sql("UPDATE `products` SET `deleted_at` = NOW(3) WHERE `id` = 4999", {});
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/shop/categories/" + id(gone)).status(), 200);

  web::Context reply = call("GET", "/api/v1/shop/products");
  ASSERT_EQ(reply.status(), 200);
  const auto list = parsed(reply).as_array();
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kProducts - 1));
  // Starts one above the highest id so that the first entry, 5000, passes. The strict comparison
  // then catches both wrong order and repeated products.
  std::uint64_t previous = kProducts + 1;
  for (const auto& product : list) {
    std::uint64_t productID = product.at("ID").to_number<std::uint64_t>();
    ASSERT_LT(productID, previous);
    ASSERT_NE(productID, 4999u);
    previous = productID;
    // Product 15 must show both the category and the tag, product 9 the category alone and product
    // 4 neither. A link attached to the wrong product fails here with its id.
    EXPECT_EQ(linked(product, "categories"),
              productID % 3 == 0 ? std::set<std::uint64_t>{odd} : std::set<std::uint64_t>{})
        << productID;
    EXPECT_EQ(linked(product, "tags"),
              productID % 5 == 0 ? std::set<std::uint64_t>{sale} : std::set<std::uint64_t>{})
        << productID;
  }
  // Product 5000 costs 5000 / 100 = 50. to_number also accepts a price written without a fraction,
  // where as_double would throw.
  EXPECT_EQ(list.at(0).at("price").to_number<double>(), 50);

  // The list starts 5000, 4998, 4997, so from the second entry on an id stands at index 4999 - id.
  // Product 3 is at 4996, and its single read must equal its list entry.
  EXPECT_EQ(parsed(call("GET", "/api/v1/shop/products/3")), list.at(kProducts - 1 - 3));
}

}  // namespace
}  // namespace velbrook::routes
