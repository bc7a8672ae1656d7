#include "app/blog/controllers/blog.hpp"
#include "app/blog/controllers/listings.hpp"
#include "app/blog/controllers/requests.hpp"
#include "app/common/resource.hpp"

// The parent is left to the foreign key: an unknown one fails the write (409), and nothing keeps
// the tree free of cycles.

namespace velbrook::app::blog {

namespace {

// A failed lookup before an update leaves nothing to update, so it ends as the update's 409; a
// delete that removed nothing is answered 404 whatever the cause.
constexpr Resource<Category, UpsertCategoryRequest> kCategories{
    .listRelations = {db::relation(&Category::Children)},
    .listing = kCategoryListing,
    .notFound = {404, "category not found"},
    .list = {500, "failed to fetch categories"},
    .create = {409, "failed to create category"},
    .fetch = {409, "failed to update category"},
    .update = {409, "failed to update category"},
    .remove = {404, "category not found"},
    .deleted = "category deleted",
};

}  // namespace

void ListCategories(db::Database& database, web::Context& ctx) {
  listRecords<kCategories>(ctx, database);
}
void CreateCategory(db::Database& database, web::Context& ctx) {
  createRecord<kCategories>(ctx, database);
}
void UpdateCategory(db::Database& database, web::Context& ctx) {
  updateRecord<kCategories>(ctx, database);
}
void DeleteCategory(db::Database& database, web::Context& ctx) {
  deleteRecord<kCategories>(ctx, database);
}

}  // namespace velbrook::app::blog
