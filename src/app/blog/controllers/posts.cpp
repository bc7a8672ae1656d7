/*
 * Serves the post routes by handing one constant, kPosts, to the shared resource templates. The
 * table is a template argument, so its settings are fixed at compile time and a handler differs
 * from the next only in the operation it calls. Changing an answer's status or text means editing
 * kPosts, not the handlers.
 */
#include "app/blog/controllers/blog.hpp"
#include "app/blog/controllers/listings.hpp"
#include "app/blog/controllers/requests.hpp"
#include "app/common/resource.hpp"

namespace velbrook::app::blog {

namespace {

// A failed lookup before an update ends as the update's 409; a delete never answers 500. A
// post stays stored when its links then fail.
constexpr Resource<Post, UpsertPostRequest> kPosts{
    .relations = {db::relation(&Post::Categories), db::relation(&Post::Tags)},
    .listing = kPostListing,
    .notFound = {404, "post not found"},
    .list = {500, "failed to fetch posts"},
    .get = {500, "failed to fetch post"},
    .create = {409, "failed to create post"},
    .fetch = {409, "failed to update post"},
    .update = {409, "failed to update post"},
    .remove = {404, "post not found"},
    .deleted = "post deleted",
    .links = {{{db::relation(&Post::Categories), &UpsertPostRequest::CategoryIDs},
               {db::relation(&Post::Tags), &UpsertPostRequest::TagIDs}}},
    .linksFailed = {500, "failed to assign relations"},
};

}  // namespace

void ListPosts(db::Database& database, web::Context& ctx) {
  listRecords<kPosts>(ctx, database);
}
// The one blog handler that fetches a single record, which is why kPosts declares a get answer and
// the category and tag tables do not.
void GetPost(db::Database& database, web::Context& ctx) {
  getRecord<kPosts>(ctx, database);
}
void CreatePost(db::Database& database, web::Context& ctx) {
  createRecord<kPosts>(ctx, database);
}
// Shares UpsertPostRequest with CreatePost, so an update has to send the required fields again.
void UpdatePost(db::Database& database, web::Context& ctx) {
  updateRecord<kPosts>(ctx, database);
}
void DeletePost(db::Database& database, web::Context& ctx) {
  deleteRecord<kPosts>(ctx, database);
}

}  // namespace velbrook::app::blog
