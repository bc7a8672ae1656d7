#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "app/shop/models/shop.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "json/form.hpp"
#include "web/context.hpp"

namespace velbrook::app::shop {

// The cart shown to a user who has none yet: no lines (looking makes no cart).
struct NoCart {
  std::vector<CartItem> Items;

  static constexpr auto form() {
    return json::Form{"NoCart", std::tuple{json::key("items", &NoCart::Items)}};
  }
};

void ListProductCategories(db::Database& database, web::Context& ctx);
void CreateProductCategory(db::Database& database, web::Context& ctx);
void UpdateProductCategory(db::Database& database, web::Context& ctx);
void DeleteProductCategory(db::Database& database, web::Context& ctx);

void ListProductTags(db::Database& database, web::Context& ctx);
void CreateProductTag(db::Database& database, web::Context& ctx);
void UpdateProductTag(db::Database& database, web::Context& ctx);
void DeleteProductTag(db::Database& database, web::Context& ctx);

void ListProducts(db::Database& database, web::Context& ctx);
void GetProduct(db::Database& database, web::Context& ctx);
void CreateProduct(db::Database& database, web::Context& ctx);
void UpdateProduct(db::Database& database, web::Context& ctx);
void DeleteProduct(db::Database& database, web::Context& ctx);

// The caller's own cart ("user_id" of the sign-in guard); another user's lines answer like
// missing ones.
void GetMyCart(db::Database& database, web::Context& ctx);
void AddCartItem(db::Database& database, web::Context& ctx);
void UpdateCartItem(db::Database& database, web::Context& ctx);
void DeleteCartItem(db::Database& database, web::Context& ctx);

// The user's cart (the live one with the lowest id), inserted when there is none. Callers hold
// the user's cart lock, so two first additions at once still make one cart.
core::Result<Cart> ensureCart(db::Session& session, std::uint64_t userID);

}  // namespace velbrook::app::shop
