#include <fmt/format.h>

#include <chrono>

#include "app/common/resource.hpp"
#include "app/shop/controllers/path_id.hpp"
#include "app/shop/controllers/requests.hpp"
#include "app/shop/controllers/shop.hpp"

// Every change to a user's cart runs under that user's named database lock, held across its
// statements: two first additions at once find the cart the other made instead of making a
// second, and two additions of one product merge into one line. Each statement still commits on
// its own, so a cart made by an addition whose later step fails stays.

namespace velbrook::app::shop {

namespace {

constexpr std::string_view kUserCart = "`user_id` = ?";
constexpr std::string_view kCartLine = "`cart_id` = ? AND `product_id` = ?";
constexpr std::string_view kOwnerJoin = "JOIN `carts` ON `carts`.`id` = `cart_items`.`cart_id`";
constexpr std::string_view kOwnedLine = "`cart_items`.`id` = ? AND `carts`.`user_id` = ?";

// How long a change waits for the same user's change before it gives up.
constexpr std::chrono::seconds kCartLockWait{10};

const Answer kFetchCart{500, "failed to fetch cart"};
const Answer kGetCart{500, "failed to get cart"};
const Answer kAddItem{500, "failed to add cart item"};

const Resource<CartItem, UpsertCartItemRequest> kCartItems{
    .notFound = {404, "cart item not found"},
    .fetch = {500, "failed to fetch cart item"},
    .update = {500, "failed to update cart item"},
    .remove = {500, "failed to delete cart item"},
    .deleted = "cart item deleted",
};

// Runs `change` under the user's cart lock; `lockFailed` answers when the lock (or the database)
// is not to be had. `change` answers by itself.
template <class Change>
void changeCart(web::Context& ctx, std::uint64_t userID, const Answer& lockFailed,
                Change&& change) {
  db::Database* database = config::DB();
  if (!database) return respondFailure(ctx, config::notConnected(), lockFailed);
  auto done = database->withLock(fmt::format("velbrook.cart.{}", userID), kCartLockWait,
                                 [&](db::Session& session) -> core::Result<void> {
                                   change(session);
                                   return {};
                                 });
  if (!done) respondFailure(ctx, done.error(), lockFailed);
}

// The user's live line `itemID`, answering 404 or 500 itself when there is none.
std::optional<CartItem> ownedLine(web::Context& ctx, db::Session& session, std::uint64_t itemID,
                                  std::uint64_t userID) {
  auto line = db::findFirstJoined<CartItem>(session, kOwnerJoin, kOwnedLine, {itemID, userID});
  if (!line) {
    respondFailure(ctx, line.error(), kCartItems.fetch, kCartItems.notFound);
    return std::nullopt;
  }
  return std::move(*line);
}

}  // namespace

core::Result<Cart> ensureCart(db::Session& session, std::uint64_t userID) {
  auto cart = db::findFirst<Cart>(session, kUserCart, {userID});
  if (cart || cart.error().kind != core::ErrorKind::NotFound) return cart;
  Cart created;
  created.UserID = userID;
  if (auto inserted = db::create(session, created); !inserted) {
    return std::unexpected(inserted.error());
  }
  return created;
}

void GetMyCart(web::Context& ctx) {
  db::Database* database = config::DB();
  if (!database) return respondFailure(ctx, config::notConnected(), kFetchCart);
  auto cart = db::findFirst<Cart>(*database, kUserCart, {ctx.getUint("user_id")});
  if (!cart && cart.error().kind == core::ErrorKind::NotFound) {
    // No cart yet: an empty one is shown, none is made.
    return json::respond(ctx, 200, [](json::Writer& w) {
      w.beginObject().key("items").beginArray().endArray().endObject();
    });
  }
  if (!cart) return respondFailure(ctx, cart.error(), kFetchCart);
  if (auto loaded = db::loadRelation(*database, *cart, "Items.Product"); !loaded) {
    return respondFailure(ctx, loaded.error(), kFetchCart);
  }
  respondRecord(ctx, 200, *cart);
}

// A product already in the cart has its quantity raised; otherwise a new line holds it.
void AddCartItem(web::Context& ctx) {
  auto request = json::bindBody<UpsertCartItemRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  std::uint64_t userID = ctx.getUint("user_id");
  changeCart(ctx, userID, kGetCart, [&](db::Session& session) {
    auto cart = ensureCart(session, userID);
    if (!cart) return respondFailure(ctx, cart.error(), kGetCart);
    auto line = db::findFirst<CartItem>(session, kCartLine, {cart->ID, request->ProductID});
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
    auto raised = db::increment(session, *line, "quantity", request->Quantity);
    if (!raised) return respondFailure(ctx, raised.error(), kCartItems.update);
    // The stored sum; should that read fail, the sum as this addition made it.
    auto stored = db::findByID<CartItem>(session, line->ID);
    if (!stored) line->Quantity += request->Quantity;
    respondRecord(ctx, 200, stored ? *stored : *line);
  });
}

// Replaces the line's product and quantity; nothing is merged.
void UpdateCartItem(web::Context& ctx) {
  auto itemID = parseShopID(ctx, "itemId");
  if (!itemID) return;
  auto request = json::bindBody<UpsertCartItemRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  std::uint64_t userID = ctx.getUint("user_id");
  changeCart(ctx, userID, kCartItems.fetch, [&](db::Session& session) {
    auto line = ownedLine(ctx, session, *itemID, userID);
    if (!line) return;
    updateFrom(ctx, kCartItems, session, std::move(*line), *request);
  });
}

void DeleteCartItem(web::Context& ctx) {
  auto itemID = parseShopID(ctx, "itemId");
  if (!itemID) return;
  std::uint64_t userID = ctx.getUint("user_id");
  changeCart(ctx, userID, kCartItems.fetch, [&](db::Session& session) {
    auto line = ownedLine(ctx, session, *itemID, userID);
    if (!line) return;
    auto removed = db::softDelete<CartItem>(session, line->ID);
    if (!removed) return respondFailure(ctx, removed.error(), kCartItems.remove);
    if (*removed == 0) {
      return json::respondError(ctx, kCartItems.notFound.status, kCartItems.notFound.text);
    }
    json::respondMessage(ctx, 200, kCartItems.deleted);
  });
}

}  // namespace velbrook::app::shop
