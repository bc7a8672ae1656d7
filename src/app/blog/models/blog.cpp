#include "app/blog/models/blog.hpp"

#include "db/join_table.hpp"

namespace velbrook::app::blog {

using db::column;

const db::Model<Category>& Category::model() {
  static const db::Model<Category> model{
      "categories",
      db::withBase<Category>({
          column("title", "varchar(254)", &Category::Title).notNull().json("title"),
          column("slug", "varchar(254)", &Category::Slug)
              .notNull()
              .uniqueIndex("idx_categories_slug")
              .json("slug"),
          column("description", "longtext", &Category::Description).omitEmptyJson("description"),
          column("parent_id", "bigint unsigned", &Category::ParentID).omitEmptyJson("parent_id"),
      }),
      {{.name = "fk_categories_children", .column = "parent_id", .refTable = "categories"}},
  };
  return model;
}

const db::Model<Tag>& Tag::model() {
  static const db::Model<Tag> model{
      "tags",
      db::withBase<Tag>({column("name", "varchar(254)", &Tag::Name).notNull().json("name")}),
      {},
  };
  return model;
}

const db::Model<Post>& Post::model() {
  static const db::Model<Post> model{
      "posts",
      db::withBase<Post>({
          column("title", "varchar(254)", &Post::Title).notNull().json("title"),
          column("images", "text", &Post::Images).notNull().json("images"),
          column("images_mid", "text", &Post::ImagesMid).notNull().json("images_mid"),
          column("images_min", "text", &Post::ImagesMin).notNull().json("images_min"),
          column("width", "bigint", &Post::Width).defaults("0").json("width"),
          column("height", "bigint", &Post::Height).defaults("0").json("height"),
          column("quality", "bigint", &Post::Quality).defaults("0").json("quality"),
          column("format", "varchar(10)", &Post::Format).json("format"),
          column("content", "text", &Post::Content).omitEmptyJson("content"),
          column("slug", "varchar(254)", &Post::Slug)
              .notNull()
              .uniqueIndex("idx_posts_slug")
              .json("slug"),
      }),
      {},
  };
  return model;
}

const db::Model<Comment>& Comment::model() {
  static const db::Model<Comment> model{
      "comments",
      db::withBase<Comment>({
          column("user_id", "bigint unsigned", &Comment::UserID).json("user_id"),
          column("post_id", "bigint unsigned", &Comment::PostID).json("post_id"),
          column("body", "text", &Comment::Body).omitEmptyJson("body"),
      }),
      {},
  };
  return model;
}

const db::Model<CategoryView>& CategoryView::model() {
  static const db::Model<CategoryView> model{
      "category_views",
      db::withBase<CategoryView>({
          column("category_id", "bigint unsigned", &CategoryView::CategoryID).json("category_id"),
          column("ip_address", "varchar(45)", &CategoryView::IPAddress).omitEmptyJson("ip_address"),
      }),
      {},
  };
  return model;
}

db::TableSpec postCategoriesTable() {
  return db::joinTable("post_categories", {"post_id", "posts", "fk_post_categories_post"},
                       {"category_id", "categories", "fk_post_categories_category"});
}

db::TableSpec postTagsTable() {
  return db::joinTable("post_tags", {"post_id", "posts", "fk_post_tags_post"},
                       {"tag_id", "tags", "fk_post_tags_tag"});
}

}  // namespace velbrook::app::blog
