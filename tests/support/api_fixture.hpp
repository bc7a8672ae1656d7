#pragma once

// The route table run in-process against a migrated database of its own, with the secrets and
// mail settings that the account handlers read, and a loopback SMTP server on demand.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

#include "app/accounts/models/accounts.hpp"
#include "core/background_queue.hpp"
#include "db/operations.hpp"
#include "pkg/jwt/jwt.hpp"
#include "routes/route_table.hpp"
#include "support/migrated_database.hpp"
#include "support/smtp_server.hpp"
#include "web/engine.hpp"

namespace velbrook::routes {

inline constexpr const char* kAccessSecret = "access secret of the tests";
inline constexpr const char* kRefreshSecret = "refresh secret of the tests";
inline constexpr const char* kMailFrom = "noreply@velbrook.test";

inline std::string registerBody(std::string_view userName, std::string_view email,
                                std::string_view password, std::string_view confirm) {
  return fmt::format(R"({{"username":"{}","email":"{}","password":"{}","confirm_password":"{}"}})",
                     userName, email, password, confirm);
}

inline std::string loginBody(std::string_view email, std::string_view password) {
  return fmt::format(R"({{"email":"{}","password":"{}"}})", email, password);
}

inline std::string refreshBody(std::string_view token) {
  return fmt::format(R"({{"refresh_token":"{}"}})", token);
}

// The answer to a guarded route without "Authorization: Bearer …".
inline constexpr const char* kMalformed =
    R"({"error":"authorization header missing or malformed"})";

inline web::Headers bearer(std::string_view token) {
  return {{"Authorization", "Bearer " + std::string(token)}};
}

// Computed here, not by the code under test, so a wrong digest there cannot hide.
inline std::string sha256Hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i)
    hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// The verification token in a delivered mail; "" when there is none.
inline std::string mailedToken(const std::string& data) {
  static const std::regex link(R"(/api/v1/auth/verify-email\?token=([0-9a-f]{64})\r\n)");
  std::smatch match;
  return std::regex_search(data, match, link) ? match[1].str() : std::string();
}

// A one-session SMTP server that the mail settings point at while it lives.
class Mailbox {
 public:
  Mailbox() : port_("EMAIL_PORT", std::to_string(server_.port())) {}
  mailer::test::Transcript finish() { return server_.finish(); }
  // For a mail that must not come: what the server saw up to now.
  mailer::test::Transcript stop() { return server_.stop(); }

 private:
  mailer::test::SmtpServer server_{mailer::test::ServerOptions{}};
  startup::ScopedEnv port_;
};

class ApiTest : public startup::MigratedDatabase {
 protected:
  ApiTest() {
    if (handle) routes::Setup(engine_, db(), mailer_, background_);
  }

  web::Context call(std::string method, std::string target, std::string body = {},
                    web::Headers headers = {}) const {
    return engine_.serve(web::Request{std::move(method), std::move(target), std::move(headers),
                                      std::move(body), "192.0.2.10"});
  }

  struct Registered {
    std::uint64_t id = 0;
    std::string token;
  };

  // Registers through the API with a mailbox listening; the new id and the mailed token.
  Registered registerAccount(std::string_view userName, std::string_view email,
                             std::string_view password) {
    Mailbox mailbox;
    web::Context reply =
        call("POST", "/api/v1/auth/register", registerBody(userName, email, password, password));
    std::string token = mailedToken(mailbox.finish().data);
    EXPECT_EQ(reply.status(), 201) << reply.responseBody();
    return {idOf(email), token};
  }

  // Registered and verified through the API.
  std::uint64_t verifiedAccount(std::string_view userName, std::string_view email,
                                std::string_view password) {
    Registered account = registerAccount(userName, email, password);
    web::Context reply = call("GET", "/api/v1/auth/verify-email?token=" + account.token);
    EXPECT_EQ(reply.status(), 200) << reply.responseBody();
    return account.id;
  }

  // A user row written directly, without password or mail.
  static std::uint64_t insertUser(std::string userName, std::string email, bool verified) {
    app::accounts::User user;
    user.UserName = std::move(userName);
    user.Email = std::move(email);
    user.EmailVerified = verified;
    auto created = db::create(db(), user);
    EXPECT_TRUE(created) << created.error().message;
    return user.ID;
  }

  // An access token of a new verified user; an administrator when `admin` is true.
  static std::string tokenOfNewUser(std::string_view name, bool admin) {
    std::string email = std::string(name) + "@example.com";
    std::uint64_t id = insertUser(std::string(name), email, true);
    if (admin) sql("UPDATE `users` SET `is_admin` = TRUE WHERE `id` = ?", {id});
    auto token = jwt::GenerateAccessToken(id, email, std::string(name));
    EXPECT_TRUE(token) << token.error().message;
    return token.value_or("");
  }

  static void sql(std::string_view statement, const db::Params& params) {
    auto done = db().exec(statement, params);
    EXPECT_TRUE(done) << done.error().message;
  }

  // The id of the row holding the address, soft-deleted or not; 0 when there is none.
  static std::uint64_t idOf(std::string_view email) {
    auto rows = db().query("SELECT `id` FROM `users` WHERE `email` = ?", {std::string(email)});
    EXPECT_TRUE(rows) << rows.error().message;
    return rows && !rows->empty() ? db::asUnsigned(rows->front().at(0)) : 0;
  }

  startup::ScopedEnv accessSecret_{"JWT_SECRET", kAccessSecret};
  startup::ScopedEnv refreshSecret_{"JWT_REFRESH_SECRET", kRefreshSecret};
  startup::ScopedEnv baseURL_{"APP_BASE_URL", "http://x.example"};
  startup::ScopedEnv mailHost_{"EMAIL_HOST", "127.0.0.1"};
  startup::ScopedEnv mailPort_{"EMAIL_PORT", std::nullopt};
  startup::ScopedEnv mailFrom_{"EMAIL_FROM", kMailFrom};
  startup::ScopedEnv mailUser_{"EMAIL_HOST_USER", std::nullopt};
  startup::ScopedEnv mailSSL_{"EMAIL_USE_SSL", std::nullopt};
  startup::ScopedEnv mailTLS_{"EMAIL_USE_TLS", std::nullopt};
  const mailer::Mailer mailer_{};
  // Mail sent after an answer; drain() waits for it.
  core::BackgroundQueue background_;
  web::Engine engine_;
};

}  // namespace velbrook::routes
