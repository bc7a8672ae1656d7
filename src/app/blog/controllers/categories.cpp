#include "app/blog/controllers/blog.hpp"
#include "app/blog/controllers/path_id.hpp"
#include "app/blog/controllers/requests.hpp"
#include "app/common/resource.hpp"

// The parent is left to the foreign key: an unknown one fails the write (409), and nothing keeps
// the tree free of cycles.

namespace velbrook::app::blog {

namespace {

// A failed lookup before an update leaves nothing to update, so it ends as the update's 409; a
// delete that removed nothing is answered 404 whatever the cause.
const Resource<Category, UpsertCategoryRequest> kCategories{
    .readID = parseBlogID,
    .listRelations = {"Children"},
    .notFound = {404, "category not found"},
    .list = {500, "failed to fetch categories"},
    .create = {409, "failed to create category"},
    .fetch = {409, "failed to update category"},
    .update = {409, "failed to update category"},
    .remove = {404, "category not found"},
    .deleted = "category deleted",
};

}  // namespace

void ListCategories(web::Context& ctx) {
  listRecords(ctx, kCategories);
}
void CreateCategory(web::Context& ctx) {
  createRecord(ctx, kCategories);
}
void UpdateCategory(web::Context& ctx) {
  updateRecord(ctx, kCategories);
}
void DeleteCategory(web::Context& ctx) {
  deleteRecord(ctx, kCategories);
}

}  // namespace velbrook::app::blog
