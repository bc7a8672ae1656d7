/*
 * Defines the shop's records and the ways they refer to each other. Plain members are bound to
 * columns by model(), while members holding other records, such as Children or Items, are not
 * columns and are described by relations() instead. A new stored field therefore needs the member,
 * its column in model() and, where the record has one, an entry in its BOOST_DESCRIBE_STRUCT list.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <boost/describe/class.hpp>

#include "db/model.hpp"
#include "db/relation.hpp"

namespace velbrook::app::shop {

// A shop category; a tree through ParentID like the blog's.
struct ProductCategory : db::RecordBase {
  std::string Title;
  std::string Slug;
  std::string Description;
  std::string Keywords;
  // Empty for a top-level category. NULL satisfies the foreign key, whereas 0 would have to be the
  // id of a real row.
  std::optional<std::uint64_t> ParentID;
  // A std::vector may be declared with a type that is still incomplete, which lets a category hold
  // its own kind.
  std::vector<ProductCategory> Children;

  static const db::Model<ProductCategory>& model();
  static constexpr auto relations() {
    return std::tuple{db::HasMany<ProductCategory, ProductCategory>{
        "Children", &ProductCategory::Children, "parent_id", "children", "parent_id"}};
  }
};
// Boost.Describe sees just the members written here; one left out still compiles but stays
// invisible to code that walks the description.
BOOST_DESCRIBE_STRUCT(ProductCategory, (db::RecordBase),
                      (Title, Slug, Description, Keywords, ParentID, Children))

struct ProductTag : db::RecordBase {
  std::string Name;

  static const db::Model<ProductTag>& model();
};
BOOST_DESCRIBE_STRUCT(ProductTag, (db::RecordBase), (Name))

struct Product : db::RecordBase {
  std::string Title;
  std::string Images;
  double Price = 0;  // stored as decimal(10,2)
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::int64_t Quality = 0;
  std::string Format;
  std::string Content;
  std::string Slug;
  std::vector<ProductCategory> Categories;
  std::vector<ProductTag> Tags;

  static const db::Model<Product>& model();
  // The link table and its two column names must agree with productCategoriesTable() and
  // productTagsTable(), since the compiler cannot compare these strings.
  static constexpr auto relations() {
    return std::tuple{
        db::ManyToMany<Product, ProductCategory>{"Categories", &Product::Categories,
                                                 "product_product_categories", "product_id",
                                                 "product_category_id", "categories", ""},
        db::ManyToMany<Product, ProductTag>{"Tags", &Product::Tags, "product_product_tags",
                                            "product_id", "product_tag_id", "tags", ""}};
  }
};
BOOST_DESCRIBE_STRUCT(Product, (db::RecordBase),
                      (Title, Images, Price, Width, Height, Quality, Format, Content, Slug,
                       Categories, Tags))

// Migrated for the site's own use; no operation of the service reads or writes these two.
struct ProductComment : db::RecordBase {
  std::uint64_t UserID = 0;
  std::uint64_t ProductID = 0;
  std::string Body;

  static const db::Model<ProductComment>& model();
};

struct ProductCategoryView : db::RecordBase {
  std::uint64_t CategoryID = 0;
  std::string IPAddress;

  static const db::Model<ProductCategoryView>& model();
};

struct CartItem : db::RecordBase {
  std::uint64_t CartID = 0;
  std::uint64_t ProductID = 0;
  // The member has the same name as its type, so the type is written shop::Product throughout this
  // struct. ProductID is what the row stores; this optional has no column of its own.
  std::optional<shop::Product> Product;
  // A fresh object holds 0, although the column's default is 1: a database default applies only to
  // an insert that leaves the column out.
  std::int64_t Quantity = 0;

  static const db::Model<CartItem>& model();
  static constexpr auto relations() {
    return std::tuple{db::BelongsTo<CartItem, shop::Product>{
        "Product", &CartItem::Product, &CartItem::ProductID, "product", "product_id"}};
  }
};
BOOST_DESCRIBE_STRUCT(CartItem, (db::RecordBase), (CartID, ProductID, Product, Quantity))

// A user's cart; one per user is the cart handlers' business, not the schema's.
struct Cart : db::RecordBase {
  std::uint64_t UserID = 0;
  std::vector<CartItem> Items;

  static const db::Model<Cart>& model();
  static constexpr auto relations() {
    return std::tuple{db::HasMany<Cart, CartItem>{"Items", &Cart::Items, "cart_id", "items", ""}};
  }
};

// The join tables of Product.Categories and Product.Tags.
db::TableSpec productCategoriesTable();
db::TableSpec productTagsTable();

}  // namespace velbrook::app::shop
