/*
 * Exercises the post routes, above all how a post's category and tag links are created, replaced
 * and hidden. Most checks go through the API, comparing a write's answer with what GET and the
 * list return. linkRows() looks past the API at the link tables themselves, since links to deleted
 * rows exist there without showing in an answer. The last test counts database statements, to keep
 * list reads from costing more as posts are added.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "integration/app/blog/controllers/blog_fixture.hpp"

namespace velbrook::routes {
namespace {

using Ids = std::vector<std::uint64_t>;

class BlogPosts : public BlogTest {
 protected:
  static std::string path(std::uint64_t id) { return "/api/v1/blog/posts/" + idText(id); }

  // The post as GET answers it.
  boost::json::value read(std::uint64_t id) const {
    // The status is expected, not asserted, because a fatal assertion cannot be used in a function
    // that returns a value; a failed read gives a null JSON value instead.
    web::Context reply = call("GET", path(id));
    EXPECT_EQ(reply.status(), 200) << reply.responseBody();
    return reply.status() == 200 ? parsed(reply) : boost::json::value();
  }

  // The link rows of a kind, soft-deleted ends included.
  static std::int64_t linkRows(std::string_view table) {
    // Counts the link table alone, without joining the categories or tags, so links whose other
    // end is deleted are counted too.
    auto rows = db().query("SELECT COUNT(*) FROM `" + std::string(table) + "`");
    EXPECT_TRUE(rows) << rows.error().message;
    // -1 can never equal a real count, so a failed query also fails the caller's comparison.
    return rows ? db::asSigned(rows->front().at(0)) : -1;
  }
};

// Ids that cannot be linked are dropped silently; they do not refuse the post.
TEST_F(BlogPosts, CreateLinksTheLiveCategoriesAndTagsNamed) {
  const std::uint64_t news = category("news");
  const std::uint64_t gone = category("gone");
  const std::uint64_t red = tag("red");
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/blog/categories/" + idText(gone)).status(), 200);

  // Four category ids go in: news, an unknown one, news again and a deleted one. Only a single
  // link to news comes out.
  web::Context created = asAdmin(
      "POST", "/api/v1/blog/posts",
      postBody("first", fmt::format(R"(,"width":640,"quality":-1,"content":"Body",)"
                                    R"("category_ids":[{0},999999,{0},{1}],"tag_ids":[{2}])",
                                    news, gone, red)));
  ASSERT_EQ(created.status(), 201) << created.responseBody();
  const auto post = parsed(created);
  EXPECT_EQ(idsUnder(post, "categories"), Ids{news});
  EXPECT_EQ(idsUnder(post, "tags"), Ids{red});
  // Height is in the answer although it was not sent, so numeric columns are present even when
  // left out of the request.
  EXPECT_EQ(
      keysOf(post.as_object()),
      (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt", "title", "images",
                                "images_mid", "images_min", "width", "height", "quality", "format",
                                "content", "slug", "categories", "tags"}));
  // No format given: stored and answered empty, with no default put in its place.
  EXPECT_EQ(post.at("format").as_string(), "");
  EXPECT_EQ(post.at("width").as_int64(), 640);
  EXPECT_EQ(post.at("quality").as_int64(), -1);
  EXPECT_EQ(post.at("categories").at(0).at("slug").as_string(), "news");
  // The whole object is compared, so the create answer has to be what a later GET gives,
  // timestamps and relations included.
  EXPECT_EQ(read(post.at("ID").to_number<std::uint64_t>()), post);
  // Counted in the table because the API would hide a link to the deleted category; one row proves
  // that it was never written.
  EXPECT_EQ(linkRows("post_categories"), 1);

  // Without lists the post has no relation keys at all.
  web::Context bare =
      asAdmin("POST", "/api/v1/blog/posts", postBody("bare", R"(,"format":"webp")"));
  ASSERT_EQ(bare.status(), 201) << bare.responseBody();
  EXPECT_FALSE(parsed(bare).as_object().contains("categories"));
  EXPECT_FALSE(parsed(bare).as_object().contains("tags"));
  EXPECT_EQ(parsed(bare).at("format").as_string(), "webp");

  const auto list = parsed(call("GET", "/api/v1/blog/posts")).as_array();
  ASSERT_EQ(list.size(), 2u);
  // The list carries the same full objects as the create answers, newest first.
  EXPECT_EQ(list.at(0), parsed(bare));
  EXPECT_EQ(list.at(1), post);
}

// Columns and links follow different rules on a PUT: a column left out is reset, a link list left
// out is kept.
TEST_F(BlogPosts, UpdatesReplaceColumnsAndOnlyTheLinkListsGiven) {
  const std::uint64_t a = category("a");
  const std::uint64_t b = category("b");
  const std::uint64_t red = tag("red");
  const std::uint64_t blue = tag("blue");
  // Starts with two categories, one tag and three optional columns filled, so that both a reset
  // and a kept link are visible.
  const std::uint64_t id = post("p", fmt::format(R"(,"content":"Body","format":"avif","width":9,)"
                                                 R"("category_ids":[{},{}],"tag_ids":[{}])",
                                                 a, b, red));

  // No lists: the columns are replaced in full, the links stay.
  web::Context updated = asAdmin("PUT", path(id), postBody("p2"));
  ASSERT_EQ(updated.status(), 200) << updated.responseBody();
  auto after = parsed(updated);
  EXPECT_EQ(after.at("slug").as_string(), "p2");
  // Left out of the PUT, format falls back to the empty string and width from 9 to 0, while
  // content loses its key.
  EXPECT_EQ(after.at("format").as_string(), "");
  EXPECT_EQ(after.at("width").as_int64(), 0);
  EXPECT_FALSE(after.as_object().contains("content"));
  // The extra parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the comma inside the braces.
  EXPECT_EQ(idsUnder(after, "categories"), (Ids{a, b}));
  EXPECT_EQ(idsUnder(after, "tags"), Ids{red});

  // null counts as absent; [] removes that kind only.
  updated = asAdmin("PUT", path(id), postBody("p2", R"(,"category_ids":[],"tag_ids":null)"));
  ASSERT_EQ(updated.status(), 200) << updated.responseBody();
  after = parsed(updated);
  // With no link left the key is absent, not an empty array.
  EXPECT_FALSE(after.as_object().contains("categories"));
  EXPECT_EQ(idsUnder(after, "tags"), Ids{red});

  // A list replaces the links of its kind: the one kept, the one added, the one dropped.
  updated = asAdmin(
      "PUT", path(id),
      postBody("p2", fmt::format(R"(,"category_ids":[{}],"tag_ids":[{},{}])", b, blue, blue)));
  ASSERT_EQ(updated.status(), 200) << updated.responseBody();
  EXPECT_EQ(idsUnder(parsed(updated), "categories"), Ids{b});
  // Blue was sent twice and is linked once; red was not in the list and is gone.
  EXPECT_EQ(idsUnder(parsed(updated), "tags"), Ids{blue});
  // A list of unknown ids is still a list: it clears the tags and links nothing, while the
  // categories, not sent, stay.
  updated = asAdmin("PUT", path(id), postBody("p2", R"(,"tag_ids":[999999])"));
  EXPECT_EQ(idsUnder(parsed(updated), "categories"), Ids{b});
  EXPECT_EQ(idsUnder(parsed(updated), "tags"), Ids{});
  // Ties the last PUT answer to the stored state.
  EXPECT_EQ(read(id), parsed(updated));
}

// Deleting a category or tag does not remove its link rows; reads filter them out instead.
TEST_F(BlogPosts, DeletedCategoriesAndTagsAreHiddenButKeepTheirLinks) {
  const std::uint64_t kept = category("kept");
  const std::uint64_t gone = category("gone");
  const std::uint64_t goneTag = tag("gone");
  const std::uint64_t id =
      post("p", fmt::format(R"(,"category_ids":[{},{}],"tag_ids":[{}])", kept, gone, goneTag));
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/blog/categories/" + idText(gone)).status(), 200);
  ASSERT_EQ(asAdmin("DELETE", "/api/v1/blog/tags/" + idText(goneTag)).status(), 200);

  const auto post = read(id);
  EXPECT_EQ(idsUnder(post, "categories"), Ids{kept});
  // The only tag is deleted, so the key disappears as if the post had never been tagged.
  EXPECT_FALSE(post.as_object().contains("tags"));
  // The list has to apply the same filter as the single read.
  EXPECT_EQ(parsed(call("GET", "/api/v1/blog/posts")).as_array().at(0), post);
  // Both category links are still stored, though the answer above shows one.
  EXPECT_EQ(linkRows("post_categories"), 2);
  EXPECT_EQ(linkRows("post_tags"), 1);
}

TEST_F(BlogPosts, RefusalsConflictsAndNotFoundTexts) {
  const std::uint64_t news = category("news");
  const std::uint64_t live = post("live");
  const std::uint64_t gone = post("gone");
  ASSERT_EQ(asAdmin("DELETE", path(gone)).responseBody(), message("post deleted"));
  // Sent along with the conflicting writes, so that a link written before the refusal would show
  // up in the count at the end.
  const std::string links = fmt::format(R"(,"category_ids":[{}])", news);

  // The format of 11 characters breaks the 'max' rule, and a bad id wins over a body that is not
  // JSON. A deleted post keeps its slug, so "gone" clashes on create and on update alike. Rows
  // with an empty answer have only their status checked.
  const struct {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"POST", "/api/v1/blog/posts",
       R"({"title":"T","images":"l","images_min":"s","slug":"no-mid"})", 400,
       error("Key: 'UpsertPostRequest.ImagesMid' Error:Field validation for 'ImagesMid' failed "
             "on the 'required' tag")},
      {"POST", "/api/v1/blog/posts", postBody("f", R"(,"format":"01234567890")"), 400,
       error("Key: 'UpsertPostRequest.Format' Error:Field validation for 'Format' failed on the "
             "'max' tag")},
      {"POST", "/api/v1/blog/posts", postBody("neg", R"(,"tag_ids":[-1])"), 400, ""},
      {"PUT", "/api/v1/blog/posts/0", "not json", 400, error("invalid id")},
      {"GET", "/api/v1/blog/posts/abc", "", 400, error("invalid id")},
      {"POST", "/api/v1/blog/posts", postBody("live", links), 409, error("failed to create post")},
      {"POST", "/api/v1/blog/posts", postBody("gone", links), 409, error("failed to create post")},
      {"PUT", path(live), postBody("gone", links), 409, error("failed to update post")},
      {"GET", path(gone), "", 404, error("post not found")},
      {"GET", path(999999), "", 404, error("post not found")},
      {"PUT", path(gone), postBody("x"), 404, error("post not found")},
      {"DELETE", path(gone), "", 404, error("post not found")},
      {"DELETE", path(999999), "", 404, error("post not found")},
  };
  for (const auto& c : cases) {
    web::Context reply = asAdmin(c.method, c.target, c.body);
    EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.target << " " << c.body;
    if (!c.answer.empty()) {
      EXPECT_EQ(reply.responseBody(), c.answer) << c.method << " " << c.target;
    }
  }
  // Neither the refused creates nor the refused update wrote a link.
  EXPECT_EQ(linkRows("post_categories"), 0);
  const auto list = parsed(call("GET", "/api/v1/blog/posts")).as_array();
  // Only the live post is listed, and its slug below shows that the refused update to "gone"
  // changed nothing.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.at(0).at("slug").as_string(), "live");
}

// Relations are loaded for the whole list at once: the statements of a read do not grow with
// the number of posts.
TEST_F(BlogPosts, ReadsRunAFixedNumberOfStatementsWhateverTheNumberOfPosts) {
  const std::uint64_t a = category("a");
  const std::uint64_t b = category("b", idText(a));
  const std::uint64_t red = tag("red");
  const std::string links = fmt::format(R"(,"category_ids":[{},{}],"tag_ids":[{}])", a, b, red);
  // Takes the difference of the connection's running counter around one request, so statements
  // from the setup do not count.
  const auto statementsOf = [this](const std::string& target) {
    const std::uint64_t before = db().statementCount();
    web::Context reply = call("GET", target);
    EXPECT_EQ(reply.status(), 200) << target;
    return db().statementCount() - before;
  };

  const std::uint64_t first = post("p0", links);
  // These two baselines have to be taken now, with one post and two categories, before the loops
  // below add more.
  const std::uint64_t onePost = statementsOf("/api/v1/blog/posts");
  const std::uint64_t twoCategories = statementsOf("/api/v1/blog/categories");
  // Adds p1 to p9; the odd ones get links, so the ten posts mix linked and bare ones.
  for (int i = 1; i <= 9; ++i)
    post("p" + std::to_string(i), i % 2 ? links : "");
  // Brings the categories to eleven, spread over both parents, so that several children have to be
  // loaded for each.
  for (int i = 0; i < 9; ++i)
    category("more" + std::to_string(i), idText(i % 2 ? a : b));

  const auto posts = parsed(call("GET", "/api/v1/blog/posts")).as_array();
  ASSERT_EQ(posts.size(), 10u);
  // Index 0 is p9, which is odd and so has links; index 9 is p0, the oldest. This shows that
  // relations loaded in bulk end up on the right posts.
  EXPECT_EQ(idsUnder(posts.at(0), "categories"), (Ids{a, b}));
  EXPECT_EQ(idsUnder(posts.at(9), "tags"), Ids{red});
  // The list, then one statement for each relation.
  EXPECT_EQ(onePost, 3u);
  // The same three statements for ten posts as for one; loading relations post by post would make
  // this grow.
  EXPECT_EQ(statementsOf("/api/v1/blog/posts"), onePost);
  // One statement for the list and one for the children, and the same again below with eleven
  // categories.
  EXPECT_EQ(twoCategories, 2u);
  EXPECT_EQ(statementsOf("/api/v1/blog/categories"), twoCategories);
  // A single post costs as much as the list: the post itself, its categories and its tags.
  EXPECT_EQ(statementsOf(path(first)), 3u);
}

}  // namespace
}  // namespace velbrook::routes
