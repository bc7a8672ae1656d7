/*
 * Declares the blog records and how they relate. Scalar members are stored as columns through
 * model(), while the vectors of related records are described by relations() and have no column.
 * The describe macros list the members of Category, Tag and Post by hand, so a new member has to
 * be added there as well as to the model.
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

namespace velbrook::app::blog {

struct Post;

// A blog category; categories form a tree through ParentID (a root has none).
struct Category : db::RecordBase {
  std::string Title;
  std::string Slug;
  std::string Description;
  // Empty is stored as NULL; 0 would be taken for a real parent id and refused by the foreign key.
  std::optional<std::uint64_t> ParentID;
  // A vector of the struct being defined is allowed since C++17, as std::vector accepts an
  // incomplete element type. It is not a column: the children are the rows whose parent_id is this
  // id.
  std::vector<Category> Children;

  static const db::Model<Category>& model();
  static constexpr auto relations() {
    return std::tuple{db::HasMany<Category, Category>{"Children", &Category::Children, "parent_id",
                                                      "children", "parent_id"}};
  }
};
BOOST_DESCRIBE_STRUCT(Category, (db::RecordBase), (Title, Slug, Description, ParentID, Children))

struct Tag : db::RecordBase {
  std::string Name;

  static const db::Model<Tag>& model();
};
BOOST_DESCRIBE_STRUCT(Tag, (db::RecordBase), (Name))

struct Post : db::RecordBase {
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
  std::vector<Category> Categories;
  std::vector<Tag> Tags;

  static const db::Model<Post>& model();
  // The order matters to assignPostRelations, which unpacks the tuple by position. The table and
  // column names must match postCategoriesTable() and postTagsTable(); they are plain strings, so
  // the compiler does not notice a mismatch.
  static constexpr auto relations() {
    return std::tuple{
        db::ManyToMany<Post, Category>{"Categories", &Post::Categories, "post_categories",
                                       "post_id", "category_id", "categories", ""},
        db::ManyToMany<Post, Tag>{"Tags", &Post::Tags, "post_tags", "post_id", "tag_id", "tags",
                                  ""}};
  }
};
BOOST_DESCRIBE_STRUCT(Post, (db::RecordBase),
                      (Title, Images, ImagesMid, ImagesMin, Width, Height, Quality, Format, Content,
                       Slug, Categories, Tags))

// Migrated for the site's own use; no operation of the service reads or writes these two.
struct Comment : db::RecordBase {
  // Not optional, so an id left unset is 0 rather than NULL.
  std::uint64_t UserID = 0;
  std::uint64_t PostID = 0;
  std::string Body;

  static const db::Model<Comment>& model();
};

struct CategoryView : db::RecordBase {
  std::uint64_t CategoryID = 0;
  std::string IPAddress;

  static const db::Model<CategoryView>& model();
};

// The join tables of Post.Categories and Post.Tags.
db::TableSpec postCategoriesTable();
db::TableSpec postTagsTable();

}  // namespace velbrook::app::blog
