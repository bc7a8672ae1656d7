// Resource declarations that must not compile, one per MISTAKE value; 0 is the correct form,
// which must. tests/compile/check.cmake compiles each and checks the compiler's reason.

#include "app/common/resource.hpp"
#include "app/shop/controllers/requests.hpp"

namespace velbrook::app::shop {

#if MISTAKE == 0
constexpr Resource<Product, UpsertProductRequest> kProducts{
    .relations = {db::relation(&Product::Categories), db::relation(&Product::Tags)},
    .notFound = {404, "product not found"},
    .list = {500, "failed to fetch products"},
    .create = {409, "failed to create product"},
    .links = {{{db::relation(&Product::Tags), &UpsertProductRequest::TagIDs}}},
    .linksFailed = {500, "failed to assign product relations"},
};
constexpr db::RelationPath kItemsWithProducts = db::relation(&Cart::Items, &CartItem::Product);
static_assert(kItemsWithProducts.text() == "Items.Product");
#elif MISTAKE == 1
// The list answer is left out of a resource that is listed.
constexpr Resource<Product, UpsertProductRequest> kProducts{
    .notFound = {404, "product not found"},
    .create = {409, "failed to create product"},
};
#elif MISTAKE == 2
// A misspelt relation.
constexpr Resource<Product, UpsertProductRequest> kProducts{
    .relations = {db::relation(&Product::Categoris)},
};
#elif MISTAKE == 3
// A member that holds no relation.
constexpr db::RelationPath kTitle = db::relation(&Product::Title);
#elif MISTAKE == 4
// A nested relation of another record than the one the first relation holds.
constexpr db::RelationPath kWrong = db::relation(&Cart::Items, &Product::Tags);
#elif MISTAKE == 5
// Links without the answer for their failure.
constexpr Resource<Product, UpsertProductRequest> kProducts{
    .create = {409, "failed to create product"},
    .links = {{{db::relation(&Product::Tags), &UpsertProductRequest::TagIDs}}},
};
#endif

#if MISTAKE == 0 || MISTAKE == 1 || MISTAKE == 5
void list(web::Context& ctx, db::Session& session) {
  listRecords<kProducts>(ctx, session);
}
void create(web::Context& ctx, db::Session& session) {
  createRecord<kProducts>(ctx, session);
}
#endif

}  // namespace velbrook::app::shop
