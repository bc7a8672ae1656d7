#pragma once

#include "core/background_queue.hpp"
#include "db/database.hpp"
#include "pkg/mailer/mailer.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// POST /api/v1/auth/register: an unverified account and a mailed verification link.
void Register(db::Database& database, const mailer::Mailer& mailer, web::Context& ctx);
// GET /api/v1/auth/verify-email?token=…: marks the address verified.
void VerifyEmail(db::Database& database, web::Context& ctx);
// POST /api/v1/auth/login: an access and a refresh token for a verified account.
void Login(db::Database& database, web::Context& ctx);
// POST /api/v1/auth/refresh: a new access token for a refresh token.
void RefreshToken(db::Database& database, web::Context& ctx);
// GET /api/v1/me: who the access token says the caller is.
void Me(db::Database& database, web::Context& ctx);
// POST /api/v1/auth/verify-email/resend: the same answer for every address; a live unverified
// account gets a new verification link, mailed after the answer from `background`.
void ResendVerification(db::Database& database, const mailer::Mailer& mailer,
                        core::BackgroundQueue& background, web::Context& ctx);
// POST /api/v1/auth/logout: every refresh token issued to the caller so far is refused.
void Logout(db::Database& database, web::Context& ctx);

}  // namespace velbrook::app::accounts
