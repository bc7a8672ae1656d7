#include "router/router.hpp"

#include "app/accounts/controllers/user.hpp"
#include "pkg/middleware/auth.hpp"

namespace velbrook::router {

namespace accounts = app::accounts;

void Setup(web::Engine& engine) {
  web::RouterGroup auth = engine.group("/api/v1/auth");
  auth.POST("/register", accounts::Register);
  auth.GET("/verify-email", accounts::VerifyEmail);
  auth.POST("/login", accounts::Login);
  auth.POST("/refresh", accounts::RefreshToken);

  web::RouterGroup signedIn = engine.group("/api/v1", middleware::AuthRequired());
  signedIn.GET("/me", accounts::Me);
}

}  // namespace velbrook::router
