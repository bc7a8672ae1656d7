#include "app/common/resource.hpp"
#include "app/shop/controllers/path_id.hpp"
#include "app/shop/controllers/requests.hpp"
#include "app/shop/controllers/shop.hpp"

namespace velbrook::app::shop {

namespace {

const Resource<ProductTag, UpsertProductTagRequest> kTags{
    .readID = parseShopRecordID,
    .notFound = {404, "tag not found"},
    .list = {500, "failed to fetch tags"},
    .create = {409, "failed to create tag"},
    .fetch = {500, "failed to fetch tag"},
    .update = {409, "failed to update tag"},
    .remove = {500, "failed to delete tag"},
    .deleted = "tag deleted",
};

}  // namespace

void ListProductTags(web::Context& ctx) {
  listRecords(ctx, kTags);
}
void CreateProductTag(web::Context& ctx) {
  createRecord(ctx, kTags);
}
void UpdateProductTag(web::Context& ctx) {
  updateRecord(ctx, kTags);
}
void DeleteProductTag(web::Context& ctx) {
  deleteRecord(ctx, kTags);
}

}  // namespace velbrook::app::shop
