/*
 * Sends real mails through Mailer to a local SMTP server and compares the result with the server's
 * transcript. Most tests go through exchange(), which starts a server, points the environment at
 * its port, sends one message and collects what arrived. The others hold the server themselves,
 * because they check that no connection was opened or that a slow reply runs into the time limit.
 * The certificates are shared by the whole suite, while the mail variables are guarded for each
 * test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "pkg/mailer/mailer.hpp"
#include "support/scoped_env.hpp"
#include "support/smtp_server.hpp"
#include "support/test_pki.hpp"
#include "unit/pkg/mailer/env_guard.hpp"

namespace velbrook::mailer {
namespace {

using test::Command;
using test::ServerOptions;
using test::SmtpServer;
using test::Transcript;

constexpr const char* kFrom = "noreply@velbrook.test";
constexpr const char* kTo = "ada@example.com";
constexpr const char* kSubject = "Verify your address";
// Bare LF line ends and lines that begin with "." are what the data phase must transform.
constexpr const char* kBody = "Hello Ada,\n.hidden\r\n..two dots\nbye";
// The data as the server records it: the bare line feed after "Ada," becomes CRLF, each line that
// begins with a dot gains another, so ".hidden" turns into "..hidden", and the last line gets the
// line end it lacked.
constexpr const char* kWireData =
    "From: noreply@velbrook.test\r\n"
    "To: ada@example.com\r\n"
    "Subject: Verify your address\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=UTF-8\r\n"
    "\r\n"
    "Hello Ada,\r\n"
    "..hidden\r\n"
    "...two dots\r\n"
    "bye\r\n";

// The defaults describe a plain delivery to loopback: no user, so no authentication, and empty
// flags, which read as false.
struct Settings {
  const char* host = "127.0.0.1";
  const char* user = "";
  const char* password = "";
  const char* useSSL = "";
  const char* useTLS = "";
  bool trustTestCa = true;
};

std::vector<std::string> verbs(const Transcript& transcript) {
  std::vector<std::string> out;
  for (const Command& command : transcript.commands) {
    // Cuts at the first blank or colon, so "MAIL FROM:<...>" gives MAIL. A line with neither, such
    // as DATA, is kept whole because substr accepts npos as a length.
    out.push_back(command.line.substr(0, command.line.find_first_of(" :")));
  }
  return out;
}

bool sent(const Transcript& transcript, std::string_view verb) {
  std::vector<std::string> all = verbs(transcript);
  return std::find(all.begin(), all.end(), verb) != all.end();
}

// Certificates and the CA directory are made once per suite and live behind static pointers; the
// environment guard is an ordinary member and so is renewed for each test.
class SendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    trusted_ = new test::TestPki(test::makeTestPki("Velbrook Test CA"));
    untrusted_ = new test::TestPki(test::makeTestPki("Stranger CA"));
    std::string dir = (std::filesystem::temp_directory_path() / "velbrook-mailer-XXXXXX").string();
    // mkdtemp writes the real name over the X characters in place, so the path may be taken from
    // `dir` only after this call.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    caDir_ = new std::filesystem::path(dir);
    // Only the trusted CA goes to disk, so certificates from the other one cannot verify. The
    // temporary stream closes at the end of the statement, which completes the file before a send
    // reads it.
    std::ofstream(*caDir_ / "ca.pem") << trusted_->caCertificate;
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*caDir_);
    delete caDir_;
    delete trusted_;
    delete untrusted_;
  }

  // Writes or unsets each variable that EnvGuard clears, so nothing carries over between cases
  // within one test.
  void configure(unsigned short port, const Settings& settings) {
    setenv("EMAIL_HOST", settings.host, 1);
    setenv("EMAIL_PORT", std::to_string(port).c_str(), 1);
    setenv("EMAIL_FROM", kFrom, 1);
    setenv("EMAIL_HOST_USER", settings.user, 1);
    setenv("EMAIL_HOST_PASSWORD", settings.password, 1);
    setenv("EMAIL_USE_SSL", settings.useSSL, 1);
    setenv("EMAIL_USE_TLS", settings.useTLS, 1);
    if (settings.trustTestCa) {
      setenv("EMAIL_CA_FILE", (*caDir_ / "ca.pem").c_str(), 1);
    } else {
      unsetenv("EMAIL_CA_FILE");
    }
  }

  // Runs one send against a fresh server and returns the send's result and the transcript.
  std::pair<core::Result<void>, Transcript> exchange(ServerOptions options,
                                                     const Settings& settings) {
    // Rows leave the certificates null unless they want the untrusted ones.
    if (!options.pki) options.pki = trusted_;
    // The server must exist before configure(), which needs its port.
    SmtpServer server(options);
    configure(server.port(), settings);
    core::Result<void> result = Mailer{}.send(kTo, kSubject, kBody);
    return {result, server.finish()};
  }

  static test::TestPki* trusted_;
  static test::TestPki* untrusted_;
  static std::filesystem::path* caDir_;
  test::EnvGuard env_;
};

// These stay null until SetUpTestSuite runs. Case tables that name untrusted_ therefore have to be
// local to a test; one at namespace scope would copy the null.
test::TestPki* SendTest::trusted_ = nullptr;
test::TestPki* SendTest::untrusted_ = nullptr;
std::filesystem::path* SendTest::caDir_ = nullptr;

TEST_F(SendTest, PlainDeliveryCarriesTheExactData) {
  // "yes" is not a true spelling: the plain path is taken.
  Settings settings;
  // A password without a user must not lead to an AUTH command.
  settings.password = "ignored without a user";
  settings.useSSL = "yes";
  auto [result, transcript] = exchange({}, settings);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(transcript.data, kWireData);
  EXPECT_EQ(verbs(transcript), (std::vector<std::string>{"EHLO", "MAIL", "RCPT", "DATA", "QUIT"}));
  EXPECT_EQ(transcript.commands[1].line, "MAIL FROM:<noreply@velbrook.test>");
  EXPECT_EQ(transcript.commands[2].line, "RCPT TO:<ada@example.com>");
  EXPECT_TRUE(transcript.credentials.empty());
}

TEST_F(SendTest, AuthenticatesWithPlainOnlyWhenAUserIsSet) {
  struct Case {
    const char* user;
    const char* password;
    std::string credentials;  // empty: no AUTH at all
  };
  // The credentials are an empty identity, the user and the password, separated by NUL bytes. The
  // explicit lengths are needed because a plain literal would end at its first NUL: 1 + 6 + 1 + 9
  // = 17. The last row shows that the user alone decides, since an empty password still
  // authenticates.
  const Case cases[] = {
      {"", "p@ss", ""},
      {"mailer", "p@ss word", std::string("\0mailer\0p@ss word", 17)},
      {"mailer", "", std::string("\0mailer\0", 8)},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.user = c.user;
    settings.password = c.password;
    // Loopback: credentials may go without TLS; the server offers none.
    auto [result, transcript] = exchange({.offerAuth = true}, settings);
    ASSERT_TRUE(result) << c.user << ": " << result.error().message;
    EXPECT_EQ(transcript.credentials, c.credentials) << c.user;
    EXPECT_EQ(sent(transcript, "AUTH"), !c.credentials.empty()) << c.user;
    if (!c.credentials.empty()) {
      EXPECT_EQ(verbs(transcript),
                (std::vector<std::string>{"EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}));
    }
    EXPECT_EQ(transcript.data, kWireData);
  }
}

TEST_F(SendTest, UsesTlsWhereConfigured) {
  struct Case {
    const char* name;
    ServerOptions server;
    Settings settings;
    bool startTls;
  };
  Settings required;
  required.useTLS = "true";
  required.user = "mailer";
  required.password = "pw";
  // Neither flag is set here, yet the client is expected to take STARTTLS when the server offers
  // it.
  Settings opportunistic;
  opportunistic.host = "localhost";
  Settings implicit;
  implicit.useSSL = " TRUE ";
  implicit.user = "mailer";
  implicit.password = "pw";
  // With both flags set, implicit TLS wins and no STARTTLS is sent.
  Settings both = implicit;
  both.useTLS = "1";
  const Case cases[] = {
      {"starttls required", {.offerStartTls = true, .offerAuth = true}, required, true},
      {"starttls taken when offered", {.offerStartTls = true}, opportunistic, true},
      {"implicit tls", {.implicitTls = true, .offerAuth = true}, implicit, false},
      {"implicit tls wins over starttls", {.implicitTls = true, .offerAuth = true}, both, false},
  };
  for (const Case& c : cases) {
    auto [result, transcript] = exchange(c.server, c.settings);
    ASSERT_TRUE(result) << c.name << ": " << result.error().message;
    // With STARTTLS, commands 0 and 1 are the first EHLO and STARTTLS itself, both in the clear,
    // so the loop below begins at 2.
    EXPECT_EQ(sent(transcript, "STARTTLS"), c.startTls) << c.name;
    // Everything after the first EHLO (or from the start, with implicit TLS) is encrypted.
    for (std::size_t i = c.startTls ? 2 : 0; i < transcript.commands.size(); ++i) {
      EXPECT_TRUE(transcript.commands[i].overTls) << c.name << ": " << transcript.commands[i].line;
    }
    EXPECT_EQ(transcript.data, kWireData) << c.name;
    // Rows without a user have no credentials to compare.
    if (*c.settings.user) {
      EXPECT_EQ(transcript.credentials, std::string("\0mailer\0pw", 10)) << c.name;
    }
  }
}

TEST_F(SendTest, FailsBeforeMailFromWhenTheConnectionCannotBeSecured) {
  struct Case {
    const char* name;
    ServerOptions server;
    Settings settings;
  };
  Settings requireTls;
  requireTls.useTLS = "T";
  requireTls.user = "mailer";
  requireTls.password = "pw";
  Settings implicit;
  implicit.useSSL = "1";
  Settings untrustedCa = requireTls;
  Settings noCaFile = implicit;
  noCaFile.trustTestCa = false;
  // Sets no TLS flag, but once the server offers STARTTLS with a certificate that does not verify,
  // the send must fail rather than fall back to plain text.
  Settings optional;
  const Case cases[] = {
      {"starttls not offered", {.offerAuth = true}, requireTls},
      {"starttls from an untrusted ca",
       {.pki = untrusted_, .offerStartTls = true, .offerAuth = true},
       untrustedCa},
      {"implicit tls from an untrusted ca", {.pki = untrusted_, .implicitTls = true}, implicit},
      {"opportunistic starttls from an untrusted ca",
       {.pki = untrusted_, .offerStartTls = true},
       optional},
      {"test ca not trusted without EMAIL_CA_FILE", {.implicitTls = true}, noCaFile},
  };
  for (const Case& c : cases) {
    auto [result, transcript] = exchange(c.server, c.settings);
    ASSERT_FALSE(result) << c.name;
    // Only the prefix is compared, as the rest depends on what went wrong in each row.
    EXPECT_TRUE(result.error().message.starts_with("send mail: ")) << result.error().message;
    EXPECT_FALSE(sent(transcript, "AUTH")) << c.name;
    EXPECT_FALSE(sent(transcript, "MAIL")) << c.name;
    EXPECT_TRUE(transcript.data.empty()) << c.name;
  }
}

TEST_F(SendTest, FailsWithCredentialsWhenTheServerOffersNoAuth) {
  Settings settings;
  settings.user = "mailer";
  settings.password = "pw";
  // Default server options offer no AUTH, so the send must stop after EHLO instead of going on
  // without the credentials.
  auto [result, transcript] = exchange({}, settings);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "send mail: server offers no authentication");
  EXPECT_FALSE(sent(transcript, "MAIL"));
}

TEST_F(SendTest, IncompleteConfigurationOpensNoConnection) {
  for (const char* missing : {"EMAIL_HOST", "EMAIL_PORT", "EMAIL_FROM"}) {
    SmtpServer server({.pki = trusted_});
    configure(server.port(), Settings{});
    // A single blank is trimmed to nothing and so counts as missing. configure() has just
    // rewritten the other variables, which undoes the blank of the round before.
    setenv(missing, " ", 1);
    core::Result<void> result = Mailer{}.send(kTo, kSubject, kBody);
    ASSERT_FALSE(result) << missing;
    EXPECT_EQ(result.error().message, "email configuration is incomplete") << missing;
    // The server was listening on the configured port, so this shows that the check comes before
    // any connection.
    EXPECT_FALSE(server.stop().connected) << missing;
  }
}

TEST_F(SendTest, AServerThatSitsOnTheMessageFailsTheSendAtTheTimeLimit) {
  velbrook::test::ScopedEnv limit("EMAIL_TIMEOUT_SECONDS", "1");
  // The reply comes after 5 seconds and the limit is 1, so a failure in under 5 seconds must come
  // from the limit and not from the server.
  SmtpServer server({.pki = trusted_, .dataReplyDelay = std::chrono::seconds(5)});
  configure(server.port(), Settings{});
  auto began = std::chrono::steady_clock::now();
  core::Result<void> result = Mailer{}.send(kTo, kSubject, kBody);
  auto took = std::chrono::steady_clock::now() - began;
  // Without the limit the server would have accepted the message after its pause.
  EXPECT_FALSE(result);
  // The error is read only if there is one, since a successful result has none to show.
  EXPECT_LT(took, std::chrono::seconds(5)) << (result ? "" : result.error().message);
  server.stop();
}

TEST_F(SendTest, RefusesHeaderValuesWithLineBreaks) {
  SmtpServer server({.pki = trusted_});
  configure(server.port(), Settings{});
  // One pair breaks the recipient with CRLF, the other the subject with a bare line feed. Either
  // would otherwise add a Bcc header to the message.
  for (auto [to, subject] : {std::pair{"ada@example.com\r\nBcc: eve@example.com", kSubject},
                             std::pair{kTo, "hi\nBcc: eve@example.com"}}) {
    core::Result<void> result = Mailer{}.send(to, subject, kBody);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "send mail: header value contains a line break");
  }
  // Checked once after both sends: neither may have reached the server.
  EXPECT_FALSE(server.stop().connected);
}

}  // namespace
}  // namespace velbrook::mailer
