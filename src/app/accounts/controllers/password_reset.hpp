#pragma once

#include "core/background_queue.hpp"
#include "db/database.hpp"
#include "pkg/mailer/mailer.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// POST /api/v1/auth/password/forgot: the same answer for every address; a live account's reset
// link is mailed after it, from `background`.
void ForgotPassword(db::Database& database, const mailer::Mailer& mailer,
                    core::BackgroundQueue& background, web::Context& ctx);
// POST /api/v1/auth/password/reset: a new password for the holder of a mailed reset token.
void ResetPassword(db::Database& database, web::Context& ctx);

}  // namespace velbrook::app::accounts
