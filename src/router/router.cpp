/*
 * Binds the API's paths to their controllers in four groups that differ in who may call them. The
 * account entry points and the public reads carry no guard; the signed-in group adds AuthRequired,
 * and the administrator group is built from that one and adds AdminRequired. The group a route is
 * entered on therefore decides its protection, not its path.
 */
#include "router/router.hpp"

#include "app/accounts/controllers/social.hpp"
#include "app/accounts/controllers/user.hpp"
#include "app/blog/controllers/blog.hpp"
#include "app/settings/controllers/settings.hpp"
#include "pkg/middleware/auth.hpp"

namespace velbrook::router {

namespace accounts = app::accounts;
namespace blog = app::blog;
namespace settings = app::settings;

void Setup(web::Engine& engine) {
  web::RouterGroup auth = engine.group("/api/v1/auth");
  auth.POST("/register", accounts::Register);
  auth.GET("/verify-email", accounts::VerifyEmail);
  auth.POST("/login", accounts::Login);
  auth.POST("/refresh", accounts::RefreshToken);
  auth.GET("/google/login", accounts::GoogleLogin);
  auth.GET("/google/callback", accounts::GoogleCallback);
  auth.GET("/github/login", accounts::GitHubLogin);
  auth.GET("/github/callback", accounts::GitHubCallback);

  web::RouterGroup open = engine.group("/api/v1");
  open.GET("/settings", settings::GetSetting);
  open.GET("/settings/heroes", settings::ListHeroes);
  open.GET("/blog/categories", blog::ListCategories);
  open.GET("/blog/tags", blog::ListTags);
  open.GET("/blog/posts", blog::ListPosts);
  open.GET("/blog/posts/:id", blog::GetPost);

  // Same prefix as the public group, so a path can be split by method: GET /api/v1/settings needs
  // no token, while PUT on it is an administrator route. Moving a line between the groups changes
  // who may call it without changing its address.
  web::RouterGroup signedIn = engine.group("/api/v1", middleware::AuthRequired());
  signedIn.GET("/me", accounts::Me);
  signedIn.GET("/settings/cors/whitelist", settings::ListCorsWhitelists);
  signedIn.GET("/settings/cors/blacklist", settings::ListCorsBlacklists);
  signedIn.GET("/settings/rate-limits", settings::ListRateLimits);

  // Derived from signedIn rather than from the engine, so that the token guard comes before the
  // administrator guard. The empty prefix leaves the paths under /api/v1.
  web::RouterGroup admin = signedIn.group("", middleware::AdminRequired());
  admin.PUT("/settings", settings::UpsertSetting);
  admin.POST("/settings/heroes", settings::CreateHero);
  admin.PUT("/settings/heroes/:id", settings::UpdateHero);
  admin.DELETE("/settings/heroes/:id", settings::DeleteHero);
  admin.POST("/settings/cors/whitelist", settings::CreateCorsWhitelist);
  admin.PUT("/settings/cors/whitelist/:id", settings::UpdateCorsWhitelist);
  admin.DELETE("/settings/cors/whitelist/:id", settings::DeleteCorsWhitelist);
  admin.POST("/settings/cors/blacklist", settings::CreateCorsBlacklist);
  admin.PUT("/settings/cors/blacklist/:id", settings::UpdateCorsBlacklist);
  admin.DELETE("/settings/cors/blacklist/:id", settings::DeleteCorsBlacklist);
  admin.POST("/settings/rate-limits", settings::CreateRateLimit);
  admin.PUT("/settings/rate-limits/:id", settings::UpdateRateLimit);
  admin.DELETE("/settings/rate-limits/:id", settings::DeleteRateLimit);
  admin.POST("/blog/categories", blog::CreateCategory);
  admin.PUT("/blog/categories/:id", blog::UpdateCategory);
  admin.DELETE("/blog/categories/:id", blog::DeleteCategory);
  admin.POST("/blog/tags", blog::CreateTag);
  admin.PUT("/blog/tags/:id", blog::UpdateTag);
  admin.DELETE("/blog/tags/:id", blog::DeleteTag);
  admin.POST("/blog/posts", blog::CreatePost);
  admin.PUT("/blog/posts/:id", blog::UpdatePost);
  admin.DELETE("/blog/posts/:id", blog::DeletePost);
}

}  // namespace velbrook::router
