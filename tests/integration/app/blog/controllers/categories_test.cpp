/*
 * Exercises the blog's category and tag routes over the API: listing, creating, replacing,
 * deleting and the texts of refusals. Rows are made with the fixture's category() and tag(),
 * changed through asAdmin() and read back through the public lists, so a reply is checked against
 * what was stored. Lists run newest first, and the tests rely on that to find a row by index.
 * Deletes are soft: a deleted row leaves the lists, but its slug stays taken and it can still be
 * named as a parent.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "integration/app/blog/controllers/blog_fixture.hpp"

namespace velbrook::routes {
namespace {

using Ids = std::vector<std::uint64_t>;

class BlogCategories : public BlogTest {};

// Builds the chain a > b > c plus a deleted second child of a, then checks how the tree is
// flattened.
TEST_F(BlogCategories, TheListIsFlatWithEachCategorysLiveChildren) {
  // An empty table answers an empty array, not null.
  EXPECT_EQ(call("GET", "/api/v1/blog/categories").responseBody(), "[]");
  const std::uint64_t a = category("a");
  const std::uint64_t b = category("b", idText(a));
  const std::uint64_t c = category("c", idText(b));
  const std::uint64_t gone = category("gone", idText(a));
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/blog/categories/" + idText(gone)).responseBody(),
            message("category deleted"));

  web::Context list = call("GET", "/api/v1/blog/categories");
  ASSERT_EQ(list.status(), 200);
  const auto all = parsed(list).as_array();
  ASSERT_EQ(all.size(), 3u);
  // Newest first; B is both A's child and a top-level element, and children carry no children.
  EXPECT_EQ(all.at(0).at("ID").to_number<std::uint64_t>(), c);
  EXPECT_EQ(all.at(2).at("ID").to_number<std::uint64_t>(), a);
  // The deleted category also named a as its parent, so its absence here shows that children are
  // filtered as well as the list itself.
  EXPECT_EQ(idsUnder(all.at(2), "children"), Ids{b});
  EXPECT_EQ(idsUnder(all.at(1), "children"), Ids{c});
  // A category with no live children lacks the key altogether instead of carrying an empty array.
  EXPECT_FALSE(all.at(0).as_object().contains("children"));
  // A root leaves out parent_id in the same way.
  EXPECT_FALSE(all.at(2).as_object().contains("parent_id"));
  const auto& childOfA = all.at(2).at("children").at(0).as_object();
  EXPECT_EQ(childOfA.at("parent_id").to_number<std::uint64_t>(), a);
  // b does have a child, c, but nesting stops after one level; c is found under b's own top-level
  // element.
  EXPECT_FALSE(childOfA.contains("children"));
  // Both the key set and its order are compared. DeletedAt is present on a live row, while
  // description is missing because category() sends none.
  EXPECT_EQ(keysOf(all.at(1).as_object()),
            (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt", "title", "slug",
                                      "parent_id", "children"}));

  // A deleted parent leaves its child in place as a top-level element that still names it.
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/blog/categories/" + idText(a)).status(), 200);
  const auto rest = parsed(call("GET", "/api/v1/blog/categories")).as_array();
  // What remains is c at index 0 and b at index 1, and b still carries a's id.
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest.at(1).at("parent_id").to_number<std::uint64_t>(), a);
}

// A PUT is a full replacement: a member left out of the body is cleared, not kept.
TEST_F(BlogCategories, AnUpdateReplacesEveryColumnAndAnswersWithoutChildren) {
  const std::uint64_t root = category("root");
  // "Title" shows that member names match whatever their case, and "unknown" that extra members
  // are ignored.
  web::Context created =
      asAdmin("POST", "/api/v1/blog/categories",
              fmt::format(R"({{"Title":"News","slug":"news","description":"All of it",)"
                          R"("parent_id":{},"unknown":1}})",
                          root));
  ASSERT_EQ(created.status(), 201) << created.responseBody();
  const auto news = parsed(created).as_object();
  EXPECT_EQ(news.at("title").as_string(), "News");
  EXPECT_EQ(news.at("description").as_string(), "All of it");
  EXPECT_EQ(news.at("parent_id").to_number<std::uint64_t>(), root);
  const std::string path = "/api/v1/blog/categories/" + idText(news.at("ID").as_int64());
  // Gives the category a child, so that the missing children key in the PUT answer means they are
  // left out, not that there are none.
  category("under-news", idText(news.at("ID").as_int64()));

  // Neither description nor parent_id is sent, so both have to disappear.
  web::Context updated = asAdmin("PUT", path, R"({"title":"Latest","slug":"latest"})");
  ASSERT_EQ(updated.status(), 200) << updated.responseBody();
  const auto after = parsed(updated).as_object();
  EXPECT_EQ(after.at("ID"), news.at("ID"));
  EXPECT_EQ(after.at("slug").as_string(), "latest");
  EXPECT_FALSE(after.contains("description"));
  EXPECT_FALSE(after.contains("parent_id"));
  EXPECT_FALSE(after.contains("children"));

  // The stored row agrees: a root now, description cleared.
  const auto list = parsed(call("GET", "/api/v1/blog/categories")).as_array();
  // Newest first puts under-news at 0, news at 1 and root at 2.
  const auto& stored = list.at(1).as_object();
  ASSERT_EQ(stored.at("ID"), news.at("ID"));
  EXPECT_FALSE(stored.contains("parent_id"));
  EXPECT_FALSE(stored.contains("description"));
  // News no longer points at root, so root has lost its only child; idsUnder gives an empty list
  // for the absent key.
  EXPECT_EQ(idsUnder(list.at(2), "children"), Ids{});
}

// A clash is found by the database and comes back as 409 with one fixed text, which does not tell
// a taken slug from an unknown parent.
TEST_F(BlogCategories, SlugClashesAndUnknownParentsAreConflicts) {
  const std::uint64_t kept = category("kept");
  const std::uint64_t gone = category("gone");
  const std::uint64_t other = category("other");
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/blog/categories/" + idText(gone)).status(), 200);
  const std::string otherPath = "/api/v1/blog/categories/" + idText(other);

  // The slug "gone" belongs to a deleted row and still clashes, because the row keeps its slug.
  // The last row sends other's own slug, so only the unknown parent can refuse it.
  const struct {
    std::string method;
    std::string target;
    std::string body;
    std::string answer;
  } cases[] = {
      {"POST", "/api/v1/blog/categories", R"({"title":"T","slug":"kept"})",
       error("failed to create category")},
      {"POST", "/api/v1/blog/categories", R"({"title":"T","slug":"gone"})",
       error("failed to create category")},
      {"POST", "/api/v1/blog/categories", R"({"title":"T","slug":"new","parent_id":999999})",
       error("failed to create category")},
      {"PUT", otherPath, R"({"title":"T","slug":"kept"})", error("failed to update category")},
      {"PUT", otherPath, R"({"title":"T","slug":"other","parent_id":999999})",
       error("failed to update category")},
  };
  for (const auto& c : cases) {
    web::Context reply = asAdmin(c.method, c.target, c.body);
    EXPECT_EQ(reply.status(), 409) << c.body;
    EXPECT_EQ(reply.responseBody(), c.answer) << c.body;
  }
  const auto list = parsed(call("GET", "/api/v1/blog/categories")).as_array();
  // Two rows, as before the loop: no refused create left anything behind.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(0).at("slug").as_string(), "other");
  // The refused update did not store its parent either; other is still a root.
  EXPECT_FALSE(list.at(0).as_object().contains("parent_id"));
  EXPECT_EQ(list.at(1).at("ID").to_number<std::uint64_t>(), kept);

  // A soft-deleted parent still exists for the key, and a category may be its own parent.
  EXPECT_EQ(asAdmin("POST", "/api/v1/blog/categories",
                    fmt::format(R"({{"title":"T","slug":"orphan","parent_id":{}}})", gone))
                .status(),
            201);
  web::Context own = asAdmin(
      "PUT", otherPath, fmt::format(R"({{"title":"T","slug":"other","parent_id":{}}})", other));
  EXPECT_EQ(own.status(), 200) << own.responseBody();
}

// Tag names, unlike category slugs, need not be unique.
TEST_F(BlogCategories, TagsWithEqualNamesAndTheirUpdates) {
  const std::uint64_t first = tag("same");
  const std::uint64_t second = tag("same");
  EXPECT_NE(first, second);
  const auto list = parsed(call("GET", "/api/v1/blog/tags")).as_array();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(0).at("ID").to_number<std::uint64_t>(), second);
  EXPECT_EQ(keysOf(list.at(0).as_object()),
            (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt", "name"}));

  const std::string path = "/api/v1/blog/tags/" + idText(first);
  web::Context renamed = asAdmin("PUT", path, R"({"name":"other"})");
  ASSERT_EQ(renamed.status(), 200) << renamed.responseBody();
  EXPECT_EQ(parsed(renamed).at("name").as_string(), "other");
  // A rename keeps the tag's place: first was created earlier, so it stays at index 1. Comparing
  // whole objects also ties the PUT answer to the stored timestamps.
  EXPECT_EQ(parsed(call("GET", "/api/v1/blog/tags")).as_array().at(1), parsed(renamed));
  EXPECT_EQ(asAdmin("DELETE", path).responseBody(), message("tag deleted"));
  EXPECT_EQ(parsed(call("GET", "/api/v1/blog/tags")).as_array().size(), 1u);
}

// Walks the refusals in the order a request meets them: the id, then the body, then the lookup of
// the row.
TEST_F(BlogCategories, RefusalsAndNotFoundTexts) {
  const std::uint64_t gone = category("gone");
  const std::uint64_t goneTag = tag("gone");
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/blog/categories/" + idText(gone)).status(), 200);
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/blog/tags/" + idText(goneTag)).status(), 200);
  // Passes validation, so the rows that use it can fail only at the lookup.
  const std::string valid = R"({"title":"T","slug":"s"})";

  // The first row sends both a bad id and a body that is not JSON, and the id wins. Two missing
  // fields are reported in one answer, joined by an escaped newline. A name of 255 characters
  // already fails the 'max' rule. Deleted and never created ids give the same 404.
  const struct {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"PUT", "/api/v1/blog/categories/0", "not json", 400, error("invalid id")},
      {"DELETE", "/api/v1/blog/categories/x1", "", 400, error("invalid id")},
      {"PUT", "/api/v1/blog/tags/-3", "{}", 400, error("invalid id")},
      {"POST", "/api/v1/blog/categories", "{}", 400,
       error("Key: 'UpsertCategoryRequest.Title' Error:Field validation for 'Title' failed on "
             "the 'required' tag\\nKey: 'UpsertCategoryRequest.Slug' Error:Field validation for "
             "'Slug' failed on the 'required' tag")},
      {"POST", "/api/v1/blog/categories", R"({"title":"T","slug":"s","parent_id":-1})", 400, ""},
      {"POST", "/api/v1/blog/tags", "", 400, error("EOF")},
      {"POST", "/api/v1/blog/tags", R"({"name":")" + std::string(255, 'n') + "\"}", 400,
       error("Key: 'UpsertTagRequest.Name' Error:Field validation for 'Name' failed on the "
             "'max' tag")},
      {"PUT", "/api/v1/blog/categories/999999", valid, 404, error("category not found")},
      {"PUT", "/api/v1/blog/categories/" + idText(gone), valid, 404, error("category not found")},
      {"DELETE", "/api/v1/blog/categories/" + idText(gone), "", 404, error("category not found")},
      {"PUT", "/api/v1/blog/tags/" + idText(goneTag), R"({"name":"n"})", 404,
       error("tag not found")},
      {"DELETE", "/api/v1/blog/tags/999999", "", 404, error("tag not found")},
  };
  for (const auto& c : cases) {
    web::Context reply = asAdmin(c.method, c.target, c.body);
    EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.target << " " << c.body;
    // An empty answer in the table means that only the status is checked for that row.
    if (!c.answer.empty()) {
      EXPECT_EQ(reply.responseBody(), c.answer) << c.method << " " << c.target;
    }
  }
  // Both lists are empty: the deleted rows stay hidden, and none of the refused requests created
  // one.
  EXPECT_EQ(call("GET", "/api/v1/blog/categories").responseBody(), "[]");
  EXPECT_EQ(call("GET", "/api/v1/blog/tags").responseBody(), "[]");
}

}  // namespace
}  // namespace velbrook::routes
