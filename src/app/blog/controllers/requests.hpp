#pragma once

// The bodies of the blog handlers, each declared with the stored field it writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/blog/models/blog.hpp"
#include "json/request.hpp"

namespace velbrook::app::blog {

struct UpsertCategoryRequest {
  std::string Title;
  std::string Slug;
  std::string Description;
  std::optional<std::uint64_t> ParentID;

  static const json::RequestModel<UpsertCategoryRequest, Category>& model() {
    using R = UpsertCategoryRequest;
    using json::field;
    static const json::RequestModel<R, Category> model{
        "UpsertCategoryRequest",
        {
            field("title", "Title", &R::Title, "required,max=254").into(&Category::Title),
            field("slug", "Slug", &R::Slug, "required,max=254").into(&Category::Slug),
            field("description", "Description", &R::Description).into(&Category::Description),
            field("parent_id", "ParentID", &R::ParentID).into(&Category::ParentID),
        }};
    return model;
  }
};

struct UpsertTagRequest {
  std::string Name;

  static const json::RequestModel<UpsertTagRequest, Tag>& model() {
    using R = UpsertTagRequest;
    static const json::RequestModel<R, Tag> model{
        "UpsertTagRequest",
        {json::field("name", "Name", &R::Name, "required,max=254").into(&Tag::Name)}};
    return model;
  }
};

// The id lists are not columns: absent or null leaves a post's links alone, [] removes them.
struct UpsertPostRequest {
  std::string Title;
  std::string Images;
  std::string ImagesMid;
  std::string ImagesMin;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::int64_t Quality = 0;
  std::string Format;
  std::string Content;
  std::string Slug;
  std::optional<std::vector<std::uint64_t>> CategoryIDs;
  std::optional<std::vector<std::uint64_t>> TagIDs;

  static const json::RequestModel<UpsertPostRequest, Post>& model() {
    using R = UpsertPostRequest;
    using json::field;
    static const json::RequestModel<R, Post> model{
        "UpsertPostRequest",
        {
            field("title", "Title", &R::Title, "required,max=254").into(&Post::Title),
            field("images", "Images", &R::Images, "required").into(&Post::Images),
            field("images_mid", "ImagesMid", &R::ImagesMid, "required").into(&Post::ImagesMid),
            field("images_min", "ImagesMin", &R::ImagesMin, "required").into(&Post::ImagesMin),
            field("width", "Width", &R::Width).into(&Post::Width),
            field("height", "Height", &R::Height).into(&Post::Height),
            field("quality", "Quality", &R::Quality).into(&Post::Quality),
            field("format", "Format", &R::Format, "omitempty,max=10").into(&Post::Format),
            field("content", "Content", &R::Content).into(&Post::Content),
            field("slug", "Slug", &R::Slug, "required,max=254").into(&Post::Slug),
            field("category_ids", "CategoryIDs", &R::CategoryIDs),
            field("tag_ids", "TagIDs", &R::TagIDs),
        }};
    return model;
  }
};

}  // namespace velbrook::app::blog
