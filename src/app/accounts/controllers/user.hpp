#pragma once

#include "web/context.hpp"

namespace velbrook::app::accounts {

// POST /api/v1/auth/register: an unverified account and a mailed verification link.
void Register(web::Context& ctx);
// GET /api/v1/auth/verify-email?token=…: marks the address verified.
void VerifyEmail(web::Context& ctx);
// POST /api/v1/auth/login: an access and a refresh token for a verified account.
void Login(web::Context& ctx);
// POST /api/v1/auth/refresh: a new access token for a refresh token.
void RefreshToken(web::Context& ctx);
// GET /api/v1/me: who the access token says the caller is.
void Me(web::Context& ctx);

}  // namespace velbrook::app::accounts
