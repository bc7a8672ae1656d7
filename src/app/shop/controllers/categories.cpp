/*
 * Answers list, create, update and delete for product categories by giving one constant to the
 * shared record functions as a template argument.
 */
#include "app/common/resource.hpp"
#include "app/shop/controllers/listings.hpp"
#include "app/shop/controllers/requests.hpp"
#include "app/shop/controllers/shop.hpp"

// The parent is not checked here: the foreign key refuses an unknown one, which answers as a
// failed write.

namespace velbrook::app::shop {

namespace {

// Children is named under listRelations, not under relations as the product's links are. A failed
// create or update answers 409, which is therefore also the answer to a refused parent. No get
// answer is set, as no handler here fetches a single category; the slug filter of kCategoryListing
// covers that lookup.
constexpr Resource<ProductCategory, UpsertProductCategoryRequest> kCategories{
    .listRelations = {db::relation(&ProductCategory::Children)},
    .listing = kCategoryListing,
    .notFound = {404, "category not found"},
    .list = {500, "failed to fetch categories"},
    .create = {409, "failed to create category"},
    .fetch = {500, "failed to fetch category"},
    .update = {409, "failed to update category"},
    .remove = {500, "failed to delete category"},
    .deleted = "category deleted",
};

}  // namespace

void ListProductCategories(db::Database& database, web::Context& ctx) {
  listRecords<kCategories>(ctx, database);
}
void CreateProductCategory(db::Database& database, web::Context& ctx) {
  createRecord<kCategories>(ctx, database);
}
void UpdateProductCategory(db::Database& database, web::Context& ctx) {
  updateRecord<kCategories>(ctx, database);
}
void DeleteProductCategory(db::Database& database, web::Context& ctx) {
  deleteRecord<kCategories>(ctx, database);
}

}  // namespace velbrook::app::shop
