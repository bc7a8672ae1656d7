// The running service as operators meet it: nothing secret on the console, an orderly stop on
// SIGTERM, and a header time limit that a half-sent request cannot outlast.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "integration/web/service_fixture.hpp"
#include "support/http_client.hpp"
#include "support/smtp_server.hpp"

namespace velbrook::test {
namespace {

using namespace std::chrono_literals;
using mailer::test::ServerOptions;
using mailer::test::SmtpServer;

// Takes the environment by value, so the caller's own copy keeps its settings, and any of these
// four keys already present is overwritten. The port is read from the running mail server, so each
// test talks to its own.
Environment withMail(Environment environment, const SmtpServer& mail) {
  environment["EMAIL_HOST"] = "127.0.0.1";
  environment["EMAIL_PORT"] = std::to_string(mail.port());
  environment["EMAIL_FROM"] = "noreply@velbrook.test";
  environment["APP_BASE_URL"] = "http://x.example";
  return environment;
}

HttpRequest postJson(std::string target, std::string body) {
  return HttpRequest{
      "POST", std::move(target), {{"Content-Type", "application/json"}}, std::move(body)};
}

HttpRequest registration(const std::string& name, const std::string& password) {
  return postJson("/api/v1/auth/register", R"({"username":")" + name + R"(","email":")" + name +
                                               R"(@example.com","password":")" + password +
                                               R"(","confirm_password":")" + password + R"("})");
}

// The value of a JSON text member, found by pattern: enough for the token answers.
std::string member(const std::string& json, const std::string& name) {
  std::smatch match;
  // The name enters the pattern as it is, so it must hold no regex metacharacters. A match needs
  // compact JSON with no space around the colon, and a value of at least one character; anything
  // else gives the empty string, which callers have to test for.
  std::regex pattern("\"" + name + "\":\"([^\"]+)\"");
  return std::regex_search(json, match, pattern) ? match[1].str() : std::string();
}

class Operations : public ServiceTest {};

TEST_F(Operations, NoSecretOfAnAccountsLifeReachesTheConsole) {
  // Starts with "sekrit-" like the callback's state and code below, so one search for that prefix
  // covers all three.
  const std::string password = "sekrit-password-9";
  std::string mailed;
  {
    SmtpServer mail(ServerOptions{.sessionLimit = 60s});
    // Declared after the mail server, so it is destroyed first and the service never outlives the
    // server it was pointed at.
    auto service = start(withMail(environment(), mail));
    ASSERT_EQ(httpRequest(port_, registration("carol", password)).status, 201);
    std::smatch match;
    mailed = mail.finish().data;
    // The match holds iterators into the searched string, so the mail is kept in a named variable
    // that stays unchanged until the token is copied out.
    ASSERT_TRUE(std::regex_search(mailed, match, std::regex("token=([0-9a-f]{64})"))) << mailed;
    const std::string verification = match[1].str();

    HttpClient client(port_);
    EXPECT_EQ(client.get("/api/v1/auth/verify-email?token=" + verification).status, 200);
    HttpResponse login = client.send(postJson(
        "/api/v1/auth/login", R"({"email":"carol@example.com","password":")" + password + "\"}"));
    ASSERT_EQ(login.status, 200) << login.body;
    const std::string access = member(login.body, "access_token");
    const std::string refresh = member(login.body, "refresh_token");
    // An empty token must stop the test here: searching for an empty string succeeds at position
    // 0, so the loop at the end would report a leak that never happened.
    ASSERT_FALSE(access.empty() || refresh.empty()) << login.body;
    EXPECT_EQ(client.get("/api/v1/me", {{"Authorization", "Bearer " + access}}).status, 200);
    EXPECT_EQ(
        client.send(postJson("/api/v1/auth/refresh", R"({"refresh_token":")" + refresh + "\"}"))
            .status,
        200);
    // The sign-in callback's parameters, whatever the answer to them.
    client.get("/api/v1/auth/google/callback?state=sekrit-state&code=sekrit-code");
    // The callback is the last request sent, so the console is read only once its line has come
    // through from the background log writer.
    ASSERT_TRUE(waitForOutput(*service, "callback?state=REDACTED&code=REDACTED"))
        << service->standardOutput();

    std::string console = service->standardOutput() + service->standardError();
    // Shows that the verification request was logged at all, with its parameter name kept. Without
    // this, the searches below would also pass on an empty log.
    EXPECT_NE(console.find("\"/api/v1/auth/verify-email?token=REDACTED\""), std::string::npos)
        << console;
    for (const std::string& secret :
         {verification, password, access, refresh, std::string("sekrit-")}) {
      EXPECT_EQ(console.find(secret), std::string::npos) << secret << "\n" << console;
    }
  }
}

TEST_F(Operations, SigtermLetsTheRequestUnderWayFinishAndExitsZero) {
  // The mail server sits on the message, so the registration is still running at the signal.
  // It waits long enough for a slow start of the service (a fresh schema) too.
  SmtpServer mail(ServerOptions{.dataReplyDelay = 3s, .sessionLimit = 60s});
  auto service = start(withMail(environment(), mail));
  // The request blocks until it is answered, so it runs on its own thread while this one sends the
  // signal.
  auto underWay = std::async(
      std::launch::async, [&] { return httpRequest(port_, registration("dave", "pw-dave-123")); });
  // The mail reply is held for 3 s. The signal goes out at about 1.5 s and the probe below at
  // about 1.8 s, which leaves roughly 1.2 s in which the registration is still unanswered.
  std::this_thread::sleep_for(1500ms);
  service->signal(SIGTERM);

  std::this_thread::sleep_for(300ms);
  EXPECT_THROW(httpRequest(port_, {"GET", "/healthz", {}, {}}), std::runtime_error)
      << "still accepting after SIGTERM";
  HttpResponse answer;
  // Waits for the worker and rethrows whatever it threw, so a connection cut by the shutdown fails
  // here.
  EXPECT_NO_THROW(answer = underWay.get());
  EXPECT_EQ(answer.status, 201) << answer.body;
  EXPECT_EQ(answer.header("Connection"), "close");
  // An empty result means the time ran out, which is different from any exit code, so it is ruled
  // out before the value is read.
  std::optional<int> status = service->waitExit(10s);
  ASSERT_TRUE(status.has_value()) << "still running after the drain time";
  EXPECT_EQ(*status, 0);
  EXPECT_NE(service->standardError().find("shutting down"), std::string::npos)
      << service->standardError();
  // The process has already exited, so its log writer must have written this line before the end.
  EXPECT_TRUE(waitForOutput(*service, "| 201 |")) << "the finished request was not logged";
}

TEST_F(Operations, AHalfSentHeaderIsCutOffWhileOthersAreServed) {
  // The local variable hides the method of the same name even in its own initializer, hence the
  // explicit this.
  Environment environment = this->environment();
  environment["HTTP_HEADER_TIMEOUT_SECONDS"] = "1";
  auto service = start(environment);
  auto began = std::chrono::steady_clock::now();
  auto half = std::async(std::launch::async, [&] {
    // The text stops inside a header value, with no blank line to end the headers, so the request
    // is never complete.
    return sendRaw(port_, "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ", 8);
  });
  // Sent without waiting for the stalled connection, which must not hold up other clients.
  for (int i = 0; i < 3; ++i) {
    HttpResponse health = httpRequest(port_, {"GET", "/healthz", {}, {}});
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, R"({"status":"ok"})");
  }
  RawReply reply = half.get();
  // Closed by the server, unanswered, well before the client's own 8 s of patience ran out.
  EXPECT_TRUE(reply.closed);
  EXPECT_EQ(reply.bytes, "");
  // The header limit is 1 s, so 6 s leaves 5 s for a slow machine and still stays 2 s below the
  // client's own limit.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 6s);
}

// The binary names every answer and believes forwarding headers from TRUSTED_PROXIES only (the
// loopback address when unset); an entry that does not parse stops the start.
TEST_F(Operations, RequestIDsAndTrustedProxiesFromTheEnvironment) {
  {
    Environment environment = this->environment();
    environment["TRUSTED_PROXIES"] = "10.0.0.0/8, not-an-address";
    // Built directly because start() expects the port to open, which would fail the test here.
    ServiceProcess service(ServiceOptions{VELBROOK_BINARY, environment, directory_, {}});
    EXPECT_EQ(service.waitExit(), 1);
    EXPECT_NE(service.standardError().find(
                  "failed to set trusted proxies: invalid IP address: not-an-address"),
              std::string::npos)
        << service.standardError();
  }
  const struct {
    const char* trusted;  // nullptr: unset
    const char* client;   // as the request log shows it
  } cases[] = {{nullptr, "203.0.113.7"}, {"::1, 10.0.0.0/8", "127.0.0.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trusted ? c.trusted : "unset");
    Environment environment = this->environment();
    if (c.trusted) environment["TRUSTED_PROXIES"] = c.trusted;
    auto service = start(environment);
    HttpClient client(port_);
    HttpResponse named = client.get("/api/v1/settings/heroes", {{"X-Forwarded-For", "203.0.113.7"},
                                                                {"X-Request-ID", "ops-check.1"}});
    EXPECT_EQ(named.status, 200);
    EXPECT_EQ(named.header("X-Request-ID"), "ops-check.1");
    // No ID is sent this time, so the service makes one: exactly 32 lowercase hex digits.
    EXPECT_TRUE(std::regex_match(client.get("/healthz").header("X-Request-ID"),
                                 std::regex("[0-9a-f]{32}")));
    EXPECT_TRUE(
        waitForOutput(*service, std::string(c.client) + " | GET     \"/api/v1/settings/heroes\""))
        << service->standardOutput();
    // Both rounds listen on the same port, so this service has to be gone before the next one
    // starts.
    service->signal(SIGTERM);
    EXPECT_EQ(service->waitExit(), 0);
  }
}

// With LOG_FORMAT=json each request-log and statement-log entry is one JSON object naming the
// request it belongs to.
TEST_F(Operations, JsonLogEntriesCarryTheRequestID) {
  Environment environment = this->environment();
  environment["LOG_FORMAT"] = "json";
  auto service = start(environment);
  HttpClient client(port_);
  // A lookup that finds nothing writes a statement-log entry.
  EXPECT_EQ(client.get("/api/v1/shop/products/987654", {{"X-Request-ID", "json-check-1"}}).status,
            404);
  // The closing brace is part of the text, so the wait ends only when the request entry is
  // complete. That entry comes after the statement's, so both are there by then.
  ASSERT_TRUE(waitForOutput(*service, R"("path":"/api/v1/shop/products/987654"})"))
      << service->standardOutput();
  std::vector<std::string> entries;
  std::istringstream lines(service->standardOutput());
  for (std::string line; std::getline(lines, line);) {
    if (line.find(R"("request_id":"json-check-1")") != std::string::npos) entries.push_back(line);
  }
  // Stops the test on any other count, since both entries are indexed below.
  ASSERT_EQ(entries.size(), 2u) << service->standardOutput();
  // Anchored at both ends, so the order of the fields is checked too and an extra field outside
  // the statement text fails.
  EXPECT_TRUE(std::regex_search(
      entries[0], std::regex(R"(^\{"time":"[^"]+","level":"warn","request_id":"json-check-1",)"
                             R"("source":"[^"]+:[0-9]+","message":"record not found",)"
                             R"("latency_ms":[0-9.]+,"rows":0,"statement":"SELECT .*"\}$)")))
      << entries[0];
  EXPECT_TRUE(std::regex_search(
      entries[1], std::regex(R"(^\{"time":"[^"]+","level":"warn","request_id":"json-check-1",)"
                             R"("status":404,"latency_ms":[0-9.]+,"client":"127.0.0.1",)"
                             R"("method":"GET","path":"/api/v1/shop/products/987654"\}$)")))
      << entries[1];
}

}  // namespace
}  // namespace velbrook::test
