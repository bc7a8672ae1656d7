/*
 * Runs a db::Database connection pool against a live MariaDB server and checks what callers see
 * when connections are shared, killed, timed out or held. Tests open their own pools on one
 * database made for the whole suite, so a table made by one test stays until the suite ends.
 * Connection ids read from the server show whether a pool kept or replaced a connection. Where
 * statements are expected to fail, standard output is captured around them; a capture has to end
 * before the next begins, since GoogleTest allows one at a time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/request_scope.hpp"
#include "support/captured_stdout.hpp"
#include "support/migrated_database.hpp"

namespace velbrook::startup {
namespace {

// A database of the suite opened directly, with a pool of a chosen size.
class Pool : public ::testing::Test {
 protected:
  // Created once for the suite. A failure is kept in the result and reported by SetUp in each
  // test.
  static void SetUpTestSuite() { name = test::freshDatabase("pool"); }
  static void TearDownTestSuite() {
    // Dropped only if it was created; the outcome of the drop is ignored.
    if (name) (void)test::dropDatabase(*name);
  }

  std::unique_ptr<db::Database> open(std::size_t connections) {
    return open(optionsFromEnv(connections));
  }
  // Gives null after recording a non-fatal failure, so a test has to check the pointer before
  // using it.
  std::unique_ptr<db::Database> open(db::ConnectOptions options) {
    auto database = db::Database::open(std::move(options));
    EXPECT_TRUE(database) << database.error().message;
    return database ? std::move(*database) : nullptr;
  }

  void SetUp() override { ASSERT_TRUE(name) << name.error().message; }

  // Tells which server connection ran the statement. With a pool of one, that is the connection
  // the pool holds now. Gives 0 when the query fails, so tests that expect a changed id also check
  // for 0.
  static std::uint64_t connectionId(db::Session& session) {
    auto rows = session.query("SELECT CONNECTION_ID()");
    EXPECT_TRUE(rows && rows->size() == 1);
    return rows && rows->size() == 1 ? db::asUnsigned(rows->front()[0]) : 0;
  }

  // Whether a statement succeeded, whatever it gave.
  template <typename T>
  static core::Result<void> outcome(const core::Result<T>& result) {
    // Drops the value and keeps the error, so that exec and query results have one type and fit
    // the two arms of a conditional.
    if (!result) return std::unexpected(result.error());
    return {};
  }

  // Starts as an error, so a test cannot pass SetUp unless the database was really created.
  static inline core::Result<std::string> name = core::fail("not set up");
};

TEST_F(Pool, ManyThreadsShareASmallerPoolAndReuseItsConnections) {
  constexpr std::size_t kConnections = 3;
  constexpr int kThreads = 12;
  constexpr int kQueriesEach = 40;
  auto database = open(kConnections);
  ASSERT_TRUE(database);
  std::mutex mutex;
  std::set<std::uint64_t> connections;
  std::vector<std::string> failures;
  std::atomic<int> answered = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int q = 0; q < kQueriesEach; ++q) {
        // Unique to each query, as q stays below 1000: thread 2, query 5 sends 2005. An answer
        // that reached the wrong thread would not match.
        std::int64_t token = t * 1000 + q;
        auto rows = database->query("SELECT CONNECTION_ID(), ?", {token});
        // Taken only after the query returns, so the queries themselves still compete for
        // connections; the lock guards just the shared records.
        std::lock_guard lock(mutex);
        if (!rows || rows->size() != 1 || db::asSigned(rows->front()[1]) != token) {
          failures.push_back(rows ? "wrong answer" : rows.error().message);
          continue;
        }
        connections.insert(db::asUnsigned(rows->front()[0]));
        ++answered;
      }
    });
  }
  // All threads must end before the records are read below without the mutex.
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_THAT(failures, ::testing::IsEmpty());
  EXPECT_EQ(answered, kThreads * kQueriesEach);
  EXPECT_GE(connections.size(), 1u);
  // A fourth id would mean the pool went past its size or replaced a connection during the run.
  EXPECT_LE(connections.size(), kConnections);
}

TEST_F(Pool, ReplacesAConnectionTheServerClosedBeforeUsingIt) {
  auto database = open(1);
  // A pool of its own, so the KILL is sent over a different connection from the one it ends.
  auto other = open(1);
  ASSERT_TRUE(database && other);
  // A read and a change alike go to a fresh connection; nothing shows the loss.
  for (bool change : {false, true}) {
    // The pool has a single connection, so the id read here belongs to the one the next statement
    // would be given.
    std::uint64_t first = connectionId(*database);
    ASSERT_TRUE(other->exec("KILL " + std::to_string(first)));
    ::testing::internal::CaptureStdout();
    core::Result<void> ran = change ? outcome(database->exec("DO ?", {std::int64_t{1}}))
                                    : outcome(database->query("SELECT ?", {std::int64_t{1}}));
    EXPECT_EQ(test::capturedStdout(), "");
    EXPECT_TRUE(ran) << ran.error().message;
    std::uint64_t second = connectionId(*database);
    // A failed lookup gives 0, which would also differ from the first id.
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
  }
}

TEST_F(Pool, AStatementPastTheReadLimitFailsOnceAndItsConnectionIsReplaced) {
  db::ConnectOptions options = optionsFromEnv(1);
  // Well below the 4 seconds the statements sleep, so both run into the limit.
  options.readTimeout = std::chrono::seconds(1);
  auto database = open(options);
  ASSERT_TRUE(database);
  std::uint64_t first = connectionId(*database);
  for (bool read : {false, true}) {
    ::testing::internal::CaptureStdout();
    auto started = std::chrono::steady_clock::now();
    core::Result<void> slow = read ? outcome(database->query("SELECT SLEEP(?)", {std::int64_t{4}}))
                                   : outcome(database->exec("DO SLEEP(?)", {std::int64_t{4}}));
    auto waited = std::chrono::steady_clock::now() - started;
    test::capturedStdout();
    EXPECT_FALSE(slow);
    // Repeated on a fresh connection it would have waited out the limit twice.
    EXPECT_LT(waited, std::chrono::seconds(2)) << (read ? "read" : "change");
  }
  std::uint64_t next = connectionId(*database);
  EXPECT_NE(next, 0u);
  EXPECT_NE(next, first);
}

// Within a request all checkouts and statements share one allowance: once it is spent, the next
// statement fails at once instead of waiting for the database again; outside a request each
// checkout has its own.
TEST_F(Pool, ARequestsCheckoutsShareOneAllowance) {
  db::ConnectOptions options = optionsFromEnv(1);
  // Shorter than the 1.2 seconds slept below, so one statement uses up the whole allowance.
  options.acquireTimeout = std::chrono::seconds(1);
  auto database = open(options);
  ASSERT_TRUE(database);
  ::testing::internal::CaptureStdout();
  {
    core::RequestScope request("allowance");
    // Succeeds although it outlasts the allowance: the statement already running is not cut off,
    // and the next one pays for it.
    EXPECT_TRUE(database->exec("DO SLEEP(?)", {1.2}));
    auto late = database->query("SELECT 1");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "timed out waiting for a database connection");
  }
  // The same pair outside a request: the query after the sleep succeeds, because its checkout
  // starts with a full allowance.
  EXPECT_TRUE(database->exec("DO SLEEP(?)", {1.2}));
  EXPECT_TRUE(database->query("SELECT 1"));
  {
    // A new request starts afresh and inherits nothing from the one that ran out.
    core::RequestScope next("next");
    EXPECT_TRUE(database->query("SELECT 1"));
  }
  test::capturedStdout();
}

// The server sends the first rows, then an error: the statement fails with the server's own
// text (the client library keeps it on the connection), and the connection serves the next one.
TEST_F(Pool, AStatementThatFailsWhileItsRowsArriveSaysWhy) {
  auto database = open(1);
  ASSERT_TRUE(database);
  std::uint64_t first = connectionId(*database);
  std::vector<std::int64_t> seen;
  ::testing::internal::CaptureStdout();
  // Rows 1 to 3 give their own number. From 4 on the subquery is evaluated and yields two rows
  // where one is allowed, which the server notices only while producing that row. The callback has
  // by then seen 1, 2 and 3.
  auto failed =
      database->each("SELECT IF(seq > 3, (SELECT 1 UNION SELECT 2), seq) FROM seq_1_to_10", {},
                     [&](const db::Row& row) { seen.push_back(db::asSigned(row.at(0))); });
  std::string log = test::capturedStdout();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Subquery returns more than 1 row");
  EXPECT_THAT(seen, ::testing::ElementsAre(1, 2, 3));
  EXPECT_THAT(log, ::testing::HasSubstr("Subquery returns more than 1 row"));
  // The same id shows the connection was kept, unlike after a read timeout.
  EXPECT_EQ(connectionId(*database), first);
}

TEST_F(Pool, WaitingForABusyPoolIsBounded) {
  db::ConnectOptions options = optionsFromEnv(1);
  options.acquireTimeout = std::chrono::seconds(1);
  auto database = open(options);
  ASSERT_TRUE(database);
  // Two signals order the threads: holding says the transaction has the only connection, release
  // lets it finish.
  std::promise<void> release;
  std::promise<void> holding;
  auto holder = std::async(std::launch::async, [&] {
    return database->transaction([&](db::Session&) -> core::Result<void> {
      holding.set_value();
      release.get_future().wait();
      return {};
    });
  });
  // Without this wait the query below could get the connection before the transaction does.
  holding.get_future().wait();
  ::testing::internal::CaptureStdout();
  auto waited = database->query("SELECT 1");
  test::capturedStdout();
  // Comes before the assertions, because a failed one leaves the test, and the destructor of the
  // std::async future would then wait forever for a transaction that was never released.
  release.set_value();
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message, "timed out waiting for a database connection");
  // Waits for the transaction to end, so its connection is back in the pool for the last query.
  EXPECT_TRUE(holder.get());
  EXPECT_TRUE(database->query("SELECT 1"));
}

TEST_F(Pool, TransactionsCommitOnSuccessAndRollBackOnFailure) {
  auto database = open(2);
  ASSERT_TRUE(database);
  ASSERT_TRUE(database->exec("CREATE TABLE ledger (id bigint PRIMARY KEY)"));
  auto insert = [](db::Session& session, std::int64_t id) {
    return session.exec("INSERT INTO ledger (id) VALUES (?)", {id});
  };

  auto committed = database->transaction([&](db::Session& tx) -> core::Result<void> {
    if (auto done = insert(tx, 1); !done) return std::unexpected(done.error());
    return {};
  });
  ASSERT_TRUE(committed) << committed.error().message;

  // The insert works, but the returned error undoes it and reaches the caller unchanged.
  auto failed = database->transaction([&](db::Session& tx) -> core::Result<void> {
    if (auto done = insert(tx, 2); !done) return std::unexpected(done.error());
    return core::fail("changed my mind");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "changed my mind");

  // An exception also rolls back, and then passes through to the caller instead of becoming an
  // error result.
  EXPECT_THROW((void)database->transaction([&](db::Session& tx) -> core::Result<void> {
    (void)insert(tx, 3);
    throw std::runtime_error("fault");
  }),
               std::runtime_error);

  auto rows = database->query("SELECT id FROM ledger ORDER BY id");
  ASSERT_TRUE(rows) << rows.error().message;
  // Only the committed id 1 is left; 2 and 3 were rolled back.
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(db::asSigned(rows->front()[0]), 1);
}

TEST_F(Pool, ANamedLockHasOneHolderAndIsReleasedHoweverTheBodyEnds) {
  // More than one, since the body asks for further connections while the lock holder keeps its
  // own.
  auto database = open(3);
  ASSERT_TRUE(database);
  constexpr std::string_view kName = "velbrook.test.pool-lock";
  // IS_USED_LOCK gives the id of the holding connection, or NULL when the lock is free, so a
  // non-null answer means someone holds it.
  auto heldElsewhere = [&] {
    auto rows = database->query("SELECT IS_USED_LOCK(?)", {kName});
    EXPECT_TRUE(rows && rows->size() == 1);
    return rows && rows->size() == 1 && !db::isNull(rows->front()[0]);
  };

  auto inside = database->withLock(
      kName, std::chrono::seconds(1), [&](db::Session& holder) -> core::Result<void> {
        EXPECT_TRUE(heldElsewhere());
        // A second taker gives up once its wait runs out.
        auto second = database->withLock(kName, std::chrono::seconds(0),
                                         [](db::Session&) -> core::Result<void> {
                                           ADD_FAILURE() << "ran without the lock";
                                           return {};
                                         });
        EXPECT_FALSE(second);
        // The holder's session still works after the other taker was refused.
        auto done = holder.exec("DO 1");
        if (!done) return std::unexpected(done.error());
        return {};
      });
  EXPECT_TRUE(inside) << inside.error().message;
  EXPECT_FALSE(heldElsewhere());

  // A body that returns an error gets that error back, with the lock released.
  auto failed = database->withLock(kName, std::chrono::seconds(1),
                                   [](db::Session&) { return core::fail("changed my mind"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "changed my mind");
  EXPECT_FALSE(heldElsewhere());

  // The same for a body that throws: the exception comes through and the lock is free afterwards.
  EXPECT_THROW((void)database->withLock(
                   kName, std::chrono::seconds(1),
                   [](db::Session&) -> core::Result<void> { throw std::runtime_error("fault"); }),
               std::runtime_error);
  EXPECT_FALSE(heldElsewhere());
}

}  // namespace
}  // namespace velbrook::startup
