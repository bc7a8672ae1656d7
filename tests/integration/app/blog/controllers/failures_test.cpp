/*
 * Checks what the blog routes answer when a table they need is gone, and what is left in the
 * database afterwards. Missing takes a table away for the length of a block, expectAnswers sends a
 * list of calls meanwhile, and reads after the block see the table back with its rows. Rows a test
 * needs therefore have to be created before the block starts, and checks on stored data belong
 * after it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "integration/app/blog/controllers/blog_fixture.hpp"

// Database failures, made by renaming a table away so that every statement on it fails: the
// blog answers each with its own fixed text, never the database's.

namespace velbrook::routes {
namespace {

using Ids = std::vector<std::uint64_t>;

// One request and the exact answer expected for it; an empty body stands for a request that sends
// none.
struct Call {
  std::string method;
  std::string target;
  std::string body;
  int status;
  std::string answer;
};

class BlogFailures : public BlogTest {
 protected:
  // `table` is absent while this lives.
  class Missing {
   public:
    // A rename, unlike a drop, keeps the rows, so they can be inspected once the table is back.
    explicit Missing(std::string table) : table_(std::move(table)) {
      sql("RENAME TABLE `" + table_ + "` TO `" + table_ + "_away`", {});
    }
    // Runs at the end of the block, also when a failed assertion or an exception leaves it early.
    // Without it the table would stay away, and the clearing in BlogTest's constructor would fail
    // for later tests.
    ~Missing() { sql("RENAME TABLE `" + table_ + "_away` TO `" + table_ + "`", {}); }
    // A copy would rename the table back a second time on its destruction, so copying is ruled
    // out.
    Missing(const Missing&) = delete;
    Missing& operator=(const Missing&) = delete;

   private:
    std::string table_;
  };

  void expectAnswers(const std::vector<Call>& cases) const {
    for (const Call& c : cases) {
      web::Context reply = asAdmin(c.method, c.target, c.body);
      EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.target;
      EXPECT_EQ(reply.responseBody(), c.answer) << c.method << " " << c.target;
    }
  }
};

// Lists and single reads admit the failure with 500; creates and updates turn it into 409, and
// deletes into 404, as if the row did not exist.
TEST_F(BlogFailures, LookupsBeforeAnUpdateEndAsConflictsAndDeletesAsNotFound) {
  // The BlogTest:: prefix is needed: the variable being declared already hides the member function
  // of the same name in its own initializer.
  const std::string category = "/api/v1/blog/categories/" + idText(BlogTest::category("c"));
  const std::string tag = "/api/v1/blog/tags/" + idText(BlogTest::tag("t"));
  const std::string post = "/api/v1/blog/posts/" + idText(BlogTest::post("p"));
  {
    Missing table("categories");
    expectAnswers({
        {"GET", "/api/v1/blog/categories", "", 500, error("failed to fetch categories")},
        {"POST", "/api/v1/blog/categories", R"({"title":"T","slug":"s"})", 409,
         error("failed to create category")},
        {"PUT", category, R"({"title":"T","slug":"s"})", 409, error("failed to update category")},
        {"DELETE", category, "", 404, error("category not found")},
    });
  }
  {
    Missing table("tags");
    expectAnswers({
        {"GET", "/api/v1/blog/tags", "", 500, error("failed to fetch tags")},
        {"POST", "/api/v1/blog/tags", R"({"name":"n"})", 409, error("failed to create tag")},
        {"PUT", tag, R"({"name":"n"})", 409, error("failed to update tag")},
        {"DELETE", tag, "", 404, error("tag not found")},
    });
  }
  {
    Missing table("posts");
    expectAnswers({
        {"GET", "/api/v1/blog/posts", "", 500, error("failed to fetch posts")},
        {"GET", post, "", 500, error("failed to fetch post")},
        {"POST", "/api/v1/blog/posts", postBody("new"), 409, error("failed to create post")},
        {"PUT", post, postBody("new"), 409, error("failed to update post")},
        {"DELETE", post, "", 404, error("post not found")},
    });
  }
  // Nothing was written meanwhile.
  EXPECT_EQ(parsed(call("GET", "/api/v1/blog/categories")).as_array().size(), 1u);
  // The slug is still "p", so neither the refused PUT nor the refused DELETE touched the post.
  EXPECT_EQ(parsed(call("GET", post)).at("slug").as_string(), "p");
}

// A post and its links are not written as one unit: when linking fails, the post row and earlier
// links stay, despite the 500.
TEST_F(BlogFailures, ALinkFailureKeepsThePostAndWhatWasLinkedBeforeIt) {
  const std::uint64_t news = category("news");
  const std::uint64_t old = tag("old");
  const std::uint64_t fresh = tag("fresh");
  const std::uint64_t id = post("p", fmt::format(R"(,"tag_ids":[{}])", old));
  // Both requests name a category and a new tag, so one kind of link can succeed and the other
  // fail.
  const std::string links = fmt::format(R"(,"category_ids":[{}],"tag_ids":[{}])", news, fresh);
  {
    Missing table("post_tags");
    expectAnswers({
        {"PUT", "/api/v1/blog/posts/" + idText(id), postBody("renamed", links), 500,
         error("failed to assign relations")},
        {"POST", "/api/v1/blog/posts", postBody("created", links), 500,
         error("failed to assign relations")},
    });
  }
  const auto posts = parsed(call("GET", "/api/v1/blog/posts")).as_array();
  // Two posts, because the create that answered 500 still left its row.
  ASSERT_EQ(posts.size(), 2u);
  // The category links went in before the tag links failed; the old tag link is untouched.
  EXPECT_EQ(posts.at(0).at("slug").as_string(), "created");
  EXPECT_EQ(idsUnder(posts.at(0), "categories"), Ids{news});
  EXPECT_EQ(idsUnder(posts.at(0), "tags"), Ids{});
  EXPECT_EQ(posts.at(1).at("slug").as_string(), "renamed");
  EXPECT_EQ(idsUnder(posts.at(1), "categories"), Ids{news});
  EXPECT_EQ(idsUnder(posts.at(1), "tags"), Ids{old});
}

}  // namespace
}  // namespace velbrook::routes
