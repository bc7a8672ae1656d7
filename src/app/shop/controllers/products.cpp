/*
 * Answers list, get, create, update and delete for products, with one constant handed to the
 * shared record functions. A product also has links to categories and tags, whose ids arrive
 * beside the record in the request body; the constant pairs them with their relations.
 */
#include "app/common/resource.hpp"
#include "app/shop/controllers/listings.hpp"
#include "app/shop/controllers/requests.hpp"
#include "app/shop/controllers/shop.hpp"

// Products answer as read back after a write, so the price shows as the column stored it.

namespace velbrook::app::shop {

namespace {

// Both relations appear twice: under relations, and under links with the request member that holds
// the ids, so a new linked type belongs in both places. Failed links have their own answer of 500,
// whereas a failed create or update answers 409.
constexpr Resource<Product, UpsertProductRequest> kProducts{
    .relations = {db::relation(&Product::Categories), db::relation(&Product::Tags)},
    .listing = kProductListing,
    .notFound = {404, "product not found"},
    .list = {500, "failed to fetch products"},
    .get = {500, "failed to fetch product"},
    .create = {409, "failed to create product"},
    .fetch = {500, "failed to fetch product"},
    .update = {409, "failed to update product"},
    .remove = {500, "failed to delete product"},
    .deleted = "product deleted",
    .links = {{{db::relation(&Product::Categories), &UpsertProductRequest::CategoryIDs},
               {db::relation(&Product::Tags), &UpsertProductRequest::TagIDs}}},
    .linksFailed = {500, "failed to assign product relations"},
};

}  // namespace

void ListProducts(db::Database& database, web::Context& ctx) {
  listRecords<kProducts>(ctx, database);
}
void GetProduct(db::Database& database, web::Context& ctx) {
  getRecord<kProducts>(ctx, database);
}
void CreateProduct(db::Database& database, web::Context& ctx) {
  createRecord<kProducts>(ctx, database);
}
void UpdateProduct(db::Database& database, web::Context& ctx) {
  updateRecord<kProducts>(ctx, database);
}
void DeleteProduct(db::Database& database, web::Context& ctx) {
  deleteRecord<kProducts>(ctx, database);
}

}  // namespace velbrook::app::shop
