#include "app/common/resource.hpp"
#include "app/shop/controllers/path_id.hpp"
#include "app/shop/controllers/requests.hpp"
#include "app/shop/controllers/shop.hpp"
#include "db/link_replacement.hpp"

// Products answer as read back after a write, so the price shows as the column stored it.

namespace velbrook::app::shop {

core::Result<void> assignProductRelations(
    db::Session& session, std::uint64_t productID,
    const std::optional<std::vector<std::uint64_t>>& categoryIDs,
    const std::optional<std::vector<std::uint64_t>>& tagIDs) {
  auto product = db::findByID<Product>(session, productID);
  if (!product) return std::unexpected(product.error());
  const auto& [categories, tags] = Product::relations();
  if (auto linked = db::replaceLinks(session, *product, categories, categoryIDs); !linked) {
    return linked;
  }
  return db::replaceLinks(session, *product, tags, tagIDs);
}

namespace {

core::Result<void> linkProduct(db::Session& session, const Product& product,
                               const UpsertProductRequest& request) {
  return assignProductRelations(session, product.ID, request.CategoryIDs, request.TagIDs);
}

const Resource<Product, UpsertProductRequest> kProducts{
    .readID = parseShopRecordID,
    .relations = {"Categories", "Tags"},
    .notFound = {404, "product not found"},
    .list = {500, "failed to fetch products"},
    .get = {500, "failed to fetch product"},
    .create = {409, "failed to create product"},
    .fetch = {500, "failed to fetch product"},
    .update = {409, "failed to update product"},
    .remove = {500, "failed to delete product"},
    .deleted = "product deleted",
    .links = linkProduct,
    .linksFailed = {500, "failed to assign product relations"},
};

}  // namespace

void ListProducts(web::Context& ctx) {
  listRecords(ctx, kProducts);
}
void GetProduct(web::Context& ctx) {
  getRecord(ctx, kProducts);
}
void CreateProduct(web::Context& ctx) {
  createRecord(ctx, kProducts);
}
void UpdateProduct(web::Context& ctx) {
  updateRecord(ctx, kProducts);
}
void DeleteProduct(web::Context& ctx) {
  deleteRecord(ctx, kProducts);
}

}  // namespace velbrook::app::shop
