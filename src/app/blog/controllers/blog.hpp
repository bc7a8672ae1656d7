#pragma once

#include "db/database.hpp"
#include "web/context.hpp"

namespace velbrook::app::blog {

// Categories form a tree through parent_id; the list is flat, each element with its children.
void ListCategories(db::Database& database, web::Context& ctx);
void CreateCategory(db::Database& database, web::Context& ctx);
void UpdateCategory(db::Database& database, web::Context& ctx);
void DeleteCategory(db::Database& database, web::Context& ctx);

void ListTags(db::Database& database, web::Context& ctx);
void CreateTag(db::Database& database, web::Context& ctx);
void UpdateTag(db::Database& database, web::Context& ctx);
void DeleteTag(db::Database& database, web::Context& ctx);

// Posts are answered with their live categories and tags.
void ListPosts(db::Database& database, web::Context& ctx);
void GetPost(db::Database& database, web::Context& ctx);
void CreatePost(db::Database& database, web::Context& ctx);
void UpdatePost(db::Database& database, web::Context& ctx);
void DeletePost(db::Database& database, web::Context& ctx);

}  // namespace velbrook::app::blog
