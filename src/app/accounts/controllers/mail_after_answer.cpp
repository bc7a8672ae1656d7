/*
 * Validates the address in the request body, queues the account lookup and the mailing, and
 * answers at once with the fixed message. A body that fails to bind gets 400 and queues nothing.
 */
#include "app/accounts/controllers/mail_after_answer.hpp"

#include <string>
#include <utility>

#include "app/accounts/controllers/requests.hpp"
#include "core/log.hpp"
#include "db/operations.hpp"
#include "json/answer.hpp"
#include "json/bind.hpp"

namespace velbrook::app::accounts {

void answerThenMail(db::Database& database, core::BackgroundQueue& background, web::Context& ctx,
                    std::string_view message, std::string_view topic,
                    std::function<core::Result<void>(User&)> mail) {
  auto request = json::bindBody<EmailRequest>(ctx.body());
  if (!request) return json::respondError(ctx, 400, request.error().message);
  // The task may run after this call has returned, so it owns the address and the mail function
  // but only refers to the database and the topic's characters, which must outlive it.
  background.post([&database, topic, mail = std::move(mail), email = std::move(request->Email)] {
    auto user = db::findFirst<User>(database, db::where(&User::Email, email));
    core::Result<void> done = user ? mail(*user) : std::unexpected(user.error());
    if (!done && done.error().kind != core::ErrorKind::NotFound) {
      core::logLine(std::string(topic) + ": " + done.error().message);
    }
  });
  json::respondMessage(ctx, 200, message);
}

}  // namespace velbrook::app::accounts
