/*
 * Checks that values and whole records survive the trip to the database and back, in type as well
 * as content. The fixture builds its INSERT and SELECT statements from each record's model, so the
 * tests cover the field mapping together with the binding and decoding of values. Several tests
 * read rows of varied length or content in one result, to show that nothing from one row leaks
 * into the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/accounts/models/accounts.hpp"
#include "app/settings/models/setting.hpp"
#include "support/migrated_database.hpp"

namespace velbrook::startup {
namespace {

using namespace std::string_literals;
using app::accounts::User;
using app::settings::Setting;

class Records : public MigratedDatabase {
 protected:
  // Inserts every column of the record but its id, as the record holds it.
  template <class T>
  static core::Result<std::uint64_t> insert(const T& record) {
    const db::Model<T>& model = T::model();
    std::string columns;
    std::string marks;
    db::Params params;
    // Starts at 1 because the id is the model's first field and is left for the database to
    // assign. The separator is added from the second column on, so two columns give the marks
    // "?,?". Columns, marks and params grow together and must stay in the same order.
    for (std::size_t i = 1; i < model.fields.size(); ++i) {
      columns += (i > 1 ? "," : "") + db::quoteIdentifier(model.fields[i].column.name);
      marks += i > 1 ? ",?" : "?";
      params.push_back(db::fieldValue(record, model.fields[i]));
    }
    // Only the table and column names become part of the SQL text; the values are bound.
    auto done = db().exec(
        "INSERT INTO " + std::string(model.table) + " (" + columns + ") VALUES (" + marks + ")",
        params);
    if (!done) return std::unexpected(done.error());
    return done->insertId;
  }

  // Reads the columns the model lists, so a record written by insert can be compared field by
  // field.
  template <class T>
  static core::Result<T> byId(std::uint64_t id) {
    return db().first<T>("SELECT " + db::selectColumns<T>() + " FROM " +
                             std::string(T::model().table) + " WHERE id = ?",
                         {id});
  }
};

TEST_F(Records, AValueComesBackAsItWasBound) {
  // Covers null, the ends of both integer ranges, a fraction, a long text and a time with
  // milliseconds. The s suffix keeps the text whole; a plain literal would end at its zero byte.
  const db::Value values[] = {
      db::Value{},
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      19.25,
      "text with \0 inside and 😀"s,
      std::string(5000, 'x'),
      core::fromLocal(2024, 3, 5, 12, 0, 0, 123'000'000),
  };
  // One prepared statement, bound with every kind in turn.
  for (const db::Value& value : values) {
    auto rows = db().query("SELECT ?", {value});
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().at(0), value) << db::asText(value);
  }
}

TEST_F(Records, DecimalsReadAsNumbersAndBooleansAsIntegers) {
  // The cast rounds 19.999 to two places, so the server sends 20.00, which is read as the double
  // 20.0.
  auto rows = db().query("SELECT CAST(? AS DECIMAL(10,2)), ?, ?", {19.999, true, false});
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_EQ(rows->front(), (db::Row{20.0, std::int64_t{1}, std::int64_t{0}}));
}

TEST_F(Records, ARecordReadsBackAsItWasWritten) {
  User user;
  // The last argument counts nanoseconds, so this is 124 milliseconds.
  user.CreatedAt = core::fromLocal(2024, 3, 5, 12, 0, 0, 124'000'000);
  user.UpdatedAt = core::nowMillis();
  user.UserName = "Zoë 😀";
  user.Email = "zoe@example.com";
  user.Password = "$2a$10$hash";
  // Left null while IsAdmin is set to false: the two must stay apart when read back.
  user.EmailVerified = std::nullopt;
  user.IsAdmin = false;
  auto id = insert(user);
  ASSERT_TRUE(id) << id.error().message;
  auto read = byId<User>(*id);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->ID, *id);
  EXPECT_EQ(read->CreatedAt, user.CreatedAt);
  EXPECT_EQ(read->UpdatedAt, user.UpdatedAt);
  EXPECT_EQ(read->DeletedAt, std::nullopt);
  EXPECT_EQ(read->UserName, user.UserName);
  EXPECT_EQ(read->Email, user.Email);
  EXPECT_EQ(read->Password, user.Password);
  EXPECT_EQ(read->EmailVerified, std::nullopt);
  EXPECT_EQ(read->IsAdmin, std::optional<bool>(false));
  EXPECT_EQ(read->EmailVerifiedAt, std::nullopt);

  // Insert leaves the id out, so the same record gets a new id, and the clash comes from another
  // unique column.
  auto again = insert(user);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, core::ErrorKind::Duplicate);
}

TEST_F(Records, TextsOfAnyLengthDecodeRowAfterRow) {
  // A long text comes before a short one and an empty one last, so bytes left from an earlier row,
  // or a length not reset, would show.
  const std::string lengths[] = {std::string(60000, 'a'), "short", std::string(300, 'c'), ""};
  for (const std::string& address : lengths) {
    Setting setting;
    setting.Title = "t";
    setting.Address = address;
    setting.WWidth = -5;
    setting.IsActive = true;
    ASSERT_TRUE(insert(setting));
  }
  // Ordering by id gives the rows in the order they were inserted, so row i belongs to lengths[i].
  auto settings = db().records<Setting>("SELECT " + db::selectColumns<Setting>() +
                                        " FROM settings ORDER BY id");
  ASSERT_TRUE(settings) << settings.error().message;
  // Holds only if the table was empty when the test began.
  ASSERT_EQ(settings->size(), std::size(lengths));
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    EXPECT_EQ((*settings)[i].Address, lengths[i]) << i;
    EXPECT_EQ((*settings)[i].WWidth, -5);
    EXPECT_TRUE((*settings)[i].IsActive);
  }
}

// Each row's time stamp is its own, whether it repeats the row before or differs from it in
// one field only.
TEST_F(Records, TimeStampsDecodeRowAfterRow) {
  // Takes milliseconds and passes nanoseconds on: 250 becomes 250,000,000.
  auto at = [](int year, int month, int day, int hour, int minute, int second, long millis) {
    return db::Value(core::fromLocal(year, month, day, hour, minute, second, millis * 1'000'000));
  };
  // The second time repeats the first; the next seven change the millisecond, second, minute,
  // hour, day, month and year in turn. After the null, the last repeats the time before it, so a
  // null must neither take on the previous time nor disturb the next.
  const db::Params times = {
      at(2024, 3, 5, 12, 30, 15, 250), at(2024, 3, 5, 12, 30, 15, 250),
      at(2024, 3, 5, 12, 30, 15, 251), at(2024, 3, 5, 12, 30, 16, 251),
      at(2024, 3, 5, 12, 31, 16, 251), at(2024, 3, 5, 13, 31, 16, 251),
      at(2024, 3, 6, 13, 31, 16, 251), at(2024, 4, 6, 13, 31, 16, 251),
      at(2025, 4, 6, 13, 31, 16, 251), db::Value{},
      at(2025, 4, 6, 13, 31, 16, 251),
  };
  // Builds one SELECT for each time, eleven in all, so that they arrive as rows of a single
  // result. UNION ALL keeps the repeated times, which a plain UNION would merge.
  std::string sql = "SELECT ?";
  for (std::size_t i = 1; i < times.size(); ++i)
    sql += " UNION ALL SELECT ?";
  auto rows = db().query(sql, times);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), times.size());
  for (std::size_t i = 0; i < times.size(); ++i)
    EXPECT_EQ((*rows)[i].at(0), times[i]) << i;
}

}  // namespace
}  // namespace velbrook::startup
