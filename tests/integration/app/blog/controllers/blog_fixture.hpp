#pragma once

// The blog's handlers with empty blog tables, and shorthands for filling them through the API.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/content_fixture.hpp"

namespace velbrook::routes {

class BlogTest : public ContentTest {
 protected:
  BlogTest() : ContentTest({"post_categories", "post_tags", "posts", "tags"}) {
    // Children point at their parents: unhook them before emptying the table.
    sql("UPDATE `categories` SET `parent_id` = NULL", {});
    sql("DELETE FROM `categories`", {});
  }

  // The id of a category created through the API.
  std::uint64_t category(std::string_view slug, std::string_view parent = "null") {
    return created(
        "/api/v1/blog/categories",
        fmt::format(R"({{"title":"Title {0}","slug":"{0}","parent_id":{1}}})", slug, parent));
  }

  std::uint64_t tag(std::string_view name) {
    return created("/api/v1/blog/tags", fmt::format(R"({{"name":"{}"}})", name));
  }

  // A post body with every required field; `extra` adds members (",\"tag_ids\":[1]").
  static std::string postBody(std::string_view slug, std::string_view extra = "") {
    return fmt::format(
        R"({{"title":"Post {0}","images":"l.avif","images_mid":"m.avif","images_min":"s.avif",)"
        R"("slug":"{0}"{1}}})",
        slug, extra);
  }

  std::uint64_t post(std::string_view slug, std::string_view extra = "") {
    return created("/api/v1/blog/posts", postBody(slug, extra));
  }

  // The ids under `key` of a record answer, sorted; none when the key is absent.
  static std::vector<std::uint64_t> idsUnder(const boost::json::value& record,
                                             std::string_view key) {
    std::vector<std::uint64_t> ids;
    if (const boost::json::value* list = record.as_object().if_contains(key)) {
      for (const boost::json::value& element : list->as_array())
        ids.push_back(element.at("ID").to_number<std::uint64_t>());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  static std::string idText(std::uint64_t id) { return std::to_string(id); }

 private:
  std::uint64_t created(std::string_view path, std::string body) {
    web::Context reply = asAdmin("POST", std::string(path), std::move(body));
    EXPECT_EQ(reply.status(), 201) << path << ": " << reply.responseBody();
    return reply.status() == 201 ? parsed(reply).at("ID").to_number<std::uint64_t>() : 0;
  }
};

}  // namespace velbrook::routes
