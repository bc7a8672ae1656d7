/*
 * Runs statements against the migrated database while standard output is captured, then takes the
 * log text apart and checks it field by field. Failed statements, lookups without a result and
 * slow statements must each leave one entry that names the calling line and shows the SQL with its
 * placeholders, while fast statements leave none. The last test replaces standard output with a
 * full pipe to show that a lookup does not wait for its log entry to be written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <regex>
#include <string>

#include "app/accounts/models/accounts.hpp"
#include "support/captured_stdout.hpp"
#include "support/migrated_database.hpp"

namespace velbrook::startup {
namespace {

using app::accounts::User;
using ::testing::HasSubstr;
using ::testing::Not;

// The parts of one log entry as text. The row count is a string because a failed statement has "-"
// in its place, which differs from "0" for a statement that found nothing.
struct Entry {
  std::string file;
  unsigned line = 0;
  std::string message;
  std::string rows;
  std::string sql;
};

// Parses exactly one statement log entry, or fails the test.
Entry parseEntry(const std::string& log) {
  // The whole text has to match, and "." does not match a line break, so a second entry or a
  // message spread over several lines is rejected. The form begins with a line break of its own,
  // then has one line for place and message and one for duration, rows and SQL.
  static const std::regex form(
      "\r\n[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ([^ ]+):([0-9]+) (.*)\n"
      "\\[[0-9]+\\.[0-9]{3}ms\\] \\[rows:(-|[0-9]+)\\] (.*)\n");
  std::smatch match;
  EXPECT_TRUE(std::regex_match(log, match, form)) << "not one log entry: " << log;
  // Without a match the groups are empty and stoul would throw, so the caller gets a blank entry
  // and its own checks fail.
  if (match.empty()) return {};
  return {match[1], static_cast<unsigned>(std::stoul(match[2])), match[3], match[4], match[5]};
}

class StatementLog : public MigratedDatabase {};

TEST_F(StatementLog, AFailedStatementIsLoggedWithPlaceholdersNotValues) {
  // Breaks the foreign key to users, as no user has the ID used below. The values are distinctive
  // so that the log can be searched for them.
  const std::string sql =
      "INSERT INTO social_accounts (user_id, provider, provider_id) VALUES (?, ?, ?)";
  ::testing::internal::CaptureStdout();
  // The log names the line of the call, so the call must stay directly below this one. Anything
  // inserted between the two makes the expected number wrong.
  unsigned line = __LINE__ + 1;
  auto inserted = db().exec(sql, {std::uint64_t{987654321}, "secret-provider", "secret-id"});
  std::string log = test::capturedStdout();
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error().kind, core::ErrorKind::Other);
  Entry entry = parseEntry(log);
  EXPECT_THAT(entry.file, ::testing::EndsWith("statement_log_test.cpp"));
  EXPECT_EQ(entry.line, line);
  EXPECT_EQ(entry.message, inserted.error().message);
  EXPECT_THAT(entry.message, HasSubstr("fk_users_social_accounts"));
  EXPECT_EQ(entry.rows, "-");
  EXPECT_EQ(entry.sql, sql);
  // Searches the whole log and not just the SQL, because the server's error message is part of the
  // entry as well.
  EXPECT_THAT(log, Not(HasSubstr("987654321")));
  EXPECT_THAT(log, Not(HasSubstr("secret")));
}

TEST_F(StatementLog, ALookupThatFindsNothingLogsRecordNotFound) {
  const std::string sql =
      "SELECT " + db::selectColumns<User>() + " FROM users WHERE email = ? AND deleted_at IS NULL";
  ::testing::internal::CaptureStdout();
  // As above, the call has to follow on the very next line.
  unsigned line = __LINE__ + 1;
  auto user = db().first<User>(sql, {"nobody@example.com"});
  std::string log = test::capturedStdout();
  ASSERT_FALSE(user);
  EXPECT_EQ(user.error().kind, core::ErrorKind::NotFound);
  EXPECT_EQ(user.error().message, "record not found");
  Entry entry = parseEntry(log);
  EXPECT_EQ(entry.line, line);
  EXPECT_EQ(entry.message, "record not found");
  EXPECT_EQ(entry.rows, "0");
  EXPECT_EQ(entry.sql, sql);
  EXPECT_THAT(log, Not(HasSubstr("nobody")));
}

TEST_F(StatementLog, ASlowStatementIsLoggedAndAFastOneIsNot) {
  ::testing::internal::CaptureStdout();
  auto fast = db().query("SELECT ?", {std::int64_t{1}});
  auto list = db().records<User>("SELECT " + db::selectColumns<User>() + " FROM users");
  // Ends the first capture before the second begins, since GoogleTest allows one capture of
  // standard output at a time.
  std::string quiet = test::capturedStdout();
  ASSERT_TRUE(fast) << fast.error().message;
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ(quiet, "");

  ::testing::internal::CaptureStdout();
  // Sleeps 250 ms, which is 50 ms above the 200 ms limit named in the message. SLEEP returns a
  // single row, hence the row count of 1.
  auto slow = db().query("SELECT SLEEP(?)", {0.25});
  std::string log = test::capturedStdout();
  ASSERT_TRUE(slow) << slow.error().message;
  Entry entry = parseEntry(log);
  EXPECT_EQ(entry.message, "SLOW SQL >= 200ms");
  EXPECT_EQ(entry.rows, "1");
  EXPECT_EQ(entry.sql, "SELECT SLEEP(?)");
}

// Standard output is a pipe that nobody reads and that is full: a lookup that finds nothing must
// still come back at once, its entry waiting for the pipe in the log writer.
TEST_F(StatementLog, ALookupIsNotHeldUpByAStalledStandardOutput) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const int readEnd = pipeEnds[0];
  const int writeEnd = pipeEnds[1];
  ::fcntl(writeEnd, F_SETFL, O_NONBLOCK);
  const std::string filler(4096, '.');
  // The pipe is non-blocking here, so write returns -1 once it is full and the loop ends. Blocking
  // mode is then restored, so that a later writer really stalls instead of getting an error.
  while (::write(writeEnd, filler.data(), filler.size()) > 0) {
  }
  ::fcntl(writeEnd, F_SETFL, 0);
  ::fflush(stdout);
  // Keeps the real standard output for later. The flush before it sends text that is already
  // buffered there and not into the full pipe.
  const int savedStdout = ::dup(STDOUT_FILENO);
  ::dup2(writeEnd, STDOUT_FILENO);

  // Runs on a thread of its own so that the test can stop waiting after five seconds if the lookup
  // is held up.
  auto lookup = std::async(std::launch::async, [] {
    return db().first<User>("SELECT " + db::selectColumns<User>() +
                                " FROM users WHERE email = ? AND deleted_at IS NULL",
                            {"nobody@example.com"});
  });
  // Only recorded here and checked after standard output is back, because a failure message
  // printed now would itself block on the full pipe.
  bool answered = lookup.wait_for(std::chrono::seconds(5)) == std::future_status::ready;

  // Put standard output back, then read the pipe to its end, which frees whichever thread is
  // still writing to it.
  ::dup2(savedStdout, STDOUT_FILENO);
  ::close(savedStdout);
  ::close(writeEnd);
  char chunk[4096];
  // read returns 0 only when no write end is left open, which is why both copies of it were given
  // up first.
  while (::read(readEnd, chunk, sizeof chunk) > 0) {
  }
  ::close(readEnd);
  EXPECT_TRUE(answered);
  auto user = lookup.get();
  ASSERT_FALSE(user);
  EXPECT_EQ(user.error().kind, core::ErrorKind::NotFound);
}

}  // namespace
}  // namespace velbrook::startup
