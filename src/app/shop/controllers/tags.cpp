/*
 * Serves the tag operations by passing each request to shared record templates, with what is
 * particular to tags gathered in one constant.
 */
#include "app/common/resource.hpp"
#include "app/shop/controllers/listings.hpp"
#include "app/shop/controllers/requests.hpp"
#include "app/shop/controllers/shop.hpp"

namespace velbrook::app::shop {

namespace {

// The handlers below take this as a template argument, so its contents are fixed at compile time.
// Create and update failures carry 409, while the list, fetch and remove failures carry 500.
constexpr Resource<ProductTag, UpsertProductTagRequest> kTags{
    .listing = kTagListing,
    .notFound = {404, "tag not found"},
    .list = {500, "failed to fetch tags"},
    .create = {409, "failed to create tag"},
    .fetch = {500, "failed to fetch tag"},
    .update = {409, "failed to update tag"},
    .remove = {500, "failed to delete tag"},
    .deleted = "tag deleted",
};

}  // namespace

void ListProductTags(db::Database& database, web::Context& ctx) {
  listRecords<kTags>(ctx, database);
}
void CreateProductTag(db::Database& database, web::Context& ctx) {
  createRecord<kTags>(ctx, database);
}
void UpdateProductTag(db::Database& database, web::Context& ctx) {
  updateRecord<kTags>(ctx, database);
}
void DeleteProductTag(db::Database& database, web::Context& ctx) {
  deleteRecord<kTags>(ctx, database);
}

}  // namespace velbrook::app::shop
