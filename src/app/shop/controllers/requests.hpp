#pragma once

// The bodies of the shop handlers, each declared with the stored field it writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/shop/models/shop.hpp"
#include "json/request.hpp"

namespace velbrook::app::shop {

struct UpsertProductCategoryRequest {
  std::string Title;
  std::string Slug;
  std::string Description;
  std::string Keywords;
  std::optional<std::uint64_t> ParentID;

  static const json::RequestModel<UpsertProductCategoryRequest, ProductCategory>& model() {
    using R = UpsertProductCategoryRequest;
    using json::field;
    static const json::RequestModel<R, ProductCategory> model{
        "UpsertProductCategoryRequest",
        {
            field("title", "Title", &R::Title, "required,max=254").into(&ProductCategory::Title),
            field("slug", "Slug", &R::Slug, "required,max=254").into(&ProductCategory::Slug),
            field("description", "Description", &R::Description)
                .into(&ProductCategory::Description),
            field("keywords", "Keywords", &R::Keywords).into(&ProductCategory::Keywords),
            field("parent_id", "ParentID", &R::ParentID).into(&ProductCategory::ParentID),
        }};
    return model;
  }
};

struct UpsertProductTagRequest {
  std::string Name;

  static const json::RequestModel<UpsertProductTagRequest, ProductTag>& model() {
    using R = UpsertProductTagRequest;
    static const json::RequestModel<R, ProductTag> model{
        "UpsertProductTagRequest",
        {json::field("name", "Name", &R::Name, "required,max=254").into(&ProductTag::Name)}};
    return model;
  }
};

struct UpsertProductRequest {
  std::string Title;
  std::string Images;
  double Price = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::int64_t Quality = 0;
  std::string Format;
  std::string Content;
  std::string Slug;
  std::optional<std::vector<std::uint64_t>> CategoryIDs;
  std::optional<std::vector<std::uint64_t>> TagIDs;

  static const json::RequestModel<UpsertProductRequest, Product>& model() {
    using R = UpsertProductRequest;
    using json::field;
    static const json::RequestModel<R, Product> model{
        "UpsertProductRequest",
        {
            field("title", "Title", &R::Title, "required,max=254").into(&Product::Title),
            field("images", "Images", &R::Images, "required").into(&Product::Images),
            field("price", "Price", &R::Price).into(&Product::Price),
            field("width", "Width", &R::Width).into(&Product::Width),
            field("height", "Height", &R::Height).into(&Product::Height),
            field("quality", "Quality", &R::Quality).into(&Product::Quality),
            field("format", "Format", &R::Format, "omitempty,max=10").into(&Product::Format),
            field("content", "Content", &R::Content).into(&Product::Content),
            field("slug", "Slug", &R::Slug, "required,max=254").into(&Product::Slug),
            // Links, written by the resource's link step rather than as columns.
            field("category_ids", "CategoryIDs", &R::CategoryIDs),
            field("tag_ids", "TagIDs", &R::TagIDs),
        }};
    return model;
  }
};

struct UpsertCartItemRequest {
  std::uint64_t ProductID = 0;
  std::int64_t Quantity = 0;

  static const json::RequestModel<UpsertCartItemRequest, CartItem>& model() {
    using R = UpsertCartItemRequest;
    using json::field;
    static const json::RequestModel<R, CartItem> model{
        "UpsertCartItemRequest",
        {
            field("product_id", "ProductID", &R::ProductID, "required").into(&CartItem::ProductID),
            field("quantity", "Quantity", &R::Quantity, "required,min=1").into(&CartItem::Quantity),
        }};
    return model;
  }
};

}  // namespace velbrook::app::shop
