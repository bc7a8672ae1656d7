#pragma once

#include "core/background_queue.hpp"
#include "db/database.hpp"
#include "pkg/mailer/mailer.hpp"
#include "web/engine.hpp"

namespace velbrook::routes {

// Enters every route of the service with its guards: the documentation, then the account
// entry points, the public reads, the signed-in routes and the administrator routes. Each API
// route is entered with its documentation, from which the API document is then registered.
// Handlers are given the database, the mailer and the queue of work done after the answer that
// they use; all three must outlive the engine.
void Setup(web::Engine& engine, db::Database& database, const mailer::Mailer& mailer,
           core::BackgroundQueue& background);

}  // namespace velbrook::routes
