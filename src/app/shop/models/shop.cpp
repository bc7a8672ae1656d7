/*
 * Maps the shop's records to their database tables. Each model() pairs columns with struct
 * members, lets db::withBase add to that list, and names the foreign keys; the two functions at
 * the end describe the tables that link products to categories and to tags. Column and table names
 * are plain strings repeated in the relations() of the records, so a rename has to be made in both
 * places.
 */
#include "app/shop/models/shop.hpp"

#include "db/join_table.hpp"

namespace velbrook::app::shop {

using db::column;

// The foreign key points back at product_categories, which makes the categories a tree; parent_id
// may be NULL, so a root needs no parent. The unique index on slug lets the database itself refuse
// a second category with the same slug, even when two requests insert at once.
const db::Model<ProductCategory>& ProductCategory::model() {
  // Built on the first call and shared by later ones; C++ guards the initialisation of a local
  // static, so concurrent first calls are fine. The models below work the same way.
  static const db::Model<ProductCategory> model{
      "product_categories",
      db::withBase<ProductCategory>({
          column("title", "varchar(254)", &ProductCategory::Title).notNull().json(),
          column("slug", "varchar(254)", &ProductCategory::Slug)
              .notNull()
              .uniqueIndex("idx_product_categories_slug")
              .json(),
          column("description", "longtext", &ProductCategory::Description).omitEmptyJson(),
          column("keywords", "longtext", &ProductCategory::Keywords).omitEmptyJson(),
          column("parent_id", "bigint unsigned", &ProductCategory::ParentID).omitEmptyJson(),
      }),
      {{.name = "fk_product_categories_children",
        .column = "parent_id",
        .refTable = "product_categories"}},
  };
  return model;
}

// Unlike a category's slug, name has no unique index, so the table accepts two tags of the same
// name.
const db::Model<ProductTag>& ProductTag::model() {
  static const db::Model<ProductTag> model{
      "product_tags",
      db::withBase<ProductTag>(
          {column("name", "varchar(254)", &ProductTag::Name).notNull().json()}),
      {},
  };
  return model;
}

// Title and content give the same index name, so one full-text index spans both; a MySQL MATCH has
// to list exactly the columns of its index. Defaults are SQL text, which is why 'avif' carries its
// own quotes and 0 does not. A decimal(10,2) price holds at most 99999999.99, and the database
// rounds further decimals away.
const db::Model<Product>& Product::model() {
  static const db::Model<Product> model{
      "products",
      db::withBase<Product>({
          column("title", "varchar(254)", &Product::Title)
              .notNull()
              .fullTextIndex("idx_products_search")
              .json(),
          column("images", "text", &Product::Images).notNull().json(),
          column("price", "decimal(10,2)", &Product::Price).defaults("0").index().json(),
          column("width", "bigint", &Product::Width).defaults("0").json(),
          column("height", "bigint", &Product::Height).defaults("0").json(),
          column("quality", "bigint", &Product::Quality).defaults("0").json(),
          column("format", "varchar(10)", &Product::Format).defaults("'avif'").json(),
          column("content", "text", &Product::Content)
              .fullTextIndex("idx_products_search")
              .omitEmptyJson(),
          column("slug", "varchar(254)", &Product::Slug)
              .notNull()
              .uniqueIndex("idx_products_slug")
              .json(),
      }),
      {},
      db::timesAnd<Product>({&Product::Title}),
  };
  return model;
}

// With no foreign keys, the database does not check that user_id and product_id name existing
// rows, nor does it remove comments along with their product.
const db::Model<ProductComment>& ProductComment::model() {
  static const db::Model<ProductComment> model{
      "product_comments",
      db::withBase<ProductComment>({
          column("user_id", "bigint unsigned", &ProductComment::UserID).json(),
          column("product_id", "bigint unsigned", &ProductComment::ProductID).json(),
          column("body", "text", &ProductComment::Body).omitEmptyJson(),
      }),
      {},
  };
  return model;
}

// Here too category_id is a plain column, so a row can outlive its category.
const db::Model<ProductCategoryView>& ProductCategoryView::model() {
  static const db::Model<ProductCategoryView> model{
      "product_category_views",
      db::withBase<ProductCategoryView>({
          column("category_id", "bigint unsigned", &ProductCategoryView::CategoryID).json(),
          column("ip_address", "varchar(45)", &ProductCategoryView::IPAddress).omitEmptyJson(),
      }),
      {},
  };
  return model;
}

// Deleting a product's row removes the cart lines that point to it, through CASCADE; the key to
// carts names no such action. No unique index covers cart_id and product_id together, so the table
// accepts two lines for one product in a cart.
const db::Model<CartItem>& CartItem::model() {
  static const db::Model<CartItem> model{
      "cart_items",
      db::withBase<CartItem>({
          column("cart_id", "bigint unsigned", &CartItem::CartID).notNull().index().json(),
          column("product_id", "bigint unsigned", &CartItem::ProductID).notNull().index().json(),
          column("quantity", "bigint", &CartItem::Quantity).defaults("1").json(),
      }),
      {{.name = "fk_carts_items", .column = "cart_id", .refTable = "carts"},
       {.name = "fk_cart_items_product",
        .column = "product_id",
        .refTable = "products",
        .onDelete = "CASCADE",
        .onUpdate = "CASCADE"}},
  };
  return model;
}

const db::Model<Cart>& Cart::model() {
  static const db::Model<Cart> model{
      "carts",
      db::withBase<Cart>(
          {column("user_id", "bigint unsigned", &Cart::UserID).notNull().index().json()}),
      {},
  };
  return model;
}

// Each triple is the linking column, the table it references and the name of the foreign key.
// Product 7 in category 3 is the row (7, 3).
db::TableSpec productCategoriesTable() {
  return db::joinTable("product_product_categories",
                       {"product_id", "products", "fk_product_product_categories_product"},
                       {"product_category_id", "product_categories",
                        "fk_product_product_categories_product_category"});
}

// This is the link table; product_tags, without the doubled word, holds the tags themselves.
db::TableSpec productTagsTable() {
  return db::joinTable("product_product_tags",
                       {"product_id", "products", "fk_product_product_tags_product"},
                       {"product_tag_id", "product_tags", "fk_product_product_tags_product_tag"});
}

}  // namespace velbrook::app::shop
