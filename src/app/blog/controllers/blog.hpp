#pragma once

#include "web/context.hpp"

namespace velbrook::app::blog {

// Categories form a tree through parent_id; the list is flat, each element with its children.
void ListCategories(web::Context& ctx);
void CreateCategory(web::Context& ctx);
void UpdateCategory(web::Context& ctx);
void DeleteCategory(web::Context& ctx);

void ListTags(web::Context& ctx);
void CreateTag(web::Context& ctx);
void UpdateTag(web::Context& ctx);
void DeleteTag(web::Context& ctx);

// Posts are answered with their live categories and tags.
void ListPosts(web::Context& ctx);
void GetPost(web::Context& ctx);
void CreatePost(web::Context& ctx);
void UpdatePost(web::Context& ctx);
void DeletePost(web::Context& ctx);

}  // namespace velbrook::app::blog
