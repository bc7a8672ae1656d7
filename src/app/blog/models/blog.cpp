/*
 * Defines the blog's tables: one model() for each record struct and two join tables that link
 * posts to categories and tags. A model maps struct members to columns, and is built once, on
 * first use, then shared by reference. The join tables have no struct of their own; their names
 * and columns also appear as strings in Post::relations(), and the two must agree.
 */
#include "app/blog/models/blog.hpp"

#include "db/join_table.hpp"

namespace velbrook::app::blog {

using db::column;

const db::Model<Category>& Category::model() {
  // The foreign key points back to the same table. A root stores NULL in parent_id, which a
  // foreign key lets through, while any other value must be the id of a stored category.
  static const db::Model<Category> model{
      "categories",
      db::withBase<Category>({
          column("title", "varchar(254)", &Category::Title).notNull().json(),
          column("slug", "varchar(254)", &Category::Slug)
              .notNull()
              .uniqueIndex("idx_categories_slug")
              .json(),
          column("description", "longtext", &Category::Description).omitEmptyJson(),
          column("parent_id", "bigint unsigned", &Category::ParentID).omitEmptyJson(),
      }),
      {{.name = "fk_categories_children", .column = "parent_id", .refTable = "categories"}},
  };
  return model;
}

const db::Model<Tag>& Tag::model() {
  // The name has no unique index, so two tags may share one; slugs of categories and posts may not
  // repeat.
  static const db::Model<Tag> model{
      "tags",
      db::withBase<Tag>({column("name", "varchar(254)", &Tag::Name).notNull().json()}),
      {},
  };
  return model;
}

const db::Model<Post>& Post::model() {
  // title and content name the same full-text index, giving one index over both, which the q
  // filter of kPostListing relies on. The varchar widths go with the limits in UpsertPostRequest,
  // 254 for title and slug and 10 for format, so change them together.
  static const db::Model<Post> model{
      "posts",
      db::withBase<Post>({
          column("title", "varchar(254)", &Post::Title)
              .notNull()
              .fullTextIndex("idx_posts_search")
              .json(),
          column("images", "text", &Post::Images).notNull().json(),
          column("images_mid", "text", &Post::ImagesMid).notNull().json(),
          column("images_min", "text", &Post::ImagesMin).notNull().json(),
          column("width", "bigint", &Post::Width).defaults("0").json(),
          column("height", "bigint", &Post::Height).defaults("0").json(),
          column("quality", "bigint", &Post::Quality).defaults("0").json(),
          column("format", "varchar(10)", &Post::Format).json(),
          column("content", "text", &Post::Content)
              .fullTextIndex("idx_posts_search")
              .omitEmptyJson(),
          column("slug", "varchar(254)", &Post::Slug)
              .notNull()
              .uniqueIndex("idx_posts_slug")
              .json(),
      }),
      {},
      db::timesAnd<Post>({&Post::Title}),
  };
  return model;
}

const db::Model<Comment>& Comment::model() {
  // The foreign key list is empty, so the database does not check that user_id and post_id name
  // stored rows.
  static const db::Model<Comment> model{
      "comments",
      db::withBase<Comment>({
          column("user_id", "bigint unsigned", &Comment::UserID).json(),
          column("post_id", "bigint unsigned", &Comment::PostID).json(),
          column("body", "text", &Comment::Body).omitEmptyJson(),
      }),
      {},
  };
  return model;
}

const db::Model<CategoryView>& CategoryView::model() {
  // Like comments, this table declares no foreign key: category_id is not checked against
  // categories.
  static const db::Model<CategoryView> model{
      "category_views",
      db::withBase<CategoryView>({
          column("category_id", "bigint unsigned", &CategoryView::CategoryID).json(),
          column("ip_address", "varchar(45)", &CategoryView::IPAddress).omitEmptyJson(),
      }),
      {},
  };
  return model;
}

// Each side gives its column, the table it refers to and the name of its foreign key. The post
// side comes first, as in Post::relations().
db::TableSpec postCategoriesTable() {
  return db::joinTable("post_categories", {"post_id", "posts", "fk_post_categories_post"},
                       {"category_id", "categories", "fk_post_categories_category"});
}

db::TableSpec postTagsTable() {
  return db::joinTable("post_tags", {"post_id", "posts", "fk_post_tags_post"},
                       {"tag_id", "tags", "fk_post_tags_tag"});
}

}  // namespace velbrook::app::blog
