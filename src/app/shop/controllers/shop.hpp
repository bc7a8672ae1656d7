#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/shop/models/shop.hpp"
#include "core/error.hpp"
#include "db/session.hpp"
#include "web/context.hpp"

namespace velbrook::app::shop {

void ListProductCategories(web::Context& ctx);
void CreateProductCategory(web::Context& ctx);
void UpdateProductCategory(web::Context& ctx);
void DeleteProductCategory(web::Context& ctx);

void ListProductTags(web::Context& ctx);
void CreateProductTag(web::Context& ctx);
void UpdateProductTag(web::Context& ctx);
void DeleteProductTag(web::Context& ctx);

void ListProducts(web::Context& ctx);
void GetProduct(web::Context& ctx);
void CreateProduct(web::Context& ctx);
void UpdateProduct(web::Context& ctx);
void DeleteProduct(web::Context& ctx);

// The caller's own cart ("user_id" of the sign-in guard); another user's lines answer like
// missing ones.
void GetMyCart(web::Context& ctx);
void AddCartItem(web::Context& ctx);
void UpdateCartItem(web::Context& ctx);
void DeleteCartItem(web::Context& ctx);

// Makes the live product's category and tag links exactly the live records named by each list;
// an absent list leaves those links alone. Separate statements: the first failure is returned
// and what was written before it stays.
core::Result<void> assignProductRelations(
    db::Session& session, std::uint64_t productID,
    const std::optional<std::vector<std::uint64_t>>& categoryIDs,
    const std::optional<std::vector<std::uint64_t>>& tagIDs);

// The user's cart (the live one with the lowest id), inserted when there is none. Callers hold
// the user's cart lock, so two first additions at once still make one cart.
core::Result<Cart> ensureCart(db::Session& session, std::uint64_t userID);

}  // namespace velbrook::app::shop
