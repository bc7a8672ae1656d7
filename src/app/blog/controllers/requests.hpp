#pragma once

// The bodies of the blog handlers, each declared with the stored field it writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include "app/blog/models/blog.hpp"

#include "json/request.hpp"

namespace velbrook::app::blog {

struct UpsertCategoryRequest {
  Category record;  // the stored fields it writes

  static const json::RequestModel<UpsertCategoryRequest, Category>& model() {
    using R = UpsertCategoryRequest;
    static const json::RequestModel<R, Category> model{
        "UpsertCategoryRequest",
        &R::record,
        {
            json::writes(&Category::Title, "required,max=254"),
            json::writes(&Category::Slug, "required,max=254"),
            json::writes(&Category::Description),
            json::writes(&Category::ParentID),
        }};
    return model;
  }
};

struct UpsertTagRequest {
  Tag record;  // the stored fields it writes

  static const json::RequestModel<UpsertTagRequest, Tag>& model() {
    using R = UpsertTagRequest;
    static const json::RequestModel<R, Tag> model{
        "UpsertTagRequest", &R::record, {json::writes(&Tag::Name, "required,max=254")}};
    return model;
  }
};

// The id lists are not columns: absent or null leaves a post's links alone, [] removes them.
struct UpsertPostRequest {
  Post record;  // the stored fields it writes
  std::optional<std::vector<std::uint64_t>> CategoryIDs;
  std::optional<std::vector<std::uint64_t>> TagIDs;

  BOOST_DESCRIBE_CLASS(UpsertPostRequest, (), (record, CategoryIDs, TagIDs), (), ())

  static const json::RequestModel<UpsertPostRequest, Post>& model() {
    using R = UpsertPostRequest;
    using json::field;
    static const json::RequestModel<R, Post> model{
        "UpsertPostRequest",
        &R::record,
        {
            json::writes(&Post::Title, "required,max=254"),
            json::writes(&Post::Images, "required"),
            json::writes(&Post::ImagesMid, "required"),
            json::writes(&Post::ImagesMin, "required"),
            json::writes(&Post::Width),
            json::writes(&Post::Height),
            json::writes(&Post::Quality),
            json::writes(&Post::Format, "omitempty,max=10"),
            json::writes(&Post::Content),
            json::writes(&Post::Slug, "required,max=254"),
            field("category_ids", &R::CategoryIDs),
            field("tag_ids", &R::TagIDs),
        }};
    return model;
  }
};

}  // namespace velbrook::app::blog
