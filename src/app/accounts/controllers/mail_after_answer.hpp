#pragma once

#include <functional>
#include <string_view>

#include "app/accounts/models/accounts.hpp"
#include "core/background_queue.hpp"
#include "core/error.hpp"
#include "db/database.hpp"
#include "web/context.hpp"

namespace velbrook::app::accounts {

// Answers a request naming an address ({"email"}, checked as registration checks it) with
// `message` whatever the address, then runs `mail` on `background` for the live account that has
// the address, if there is one. The answer so tells nothing of the address and costs the same
// either way; what fails afterwards is logged, prefixed with `topic`.
void answerThenMail(db::Database& database, core::BackgroundQueue& background, web::Context& ctx,
                    std::string_view message, std::string_view topic,
                    std::function<core::Result<void>(User&)> mail);

}  // namespace velbrook::app::accounts
