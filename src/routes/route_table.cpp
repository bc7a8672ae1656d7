/*
 * Sets up the service's routes and, from the same calls, the documents that describe them. Setup
 * enters the documentation UI, then builds groups that differ in guards and revalidation; each
 * group passes its routes to the engine and appends their descriptions to one shared list. When
 * the last route is in, that list is registered for the UI and handed to the OpenAPI handler
 * together with the conventions, which add what the surrounding middleware answers. The order
 * matters at the end: the documents are made from what the list holds by then.
 */
#include "routes/route_table.hpp"

#include "app/accounts/controllers/guards.hpp"
#include "app/accounts/controllers/password_change.hpp"
#include "app/accounts/controllers/password_reset.hpp"
#include "app/accounts/controllers/requests.hpp"
#include "app/accounts/controllers/social.hpp"
#include "app/accounts/controllers/token_pair.hpp"
#include "app/accounts/controllers/user.hpp"
#include "app/blog/controllers/blog.hpp"
#include "app/blog/controllers/listings.hpp"
#include "app/blog/controllers/requests.hpp"
#include "app/common/listing.hpp"
#include "app/policy/controllers/policy.hpp"
#include "app/policy/controllers/rate_limit.hpp"
#include "app/policy/controllers/requests.hpp"
#include "app/settings/controllers/requests.hpp"
#include "app/settings/controllers/settings.hpp"
#include "app/shop/controllers/listings.hpp"
#include "app/shop/controllers/requests.hpp"
#include "app/shop/controllers/shop.hpp"
#include "docs/docs.hpp"
#include "docs/schema.hpp"
#include "json/answer.hpp"
#include "pkg/swaggerui/initializer.hpp"
#include "routes/documented_group.hpp"
#include "web/conditional_get.hpp"
#include "web/with.hpp"

namespace velbrook::routes {

namespace accounts = app::accounts;
namespace blog = app::blog;
namespace policy = app::policy;
namespace settings = app::settings;
namespace shop = app::shop;
using docs::body;
using docs::either;
using docs::okMessage;
using docs::path;
using docs::query;
using docs::record;
using docs::records;
using web::with;

namespace {

// Belongs to the 429 answer in conventions(), whose body is policy::RateLimited.
constexpr docs::Header kRefusedHeaders[] = {
    {policy::kRetryAfterHeader, "seconds until the rule's window ends"}};

// What the steps around the handlers add to the OpenAPI document's operations.
docs::Conventions conventions() {
  // Held in one place so that the routes need not repeat it: no route below lists 429, for
  // instance. The header names come from the constants of the policy, app and web modules, so a
  // renamed header is renamed here too. The texts for kLimitHeaders depend on the array's order: 0
  // is the allowance, 1 the remainder, 2 the time left.
  return {
      // DynamicCORS refuses a blocked origin; DynamicRateLimit refuses a client over its rule.
      .policy = {403, record<policy::RateLimited>(429, kRefusedHeaders)},
      .counted = {{policy::kLimitHeaders[0], "requests the rule allows in its window"},
                  {policy::kLimitHeaders[1], "requests left in the current window"},
                  {policy::kLimitHeaders[2], "seconds until the current window ends"}},
      .paged = {{app::kTotalCountHeader, "live rows that match the filters (paged answers)"},
                {app::kLinkHeader, "RFC 8288 links to the first, next and previous page",
                 "string"}},
      .revalidated = {{web::kEntityTagHeader, "strong entity tag of the answer's bytes", "string"}},
  };
}

}  // namespace

// Throws std::invalid_argument, by way of DocumentedGroup, when a route's documentation does not
// fit its pattern, so a mistake in this table shows as soon as Setup runs. with() joins a
// controller to the database, mailer or queue it needs and yields the plain web::Handler that the
// groups take; the arguments after the controller differ from route to route.
void Setup(web::Engine& engine, db::Database& database, const mailer::Mailer& mailer,
           core::BackgroundQueue& background) {
  // Entered on the engine itself, not through a DocumentedGroup, so the UI does not appear in the
  // API document. It can come before the document is registered because the UI's handler looks the
  // document up on each request, not when it is built.
  engine.GET("/swagger/*any", swaggerui::Handler());

  // Shared by all the groups below, which keep a pointer to it and append on every call. It must
  // therefore be declared before them and stay in place while they are in use. Entries stand in
  // the order of the calls.
  docs::Routes routes;

  // Security::None records both security flags as false. Revalidation is left at its default, so
  // the GET routes of this group are documented without a 304.
  DocumentedGroup auth(engine.group("/api/v1/auth"), routes, Security::None);
  // In the responses, record<T>() names the body type of an answer, and a bare number such as 400
  // gives only the status. The mailer is passed without the background queue here, unlike in the
  // two other routes that send mail.
  auth.POST("/register", with(accounts::Register, database, mailer),
            {.tag = "Auth",
             .summary = "Register a new user",
             .description = "Creates an unverified account and mails a verification link.",
             .body = body<accounts::RegisterRequest>("register payload"),
             .responses = {record<accounts::Registered>(201), 400, 409},
             .alsoAnswers = {500}});
  // The token travels in the query, so it is no path parameter: the pattern has none either, and
  // handle() compares two empty lists.
  auth.GET("/verify-email", with(accounts::VerifyEmail, database),
           {.tag = "Auth",
            .summary = "Verify email address",
            .description = "Marks the account of the mailed verification token as verified.",
            .params = {query("token", "email verification token")},
            .responses = {record<json::MessageEnvelope>(), 400, 500}});
  auth.POST("/login", with(accounts::Login, database),
            {.tag = "Auth",
             .summary = "Login with email/password",
             .description = "Returns an access token and a refresh token for a verified account.",
             .body = body<accounts::LoginRequest>("login payload"),
             .responses = {record<accounts::TokenPair>(), 400, 401},
             .alsoAnswers = {403, 500}});
  // Documents an AccessToken, not the TokenPair of login: the caller gets no new refresh token
  // from this route.
  auth.POST("/refresh", with(accounts::RefreshToken, database),
            {.tag = "Auth",
             .summary = "Refresh access token",
             .description = "Trades a valid refresh token for a new access token.",
             .body = body<accounts::RefreshRequest>("refresh payload"),
             .responses = {record<accounts::AccessToken>(), 400, 401},
             .alsoAnswers = {403, 500}});
  // Only okMessage and 400 are listed on purpose with the promise to answer alike: a status that
  // depended on the account would tell a caller which addresses are registered. Keep that in mind
  // before adding a 404 or 409. The queue is passed besides the mailer.
  auth.POST("/verify-email/resend",
            with(accounts::ResendVerification, database, mailer, background),
            {.tag = "Auth",
             .summary = "Send a new verification link",
             .description = "Answers alike for every address; a live unverified account gets a "
                            "new link, and the earlier one stops working.",
             .body = body<accounts::EmailRequest>("address payload"),
             .responses = {okMessage, 400}});
  // The same rule as for the resend route holds: the answer must not depend on whether the address
  // has an account.
  auth.POST("/password/forgot", with(accounts::ForgotPassword, database, mailer, background),
            {.tag = "Auth",
             .summary = "Request a password reset",
             .description = "Answers alike for every address; a live account gets a reset link "
                            "(at most one a minute).",
             .body = body<accounts::EmailRequest>("address payload"),
             .responses = {okMessage, 400}});
  // The reset token is part of the body, unlike the verification token above, which comes in the
  // query. The route sits in the unguarded group because someone who has lost the password cannot
  // sign in; the mailed token stands in for that.
  auth.POST("/password/reset", with(accounts::ResetPassword, database),
            {.tag = "Auth",
             .summary = "Reset password",
             .description = "Sets a new password with a mailed reset token, which works once; "
                            "earlier refresh tokens stop working.",
             .body = body<accounts::ResetPasswordRequest>("reset payload"),
             .responses = {okMessage, 400, 500}});

  // Passed without with(), as the controller needs nothing but the request context. The state
  // cookie it sets is the counterpart of the state that the callback checks, so a client has to
  // carry the cookie from this call to the next.
  auth.GET("/google/login", accounts::GoogleLogin,
           {.tag = "Auth",
            .summary = "Start Google OAuth login",
            .description = "Sets the state cookie and returns Google's authorization address.",
            .responses = {record<accounts::AuthURL>(), 503},
            .alsoAnswers = {500}});
  // The state and code parameters are those an OAuth 2.0 provider appends when it redirects the
  // browser back. This is where the flow first needs the database, and it ends in the same
  // TokenPair as a password login.
  auth.GET("/google/callback", with(accounts::GoogleCallback, database),
           {.tag = "Auth",
            .summary = "Google OAuth callback",
            .description = "Checks the state, signs the Google account in and returns the tokens.",
            .params = {query("state", "oauth state"), query("code", "authorization code")},
            .responses = {record<accounts::TokenPair>(), 400, 401, 503},
            .alsoAnswers = {403, 500}});
  auth.GET("/github/login", accounts::GitHubLogin,
           {.tag = "Auth",
            .summary = "Start GitHub OAuth login",
            .description = "Sets the state cookie and returns GitHub's authorization address.",
            .responses = {record<accounts::AuthURL>(), 503},
            .alsoAnswers = {500}});
  // Mirrors the Google callback in parameters and answers, so a client can treat both providers
  // alike; a change to one usually belongs in the other.
  auth.GET("/github/callback", with(accounts::GitHubCallback, database),
           {.tag = "Auth",
            .summary = "GitHub OAuth callback",
            .description = "Checks the state, signs the GitHub account in and returns the tokens.",
            .params = {query("state", "oauth state"), query("code", "authorization code")},
            .responses = {record<accounts::TokenPair>(), 400, 401, 503},
            .alsoAnswers = {403, 500}});
  // Public reads: each 200 answer carries an ETag, and If-None-Match may answer 304.
  DocumentedGroup open(engine.group("/api/v1", web::conditionalGet()), routes, Security::None,
                       Revalidation::ETag);
  // No 304 is written in this group, because handle() appends it to GET routes of a group built
  // with Revalidation::ETag. Here the recorded list becomes the setting record, 404, 500 and then
  // 304. Both group arguments must agree: conditionalGet() does the work, while the enum value
  // only documents it.
  open.GET("/settings", with(settings::GetSetting, database),
           {.tag = "Settings",
            .summary = "Get global setting",
            .description = "Returns the latest global setting record.",
            .responses = {record<settings::Setting>(), 404, 500}});
  // The query parameters are derived from a listing description instead of being written out. A
  // default Listing<settings::Hero>{} serves here, while the blog and shop routes pass named
  // constants. None of them may yield a path parameter, since these patterns have none and
  // handle() would throw.
  open.GET("/settings/heroes", with(settings::ListHeroes, database),
           {.tag = "Settings",
            .summary = "List heroes",
            .description = "Returns all hero banners, newest first.",
            .params = app::listParams(app::Listing<settings::Hero>{}),
            .responses = {records<settings::Hero>(), 400, 500}});

  // The blog routes give no description, which handle() accepts: it insists only on a tag, a
  // summary and at least one response.
  open.GET("/blog/categories", with(blog::ListCategories, database),
           {.tag = "Blog",
            .summary = "List blog categories",
            .params = app::listParams(blog::kCategoryListing),
            .responses = {records<blog::Category>(), 400, 500}});
  open.GET("/blog/tags", with(blog::ListTags, database),
           {.tag = "Blog",
            .summary = "List blog tags",
            .params = app::listParams(blog::kTagListing),
            .responses = {records<blog::Tag>(), 400},
            .alsoAnswers = {500}});
  open.GET("/blog/posts", with(blog::ListPosts, database),
           {.tag = "Blog",
            .summary = "List blog posts",
            .params = app::listParams(blog::kPostListing),
            .responses = {records<blog::Post>(), 400},
            .alsoAnswers = {500}});
  // The name given to path() must equal the one in the pattern. From "/api/v1/blog/posts/:id"
  // handle() extracts "id" and compares it with the documented "id"; writing path("postId") here
  // would make Setup throw.
  open.GET("/blog/posts/:id", with(blog::GetPost, database),
           {.tag = "Blog",
            .summary = "Get blog post",
            .params = {path("id", "post id")},
            .responses = {record<blog::Post>(), 404},
            .alsoAnswers = {500}});
  // blog and shop both have a kCategoryListing and a kTagListing, so the namespace matters:
  // listParams takes either one, and a mix-up would compile and document the wrong parameters.
  open.GET("/shop/categories", with(shop::ListProductCategories, database),
           {.tag = "Shop",
            .summary = "List product categories",
            .description = "Returns all product categories, newest first.",
            .params = app::listParams(shop::kCategoryListing),
            .responses = {records<shop::ProductCategory>(), 400, 500}});
  open.GET("/shop/tags", with(shop::ListProductTags, database),
           {.tag = "Shop",
            .summary = "List product tags",
            .description = "Returns all product tags, newest first.",
            .params = app::listParams(shop::kTagListing),
            .responses = {records<shop::ProductTag>(), 400, 500}});
  // Products are answered with their categories and tags, and the entity tag is taken over the
  // bytes of the answer. A change to a category or tag that shows in this answer therefore makes a
  // cached copy stale, even if no product was touched.
  open.GET("/shop/products", with(shop::ListProducts, database),
           {.tag = "Shop",
            .summary = "List products",
            .description = "Returns all products with their categories and tags, newest first.",
            .params = app::listParams(shop::kProductListing),
            .responses = {records<shop::Product>(), 400, 500}});
  open.GET("/shop/products/:id", with(shop::GetProduct, database),
           {.tag = "Shop",
            .summary = "Get product",
            .description = "Returns one product with its categories and tags.",
            .params = {path("id", "product id")},
            .responses = {record<shop::Product>(), 400, 404, 500}});
  // The prefix is that of the public group; only the guard differs. Security::BearerToken installs
  // nothing, it just marks the routes in the document, so it has to be kept in step with the
  // AuthRequired() middleware beside it. Without conditionalGet() and Revalidation::ETag, the GET
  // routes here neither revalidate nor document a 304.
  DocumentedGroup signedIn(engine.group("/api/v1", accounts::AuthRequired()), routes,
                           Security::BearerToken);
  signedIn.GET("/me", with(accounts::Me, database),
               {.tag = "User",
                .summary = "Get current user info",
                .description = "Returns the identity carried by the access token.",
                .responses = {record<accounts::CurrentUser>(), 401}});
  // Returns a new pair because the change revokes the earlier refresh tokens, the caller's own
  // among them. Without it, the session that changed the password would end with its current
  // access token.
  signedIn.POST("/me/password", with(accounts::ChangePassword, database),
                {.tag = "User",
                 .summary = "Change password",
                 .description = "Sets a new password (an account without one needs no "
                                "current_password), revokes earlier refresh tokens and returns a "
                                "new token pair.",
                 .body = body<accounts::ChangePasswordRequest>("password payload"),
                 .responses = {record<accounts::TokenPair>(), 400, 401, 500}});
  // Lies under /auth but is entered on the guarded group, since the token tells whose refresh
  // tokens to refuse. The auth group above has no guard and could not supply that. The tag sorts
  // the route by subject, independently of the group it is entered on.
  signedIn.POST("/auth/logout", with(accounts::Logout, database),
                {.tag = "Auth",
                 .summary = "Sign out everywhere",
                 .description = "Every refresh token issued to the caller so far is refused; "
                                "access tokens end on their own within 15 minutes.",
                 .responses = {okMessage, 401, 500}});
  // The CORS and rate-limit routes keep their /settings paths and the "Settings" tag, though their
  // controllers and types come from the policy module. Reading them takes a token; changing them
  // is left to the administrator group below.
  signedIn.GET("/settings/cors/whitelist", with(policy::ListCorsWhitelists, database),
               {.tag = "Settings",
                .summary = "List CORS whitelist items",
                .description = "Returns every trusted origin, newest first.",
                .params = app::listParams(app::Listing<policy::CorsWhitelist>{}),
                .responses = {records<policy::CorsWhitelist>(), 400, 500}});
  signedIn.GET("/settings/cors/blacklist", with(policy::ListCorsBlacklists, database),
               {.tag = "Settings",
                .summary = "List CORS blacklist items",
                .description = "Returns every blocked origin, newest first.",
                .params = app::listParams(app::Listing<policy::CorsBlacklist>{}),
                .responses = {records<policy::CorsBlacklist>(), 400, 500}});
  signedIn.GET("/settings/rate-limits", with(policy::ListRateLimits, database),
               {.tag = "Settings",
                .summary = "List rate limits",
                .description = "Returns every rate-limit rule, newest first.",
                .params = app::listParams(app::Listing<policy::RateLimitSetting>{}),
                .responses = {records<policy::RateLimitSetting>(), 400, 500}});

  // The path carries no user or cart id, as the cart is that of the signed-in user. Although it is
  // a GET, it may write, because a missing cart is created. either<> documents one answer with two
  // possible bodies, shop::Cart or shop::NoCart.
  signedIn.GET("/shop/cart", with(shop::GetMyCart, database),
               {.tag = "Shop",
                .summary = "Get my cart",
                .description = "Returns the authenticated user's cart with its items, creating it "
                               "when there is none.",
                .responses = {either<shop::Cart, shop::NoCart>(), 500}});
  // Two successful answers are listed because the call either increments an existing item or
  // creates one, the latter being the 201. Repeating the request is therefore not neutral: it
  // raises the quantity again.
  signedIn.POST("/shop/cart/items", with(shop::AddCartItem, database),
                {.tag = "Shop",
                 .summary = "Add item to my cart",
                 .description = "Creates or increments a cart item for authenticated user.",
                 .body = body<shop::UpsertCartItemRequest>("cart item payload"),
                 .responses = {record<shop::CartItem>(), record<shop::CartItem>(201), 400, 500}});
  // Takes the same body as the POST above but sets the quantity instead of adding to it. For an
  // item holding 3, a request with 2 leaves 2 here, where the POST would make it 5. The parameter
  // is itemId, not id, in the pattern and in path() alike.
  signedIn.PUT("/shop/cart/items/:itemId", with(shop::UpdateCartItem, database),
               {.tag = "Shop",
                .summary = "Update my cart item",
                .description = "Sets the product and quantity of an item in the user's cart.",
                .params = {path("itemId", "cart item id")},
                .body = body<shop::UpsertCartItemRequest>("cart item payload"),
                .responses = {record<shop::CartItem>(), 400, 404, 500}});
  // Like the other DELETE routes in this table, it answers okMessage and not the removed record.
  signedIn.DELETE("/shop/cart/items/:itemId", with(shop::DeleteCartItem, database),
                  {.tag = "Shop",
                   .summary = "Delete item from my cart",
                   .description = "Removes an item from the user's cart.",
                   .params = {path("itemId", "cart item id")},
                   .responses = {okMessage, 400, 404, 500}});
  // Built from signedIn, so the token guard runs first and the administrator guard can rely on a
  // known caller. The empty prefix keeps the paths under /api/v1. administrators() sets
  // Security::Administrator for the document but does not add the guard itself:
  // AdminRequired(database) has to be passed here, or the routes would be documented as restricted
  // while any signed-in user could call them.
  DocumentedGroup admin = signedIn.administrators("", accounts::AdminRequired(database));
  // Has no id, because it works on the latest setting record, the one the public GET on this path
  // returns. It documents two successes: the 201 stands for the first record being created, the
  // other for an update.
  admin.PUT("/settings", with(settings::UpsertSetting, database),
            {.tag = "Settings",
             .summary = "Create or update global setting",
             .description =
                 "Creates the first setting record if none exists, otherwise updates the latest "
                 "one.",
             .body = body<settings::UpsertSettingRequest>("setting payload"),
             .responses = {record<settings::Setting>(), record<settings::Setting>(201), 400, 500}});
  admin.POST("/settings/heroes", with(settings::CreateHero, database),
             {.tag = "Settings",
              .summary = "Create hero",
              .description = "Creates a hero banner.",
              .body = body<settings::UpsertHeroRequest>("hero payload"),
              .responses = {record<settings::Hero>(201), 400, 500}});
  // Shares its request type with the POST above, so a field added to UpsertHeroRequest appears in
  // both bodies. As the update replaces the fields, a client should send the whole hero and not
  // only what changed.
  admin.PUT("/settings/heroes/:id", with(settings::UpdateHero, database),
            {.tag = "Settings",
             .summary = "Update hero",
             .description = "Replaces the fields of a hero banner.",
             .params = {path("id", "hero id")},
             .body = body<settings::UpsertHeroRequest>("hero payload"),
             .responses = {record<settings::Hero>(), 400, 404, 500}});
  // Soft deletion keeps the row but takes it out of the live rows, which are what the total count
  // header of the listings is documented to count.
  admin.DELETE("/settings/heroes/:id", with(settings::DeleteHero, database),
               {.tag = "Settings",
                .summary = "Delete hero",
                .description = "Soft-deletes a hero banner.",
                .params = {path("id", "hero id")},
                .responses = {okMessage, 400, 404, 500}});
  // An entry here has two effects, trust for cross-origin requests and exemption from rate
  // limiting, which is a reason to keep the route behind the administrator guard.
  admin.POST("/settings/cors/whitelist", with(policy::CreateCorsWhitelist, database),
             {.tag = "Settings",
              .summary = "Create CORS whitelist item",
              .description = "Adds a trusted origin, which is also exempt from rate limiting.",
              .body = body<policy::UpsertCorsWhitelistRequest>("cors whitelist payload"),
              .responses = {record<policy::CorsWhitelist>(201), 400, 409}});
  // Lists 409 as the POST does, since an edited entry can conflict with an existing one just as a
  // new entry can.
  admin.PUT("/settings/cors/whitelist/:id", with(policy::UpdateCorsWhitelist, database),
            {.tag = "Settings",
             .summary = "Update CORS whitelist item",
             .description = "Replaces the fields of a trusted origin.",
             .params = {path("id", "whitelist id")},
             .body = body<policy::UpsertCorsWhitelistRequest>("cors whitelist payload"),
             .responses = {record<policy::CorsWhitelist>(), 400, 404, 409},
             .alsoAnswers = {500}});
  admin.DELETE("/settings/cors/whitelist/:id", with(policy::DeleteCorsWhitelist, database),
               {.tag = "Settings",
                .summary = "Delete CORS whitelist item",
                .description = "Soft-deletes a trusted origin.",
                .params = {path("id", "whitelist id")},
                .responses = {okMessage, 400, 404, 500}});
  // A blocked origin is refused by DynamicCORS with the 403 from conventions(). That refusal can
  // meet a caller of other routes as well, so it is documented there and not route by route.
  admin.POST("/settings/cors/blacklist", with(policy::CreateCorsBlacklist, database),
             {.tag = "Settings",
              .summary = "Create CORS blacklist item",
              .description = "Adds a blocked origin.",
              .body = body<policy::UpsertCorsBlacklistRequest>("cors blacklist payload"),
              .responses = {record<policy::CorsBlacklist>(201), 400, 409}});
  admin.PUT("/settings/cors/blacklist/:id", with(policy::UpdateCorsBlacklist, database),
            {.tag = "Settings",
             .summary = "Update CORS blacklist item",
             .description = "Replaces the fields of a blocked origin.",
             .params = {path("id", "blacklist id")},
             .body = body<policy::UpsertCorsBlacklistRequest>("cors blacklist payload"),
             .responses = {record<policy::CorsBlacklist>(), 400, 404, 409},
             .alsoAnswers = {500}});
  admin.DELETE("/settings/cors/blacklist/:id", with(policy::DeleteCorsBlacklist, database),
               {.tag = "Settings",
                .summary = "Delete CORS blacklist item",
                .description = "Soft-deletes a blocked origin.",
                .params = {path("id", "blacklist id")},
                .responses = {okMessage, 400, 404, 500}});
  // Rules apply to route patterns, so changing a pattern in this table can leave a stored rule
  // without its route. What a limited client sees, the three counting headers and the 429 with its
  // retry header, is described in conventions().
  admin.POST("/settings/rate-limits", with(policy::CreateRateLimit, database),
             {.tag = "Settings",
              .summary = "Create rate limit",
              .description = "Adds a rate-limit rule for a route pattern.",
              .body = body<policy::UpsertRateLimitRequest>("rate limit payload"),
              .responses = {record<policy::RateLimitSetting>(201), 400, 409}});
  admin.PUT("/settings/rate-limits/:id", with(policy::UpdateRateLimit, database),
            {.tag = "Settings",
             .summary = "Update rate limit",
             .description = "Replaces the fields of a rate-limit rule.",
             .params = {path("id", "rate limit id")},
             .body = body<policy::UpsertRateLimitRequest>("rate limit payload"),
             .responses = {record<policy::RateLimitSetting>(), 400, 404, 409},
             .alsoAnswers = {500}});
  // The id is that of the rule, not of the route pattern it limits.
  admin.DELETE("/settings/rate-limits/:id", with(policy::DeleteRateLimit, database),
               {.tag = "Settings",
                .summary = "Delete rate limit",
                .description = "Soft-deletes a rate-limit rule.",
                .params = {path("id", "rate limit id")},
                .responses = {okMessage, 400, 404, 500}});

  // Blog writes are entered here and blog reads on the public group, under the same paths. The
  // method alone separates them: GET /api/v1/blog/categories is open, POST needs an administrator.
  admin.POST("/blog/categories", with(blog::CreateCategory, database),
             {.tag = "Blog",
              .summary = "Create blog category",
              .body = body<blog::UpsertCategoryRequest>("category payload"),
              .responses = {record<blog::Category>(201), 400, 409}});
  admin.PUT("/blog/categories/:id", with(blog::UpdateCategory, database),
            {.tag = "Blog",
             .summary = "Update blog category",
             .params = {path("id", "category id")},
             .body = body<blog::UpsertCategoryRequest>("category payload"),
             .responses = {record<blog::Category>(), 400, 404, 409}});
  admin.DELETE("/blog/categories/:id", with(blog::DeleteCategory, database),
               {.tag = "Blog",
                .summary = "Delete blog category",
                .params = {path("id", "category id")},
                .responses = {okMessage, 400, 404}});
  admin.POST("/blog/tags", with(blog::CreateTag, database),
             {.tag = "Blog",
              .summary = "Create blog tag",
              .body = body<blog::UpsertTagRequest>("tag payload"),
              .responses = {record<blog::Tag>(201)},
              .alsoAnswers = {409}});
  // One entry in responses is enough for handle(); what stands in alsoAnswers is recorded with the
  // operation but not checked.
  admin.PUT("/blog/tags/:id", with(blog::UpdateTag, database),
            {.tag = "Blog",
             .summary = "Update blog tag",
             .params = {path("id", "tag id")},
             .body = body<blog::UpsertTagRequest>("tag payload"),
             .responses = {record<blog::Tag>()},
             .alsoAnswers = {404, 409}});
  admin.DELETE("/blog/tags/:id", with(blog::DeleteTag, database),
               {.tag = "Blog",
                .summary = "Delete blog tag",
                .params = {path("id", "tag id")},
                .responses = {okMessage},
                .alsoAnswers = {404}});
  admin.POST("/blog/posts", with(blog::CreatePost, database),
             {.tag = "Blog",
              .summary = "Create blog post",
              .body = body<blog::UpsertPostRequest>("post payload"),
              .responses = {record<blog::Post>(201)},
              .alsoAnswers = {409, 500}});
  // The body is the one used for creation; the post to change is named by the path alone.
  admin.PUT("/blog/posts/:id", with(blog::UpdatePost, database),
            {.tag = "Blog",
             .summary = "Update blog post",
             .params = {path("id", "post id")},
             .body = body<blog::UpsertPostRequest>("post payload"),
             .responses = {record<blog::Post>()},
             .alsoAnswers = {404, 409, 500}});
  admin.DELETE("/blog/posts/:id", with(blog::DeletePost, database),
               {.tag = "Blog",
                .summary = "Delete blog post",
                .params = {path("id", "post id")},
                .responses = {okMessage},
                .alsoAnswers = {404}});
  // Shop categories and tags are separate from those of the blog, with their own types, request
  // bodies and controllers. Similar lines in the two blocks are thus not interchangeable, even
  // where the summaries nearly agree.
  admin.POST("/shop/categories", with(shop::CreateProductCategory, database),
             {.tag = "Shop",
              .summary = "Create product category",
              .description = "Creates a product category.",
              .body = body<shop::UpsertProductCategoryRequest>("category payload"),
              .responses = {record<shop::ProductCategory>(201), 400, 409}});
  admin.PUT("/shop/categories/:id", with(shop::UpdateProductCategory, database),
            {.tag = "Shop",
             .summary = "Update product category",
             .description = "Replaces the fields of a product category.",
             .params = {path("id", "category id")},
             .body = body<shop::UpsertProductCategoryRequest>("category payload"),
             .responses = {record<shop::ProductCategory>(), 400, 404, 409}});
  admin.DELETE("/shop/categories/:id", with(shop::DeleteProductCategory, database),
               {.tag = "Shop",
                .summary = "Delete product category",
                .description = "Soft-deletes a product category.",
                .params = {path("id", "category id")},
                .responses = {okMessage, 400, 404, 500}});
  admin.POST("/shop/tags", with(shop::CreateProductTag, database),
             {.tag = "Shop",
              .summary = "Create product tag",
              .description = "Creates a product tag.",
              .body = body<shop::UpsertProductTagRequest>("tag payload"),
              .responses = {record<shop::ProductTag>(201), 400, 409}});
  // The id names a product tag; the blog has a route of the same shape for its own tags.
  admin.PUT("/shop/tags/:id", with(shop::UpdateProductTag, database),
            {.tag = "Shop",
             .summary = "Update product tag",
             .description = "Replaces the fields of a product tag.",
             .params = {path("id", "tag id")},
             .body = body<shop::UpsertProductTagRequest>("tag payload"),
             .responses = {record<shop::ProductTag>(), 400, 404, 409}});
  admin.DELETE("/shop/tags/:id", with(shop::DeleteProductTag, database),
               {.tag = "Shop",
                .summary = "Delete product tag",
                .description = "Soft-deletes a product tag.",
                .params = {path("id", "tag id")},
                .responses = {okMessage, 400, 404, 500}});
  // The body names categories and tags to be linked to the product, while the routes above
  // maintain the categories and tags themselves.
  admin.POST("/shop/products", with(shop::CreateProduct, database),
             {.tag = "Shop",
              .summary = "Create product",
              .description = "Creates a product and links the named categories and tags.",
              .body = body<shop::UpsertProductRequest>("product payload"),
              .responses = {record<shop::Product>(201), 400, 409, 500}});
  // The links are the exception to replacement: a body that does not name categories or tags
  // leaves the existing ones as they are, whereas the product's own fields are replaced.
  admin.PUT("/shop/products/:id", with(shop::UpdateProduct, database),
            {.tag = "Shop",
             .summary = "Update product",
             .description = "Replaces the fields of a product and, when named, its categories and "
                            "tags.",
             .params = {path("id", "product id")},
             .body = body<shop::UpsertProductRequest>("product payload"),
             .responses = {record<shop::Product>(), 400, 404, 409, 500}});
  admin.DELETE("/shop/products/:id", with(shop::DeleteProduct, database),
               {.tag = "Shop",
                .summary = "Delete product",
                .description = "Soft-deletes a product.",
                .params = {path("id", "product id")},
                .responses = {okMessage, 400, 404, 500}});
  // Must follow the last group call, because the document is made from the routes collected so
  // far; a route entered further down would be served but missing from it. This is the document
  // the UI fetches as doc.json, and until it is registered that request is answered with an empty
  // 500.
  docs::RegisterDocument(routes);
  // Entered on the engine directly, so it needs no token and is not listed in the document it
  // serves. The routes list ends with Setup, so the handler has to take what it needs from it
  // during this call. The conventions are passed only here, not to RegisterDocument.
  engine.GET("/openapi.json", docs::OpenAPIHandler(routes, conventions()));
}

}  // namespace velbrook::routes
