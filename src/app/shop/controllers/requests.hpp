/*
 * Describes the JSON bodies for categories, tags, products and cart items. A request holds the
 * stored record, and its model lists the members a body may write, with their rules. A member that
 * is not listed, such as a cart item's CartID, is for the handler to set.
 */
#pragma once

// The bodies of the shop handlers, each declared with the stored field it writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include "app/shop/models/shop.hpp"

#include "json/request.hpp"

namespace velbrook::app::shop {

// Only Title and Slug have rules; a bad ParentID therefore surfaces when the row is written, not
// when the body is bound.
struct UpsertProductCategoryRequest {
  ProductCategory record;  // the stored fields it writes

  static const json::RequestModel<UpsertProductCategoryRequest, ProductCategory>& model() {
    using R = UpsertProductCategoryRequest;
    static const json::RequestModel<R, ProductCategory> model{
        "UpsertProductCategoryRequest",
        &R::record,
        {
            json::writes(&ProductCategory::Title, "required,max=254"),
            json::writes(&ProductCategory::Slug, "required,max=254"),
            json::writes(&ProductCategory::Description),
            json::writes(&ProductCategory::Keywords),
            json::writes(&ProductCategory::ParentID),
        }};
    return model;
  }
};

struct UpsertProductTagRequest {
  ProductTag record;  // the stored fields it writes

  static const json::RequestModel<UpsertProductTagRequest, ProductTag>& model() {
    using R = UpsertProductTagRequest;
    static const json::RequestModel<R, ProductTag> model{
        "UpsertProductTagRequest",
        &R::record,
        {json::writes(&ProductTag::Name, "required,max=254")}};
    return model;
  }
};

struct UpsertProductRequest {
  Product record;  // the stored fields it writes
  // The optional can tell a list that is absent from one that is empty, two cases a plain vector
  // could not keep apart.
  std::optional<std::vector<std::uint64_t>> CategoryIDs;
  std::optional<std::vector<std::uint64_t>> TagIDs;

  // The member names are repeated by hand, so a new id list has to be added here as well as to the
  // model below.
  BOOST_DESCRIBE_CLASS(UpsertProductRequest, (), (record, CategoryIDs, TagIDs), (), ())

  static const json::RequestModel<UpsertProductRequest, Product>& model() {
    using R = UpsertProductRequest;
    using json::field;
    // json::writes takes a member of Product, while field names the JSON key and a member of the
    // request itself, since the id lists are not part of the record.
    static const json::RequestModel<R, Product> model{
        "UpsertProductRequest",
        &R::record,
        {
            json::writes(&Product::Title, "required,max=254"),
            json::writes(&Product::Images, "required"),
            json::writes(&Product::Price),
            json::writes(&Product::Width),
            json::writes(&Product::Height),
            json::writes(&Product::Quality),
            json::writes(&Product::Format, "omitempty,max=10"),
            json::writes(&Product::Content),
            json::writes(&Product::Slug, "required,max=254"),
            // Links, written by the resource's link step rather than as columns.
            field("category_ids", &R::CategoryIDs),
            field("tag_ids", &R::TagIDs),
        }};
    return model;
  }
};

// Adding and updating read Quantity differently. With 2 in the cart and 3 sent, AddCartItem raises
// the line to 5, while UpdateCartItem replaces the 2 with 3.
struct UpsertCartItemRequest {
  CartItem record;  // the stored fields it writes

  static const json::RequestModel<UpsertCartItemRequest, CartItem>& model() {
    using R = UpsertCartItemRequest;
    // The minimum of 1 matters to AddCartItem, which adds the quantity sent to the stored one: a
    // negative number would lower the line.
    static const json::RequestModel<R, CartItem> model{
        "UpsertCartItemRequest",
        &R::record,
        {
            json::writes(&CartItem::ProductID, "required"),
            json::writes(&CartItem::Quantity, "required,min=1"),
        }};
    return model;
  }
};

}  // namespace velbrook::app::shop
