#include "app/common/resource.hpp"
#include "app/shop/controllers/path_id.hpp"
#include "app/shop/controllers/requests.hpp"
#include "app/shop/controllers/shop.hpp"

// The parent is not checked here: the foreign key refuses an unknown one, which answers as a
// failed write.

namespace velbrook::app::shop {

namespace {

const Resource<ProductCategory, UpsertProductCategoryRequest> kCategories{
    .readID = parseShopRecordID,
    .listRelations = {"Children"},
    .notFound = {404, "category not found"},
    .list = {500, "failed to fetch categories"},
    .create = {409, "failed to create category"},
    .fetch = {500, "failed to fetch category"},
    .update = {409, "failed to update category"},
    .remove = {500, "failed to delete category"},
    .deleted = "category deleted",
};

}  // namespace

void ListProductCategories(web::Context& ctx) {
  listRecords(ctx, kCategories);
}
void CreateProductCategory(web::Context& ctx) {
  createRecord(ctx, kCategories);
}
void UpdateProductCategory(web::Context& ctx) {
  updateRecord(ctx, kCategories);
}
void DeleteProductCategory(web::Context& ctx) {
  deleteRecord(ctx, kCategories);
}

}  // namespace velbrook::app::shop
