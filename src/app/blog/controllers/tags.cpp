#include "app/blog/controllers/blog.hpp"
#include "app/blog/controllers/path_id.hpp"
#include "app/blog/controllers/requests.hpp"
#include "app/common/resource.hpp"

namespace velbrook::app::blog {

namespace {

// Answered like categories: a failed lookup ends as the update's 409, a delete never as 500.
const Resource<Tag, UpsertTagRequest> kTags{
    .readID = parseBlogID,
    .notFound = {404, "tag not found"},
    .list = {500, "failed to fetch tags"},
    .create = {409, "failed to create tag"},
    .fetch = {409, "failed to update tag"},
    .update = {409, "failed to update tag"},
    .remove = {404, "tag not found"},
    .deleted = "tag deleted",
};

}  // namespace

void ListTags(web::Context& ctx) {
  listRecords(ctx, kTags);
}
void CreateTag(web::Context& ctx) {
  createRecord(ctx, kTags);
}
void UpdateTag(web::Context& ctx) {
  updateRecord(ctx, kTags);
}
void DeleteTag(web::Context& ctx) {
  deleteRecord(ctx, kTags);
}

}  // namespace velbrook::app::blog
