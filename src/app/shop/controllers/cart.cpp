#include <fmt/format.h>

#include <chrono>

#include "app/accounts/controllers/guards.hpp"
#include "app/common/resource.hpp"
#include "app/shop/controllers/requests.hpp"
#include "app/shop/controllers/shop.hpp"

// Every change to a user's cart runs under that user's named database lock, held across its
// statements: two first additions at once find the cart the other made instead of making a
// second, and two additions of one product merge into one line. Each statement still commits on
// its own, so a cart made by an addition whose later step fails stays.

namespace velbrook::app::shop {

namespace {

// How long a change waits for the same user's change before it gives up.
constexpr std::chrono::seconds kCartLockWait{10};

constexpr Answer kFetchCart{500, "failed to fetch cart"};
constexpr Answer kGetCart{500, "failed to get cart"};
constexpr Answer kAddItem{500, "failed to add cart item"};

constexpr Resource<CartItem, UpsertCartItemRequest> kCartItems{
    .idParam = "itemId",
    .notFound = {404, "cart item not found"},
    .fetch = {500, "failed to fetch cart item"},
    .update = {500, "failed to update cart item"},
    .remove = {500, "failed to delete cart item"},
    .deleted = "cart item deleted",
};

// Runs `change` under the user's cart lock; `lockFailed` answers when the lock is not to be had.
// `change` answers by itself.
template <class Change>
void changeCart(web::Context& ctx, db::Database& database, std::uint64_t userID,
                const Answer& lockFailed, Change&& change) {
  auto done = database.withLock(fmt::format("velbrook.cart.{}", userID), kCartLockWait,
                                [&](db::Session& session) -> core::Result<void> {
                                  change(session);
                                  return {};
                                });
  if (!done) respondFailure(ctx, done.error(), lockFailed);
}

// The user's live line `itemID`, answering 404 or 500 itself when there is none.
std::optional<CartItem> ownedLine(web::Context& ctx, db::Session& session, std::uint64_t itemID,
                                  std::uint64_t userID) {
  auto line = db::findOwned(session, itemID, &CartItem::CartID, &Cart::UserID, userID);
  if (!line) {
    respondFailure(ctx, line.error(), kCartItems.fetch, kCartItems.notFound);
    return std::nullopt;
  }
  return std::move(*line);
}

}  // namespace

core::Result<Cart> ensureCart(db::Session& session, std::uint64_t userID) {
  auto cart = db::findFirst<Cart>(session, db::where(&Cart::UserID, userID));
  if (cart || cart.error().kind != core::ErrorKind::NotFound) return cart;
  Cart created;
  created.UserID = userID;
  if (auto inserted = db::create(session, created); !inserted) {
    return std::unexpected(inserted.error());
  }
  return created;
}

void GetMyCart(db::Database& database, web::Context& ctx) {
  auto cart =
      db::findFirst<Cart>(database, db::where(&Cart::UserID, accounts::signedIn(ctx).UserID));
  if (!cart && cart.error().kind == core::ErrorKind::NotFound) {
    return json::respondForm(ctx, 200, NoCart{});
  }
  if (!cart) return respondFailure(ctx, cart.error(), kFetchCart);
  constexpr db::RelationPath kItemsWithProducts = db::relation(&Cart::Items, &CartItem::Product);
  if (auto loaded = db::loadRelation(database, *cart, kItemsWithProducts.text()); !loaded) {
    return respondFailure(ctx, loaded.error(), kFetchCart);
  }
  respondRecord(ctx, 200, *cart);
}

// A product already in the cart has its quantity raised; otherwise a new line holds it.
void AddCartItem(db::Database& database, web::Context& ctx) {
  auto request = json::bindBody<UpsertCartItemRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  std::uint64_t userID = accounts::signedIn(ctx).UserID;
  changeCart(ctx, database, userID, kGetCart, [&](db::Session& session) {
    auto cart = ensureCart(session, userID);
    if (!cart) return respondFailure(ctx, cart.error(), kGetCart);
    auto line = db::findFirst<CartItem>(
        session, db::where(&CartItem::CartID, cart->ID) &&
                     db::where(&CartItem::ProductID, request->record.ProductID));
    if (!line && line.error().kind != core::ErrorKind::NotFound) {
      return respondFailure(ctx, line.error(), kCartItems.fetch);
    }
    if (!line) {
      CartItem item = json::recordFrom(*request);
      item.CartID = cart->ID;
      if (auto created = db::create(session, item); !created) {
        return respondFailure(ctx, created.error(), kAddItem);
      }
      return respondRecord(ctx, 201, item);
    }
    auto raised = db::increment(session, *line, &CartItem::Quantity, request->record.Quantity);
    if (!raised) return respondFailure(ctx, raised.error(), kCartItems.update);
    // The stored sum; should that read fail, the sum as this addition made it.
    auto stored = db::findByID<CartItem>(session, line->ID);
    if (!stored) line->Quantity += request->record.Quantity;
    respondRecord(ctx, 200, stored ? *stored : *line);
  });
}

// Replaces the line's product and quantity; nothing is merged.
void UpdateCartItem(db::Database& database, web::Context& ctx) {
  auto itemID = readPathID(ctx, kCartItems.idParam);
  if (!itemID) return;
  auto request = json::bindBody<UpsertCartItemRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  std::uint64_t userID = accounts::signedIn(ctx).UserID;
  changeCart(ctx, database, userID, kCartItems.fetch, [&](db::Session& session) {
    auto line = ownedLine(ctx, session, *itemID, userID);
    if (!line) return;
    updateFrom<kCartItems>(ctx, session, std::move(*line), *request);
  });
}

void DeleteCartItem(db::Database& database, web::Context& ctx) {
  auto itemID = readPathID(ctx, kCartItems.idParam);
  if (!itemID) return;
  std::uint64_t userID = accounts::signedIn(ctx).UserID;
  changeCart(ctx, database, userID, kCartItems.fetch, [&](db::Session& session) {
    auto line = ownedLine(ctx, session, *itemID, userID);
    if (!line) return;
    deleteFrom<kCartItems>(ctx, session, line->ID);
  });
}

}  // namespace velbrook::app::shop
