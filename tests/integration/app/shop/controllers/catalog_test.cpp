/*
 * Checks how the shop's categories and tags are created, listed, replaced and deleted, and which
 * status and text each refusal gets. Rows are mostly made through the routes themselves, and the
 * returned ids go into later paths and bodies. Direct SQL is used for rows of another table, for
 * stored columns that the answer leaves out, and for renaming tables to force database failures.
 * Deleted rows play a large part, since they vanish from lists but still hold their slug.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/app/shop/controllers/shop_fixture.hpp"

namespace velbrook::routes {
namespace {

class ProductCatalog : public ShopTest {
 protected:
  // `extra` is raw JSON members without a leading comma; the comma is added when there is
  // something to join. category("b", R"("parent_id":1)") sends {"title":"C
  // b","slug":"b","parent_id":1}.
  std::uint64_t category(std::string_view slug, std::string_view extra = {}) const {
    return created("/api/v1/shop/categories",
                   fmt::format(R"({{"title":"C {0}","slug":"{0}"{1}{2}}})", slug,
                               extra.empty() ? "" : ",", extra));
  }
};

TEST_F(ProductCatalog, TheCategoryListIsFlatWithLiveChildren) {
  // With no rows the answer must be an empty array, so this comes before the first category is
  // made.
  EXPECT_EQ(call("GET", "/api/v1/shop/categories").responseBody(), "[]");
  std::uint64_t a = category("a", R"("keywords":"k1, k2","description":"about a")");
  std::uint64_t b = category("b", fmt::format(R"("parent_id":{})", a));
  std::uint64_t c = category("c", fmt::format(R"("parent_id":{})", a));
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/shop/categories/" + id(c)).responseBody(),
            message("category deleted"));

  // Parent and child both stand at the top level, the newer one first: b, then a. The deleted c is
  // missing here and among the children of a.
  const auto list = parsed(call("GET", "/api/v1/shop/categories")).as_array();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(0).at("ID").to_number<std::uint64_t>(), b);
  EXPECT_EQ(list.at(0).at("parent_id").to_number<std::uint64_t>(), a);
  // A category without children has no such key at all, rather than an empty list.
  EXPECT_FALSE(list.at(0).as_object().contains("children"));
  const auto& root = list.at(1).as_object();
  // A root also leaves out parent_id, so these are the keys of a category with the other fields
  // filled in.
  EXPECT_EQ(keysOf(root),
            (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt", "title", "slug",
                                      "description", "keywords", "children"}));
  EXPECT_EQ(root.at("keywords").as_string(), "k1, k2");
  ASSERT_EQ(root.at("children").as_array().size(), 1u);
  // The nested child has the same form as its own entry in the flat list.
  EXPECT_EQ(root.at("children").at(0), list.at(0));

  // Children of a deleted category stay in the list as they are.
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/shop/categories/" + id(a)).status(), 200);
  const auto rest = parsed(call("GET", "/api/v1/shop/categories")).as_array();
  ASSERT_EQ(rest.size(), 1u);
  // The parent_id now names a category that the list no longer contains, so a client building a
  // tree must cope with a parent it cannot find.
  EXPECT_EQ(rest.at(0).at("parent_id").to_number<std::uint64_t>(), a);
}

TEST_F(ProductCatalog, AnUpdateReplacesEveryColumnAndAnswersWithoutChildren) {
  std::uint64_t root = category("root");
  std::uint64_t child = category("child", fmt::format(R"("parent_id":{},"keywords":"k")", root));
  // With this row the updated category does have a child, so the missing children key below shows
  // that the answer leaves children out.
  category("grandchild", fmt::format(R"("parent_id":{})", child));

  // The body names neither parent nor keywords, and both are reset instead of kept.
  web::Context updated =
      asAdmin("PUT", "/api/v1/shop/categories/" + id(child), R"({"title":"Child","slug":"child"})");
  ASSERT_EQ(updated.status(), 200) << updated.responseBody();
  const auto after = parsed(updated).as_object();
  EXPECT_EQ(keysOf(after), (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt",
                                                     "title", "slug"}));
  // The answer omits both fields, so the table has to show how they were cleared: the parent
  // becomes NULL but the keywords become an empty string.
  EXPECT_EQ(number("SELECT COUNT(*) FROM `product_categories` WHERE `id` = ? AND `parent_id` IS "
                   "NULL AND `keywords` = ''",
                   {child}),
            1);
}

TEST_F(ProductCatalog, ConflictsAndMissingRows) {
  // One live and one deleted category: the deleted one is "not found" by id, yet its slug still
  // causes a conflict.
  std::uint64_t kept = category("kept");
  std::uint64_t gone = category("gone");
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/shop/categories/" + id(gone)).status(), 200);
  // A blog category of the same slug lives in another table.
  sql("INSERT INTO `categories` (`title`, `slug`, `created_at`, `updated_at`) VALUES ('B', "
      "'blog-only', NOW(3), NOW(3))",
      {});
  category("blog-only");

  const std::string categories = "/api/v1/shop/categories";
  const std::string categoryPath = categories + "/";
  // An unknown parent is answered with 409 and the same text as a taken slug. The PUT to id 0 with
  // "not json" shows that the id is checked first. In the last row %20 is an encoded space, and
  // the 42 inside " 42x" must not be picked out as an id.
  const struct {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"POST", categories, R"({"title":"T","slug":"kept"})", 409,
       error("failed to create category")},
      {"POST", categories, R"({"title":"T","slug":"gone"})", 409,
       error("failed to create category")},
      {"POST", categories, R"({"title":"T","slug":"orphan","parent_id":987654})", 409,
       error("failed to create category")},
      {"PUT", categoryPath + id(kept), R"({"title":"T","slug":"gone"})", 409,
       error("failed to update category")},
      {"PUT", categoryPath + id(gone), R"({"title":"T","slug":"x"})", 404,
       error("category not found")},
      {"PUT", categoryPath + "987654", R"({"title":"T","slug":"x"})", 404,
       error("category not found")},
      {"DELETE", categoryPath + id(gone), "", 404, error("category not found")},
      {"PUT", categoryPath + "0", "not json", 400, error("invalid id")},
      {"DELETE", categoryPath + "x", "", 400, error("invalid id")},
      {"POST", categories, R"({"title":"T"})", 400,
       error("Key: 'UpsertProductCategoryRequest.Slug' Error:Field validation for 'Slug' failed "
             "on the 'required' tag")},
      {"POST", "/api/v1/shop/tags", "{}", 400,
       error("Key: 'UpsertProductTagRequest.Name' Error:Field validation for 'Name' failed on "
             "the 'required' tag")},
      {"PUT", "/api/v1/shop/tags/987654", R"({"name":"n"})", 404, error("tag not found")},
      {"DELETE", "/api/v1/shop/tags/987654", "", 404, error("tag not found")},
      {"PUT", "/api/v1/shop/tags/%2042x", R"({"name":"n"})", 400, error("invalid id")},
  };
  for (const auto& c : cases) {
    web::Context reply = asAdmin(c.method, c.target, c.body);
    EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(reply.responseBody(), c.answer) << c.method << " " << c.target;
  }
  // A signed-in user without the admin role gets 403, and a caller without a token gets 401. The
  // tag delete is refused for the role although this test makes no tag, so the lookup does not
  // come first.
  EXPECT_EQ(asUser("POST", categories, R"({"title":"T","slug":"u"})").status(), 403);
  EXPECT_EQ(asUser("DELETE", "/api/v1/shop/tags/1").status(), 403);
  EXPECT_EQ(call("PUT", categoryPath + id(kept), R"({"title":"T","slug":"u"})").status(), 401);
}

TEST_F(ProductCatalog, TagsLiveAndDie) {
  // Tag names need not be unique: both creations succeed, and the list shows the newer tag first.
  std::uint64_t first = created("/api/v1/shop/tags", R"({"name":"same"})");
  std::uint64_t second = created("/api/v1/shop/tags", R"({"name":"same"})");
  const auto list = parsed(call("GET", "/api/v1/shop/tags")).as_array();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(0).at("ID").to_number<std::uint64_t>(), second);

  web::Context renamed = asAdmin("PUT", "/api/v1/shop/tags/" + id(first), R"({"name":"new"})");
  ASSERT_EQ(renamed.status(), 200) << renamed.responseBody();
  EXPECT_EQ(parsed(renamed).at("name").as_string(), "new");
  EXPECT_EQ(asAdmin("DELETE", "/api/v1/shop/tags/" + id(first)).responseBody(),
            message("tag deleted"));
  EXPECT_EQ(asAdmin("DELETE", "/api/v1/shop/tags/" + id(first)).responseBody(),
            error("tag not found"));
  // Deleting the first tag leaves the second, so the delete goes by id and not by the name they
  // once shared.
  EXPECT_EQ(parsed(call("GET", "/api/v1/shop/tags")).as_array().size(), 1u);
}

// Failed lookups and deletes other than a missing row answer 500 with the shop's texts.
TEST_F(ProductCatalog, DatabaseFailuresAnswer500) {
  std::uint64_t tag = created("/api/v1/shop/tags", R"({"name":"t"})");
  std::uint64_t category = this->category("c");
  // The rows are made before the tables are renamed, so their ids are valid and the failures below
  // come from the missing tables.
  sql("RENAME TABLE `product_tags` TO `product_tags_away`", {});
  sql("RENAME TABLE `product_categories` TO `product_categories_away`", {});
  // The product list fails as well, although `products` itself keeps its name, because it also
  // reads categories and tags.
  const struct {
    std::string method;
    std::string target;
    std::string body;
    std::string answer;
  } cases[] = {
      {"GET", "/api/v1/shop/tags", "", error("failed to fetch tags")},
      {"PUT", "/api/v1/shop/tags/" + id(tag), R"({"name":"n"})", error("failed to fetch tag")},
      {"DELETE", "/api/v1/shop/tags/" + id(tag), "", error("failed to delete tag")},
      {"GET", "/api/v1/shop/categories", "", error("failed to fetch categories")},
      {"PUT", "/api/v1/shop/categories/" + id(category), R"({"title":"T","slug":"s"})",
       error("failed to fetch category")},
      {"DELETE", "/api/v1/shop/categories/" + id(category), "", error("failed to delete category")},
      {"GET", "/api/v1/shop/products", "", error("failed to fetch products")},
  };
  // Replies are collected first and judged after both tables have their names back. The order must
  // stay the same, since replies[i] is compared with cases[i].
  std::vector<web::Context> replies;
  for (const auto& c : cases)
    replies.push_back(asAdmin(c.method, c.target, c.body));
  sql("RENAME TABLE `product_tags_away` TO `product_tags`", {});
  sql("RENAME TABLE `product_categories_away` TO `product_categories`", {});
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i].status(), 500) << cases[i].method << " " << cases[i].target;
    EXPECT_EQ(replies[i].responseBody(), cases[i].answer);
  }
}

}  // namespace
}  // namespace velbrook::routes
