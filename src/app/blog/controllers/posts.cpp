#include "app/blog/controllers/blog.hpp"
#include "app/blog/controllers/path_id.hpp"
#include "app/blog/controllers/post_relations.hpp"
#include "app/blog/controllers/requests.hpp"
#include "app/common/resource.hpp"

namespace velbrook::app::blog {

namespace {

core::Result<void> linkPost(db::Session& session, const Post& post,
                            const UpsertPostRequest& request) {
  return assignPostRelations(session, post.ID, request.CategoryIDs, request.TagIDs);
}

// A failed lookup before an update ends as the update's 409; a delete never answers 500. A
// post stays stored when its links then fail.
const Resource<Post, UpsertPostRequest> kPosts{
    .readID = parseBlogID,
    .relations = {"Categories", "Tags"},
    .notFound = {404, "post not found"},
    .list = {500, "failed to fetch posts"},
    .get = {500, "failed to fetch post"},
    .create = {409, "failed to create post"},
    .fetch = {409, "failed to update post"},
    .update = {409, "failed to update post"},
    .remove = {404, "post not found"},
    .deleted = "post deleted",
    .links = linkPost,
    .linksFailed = {500, "failed to assign relations"},
};

}  // namespace

void ListPosts(web::Context& ctx) {
  listRecords(ctx, kPosts);
}
void GetPost(web::Context& ctx) {
  getRecord(ctx, kPosts);
}
void CreatePost(web::Context& ctx) {
  createRecord(ctx, kPosts);
}
void UpdatePost(web::Context& ctx) {
  updateRecord(ctx, kPosts);
}
void DeletePost(web::Context& ctx) {
  deleteRecord(ctx, kPosts);
}

}  // namespace velbrook::app::blog
