/*
 * Checks the mapping between record structs and database rows. A model lists its fields in a fixed
 * order, and the column list, the parameters and the decoding all follow that order, so a row
 * built field by field can be read straight back. Empty values stand for SQL NULL in both
 * directions.
 */
#include "db/record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace velbrook::db {
namespace {

// Pairs plain members with optional ones, because only the optional ones can tell NULL from zero
// or false.
struct Sample : RecordBase {
  std::uint64_t OwnerID = 0;
  std::optional<std::uint64_t> ParentID;
  std::int64_t Count = 0;
  bool Active = false;
  std::optional<bool> Verified;
  double Price = 0;
  std::string Name;
  std::optional<Time> SeenAt;

  static const Model<Sample>& model() {
    // Built once, on first use, and shared by reference afterwards. withBase puts the id and the
    // three timestamp columns ahead of those listed here.
    static const Model<Sample> model{
        "samples",
        withBase<Sample>({
            column("owner_id", "bigint unsigned", &Sample::OwnerID),
            column("parent_id", "bigint unsigned", &Sample::ParentID),
            column("count", "bigint", &Sample::Count),
            column("active", "boolean", &Sample::Active),
            column("verified", "boolean", &Sample::Verified),
            column("price", "decimal(10,2)", &Sample::Price),
            column("name", "varchar(20)", &Sample::Name),
            column("seen_at", "datetime(3)", &Sample::SeenAt),
        }),
        {},
    };
    return model;
  }
};

TEST(Record, SelectColumnsFollowTheModel) {
  EXPECT_EQ(selectColumns<Sample>(),
            "`id`,`created_at`,`updated_at`,`deleted_at`,`owner_id`,`parent_id`,`count`,`active`,"
            "`verified`,`price`,`name`,`seen_at`");
  // Compares just the first 23 characters, enough to see that the alias is quoted and repeated for
  // each column.
  EXPECT_EQ(columnList(Sample::model(), "s").substr(0, 23), "`s`.`id`,`s`.`created_a");
}

TEST(Record, FieldsBecomeParametersAndRowsBecomeRecords) {
  Sample sample;
  sample.ID = 7;
  // The last argument is nanoseconds: 6'000'000 is 6 ms, which a datetime(3) column can hold.
  sample.CreatedAt = core::fromLocal(2024, 1, 2, 3, 4, 5, 6'000'000);
  // The largest unsigned 64-bit value; it would turn negative if it passed through a signed
  // integer on the way.
  sample.OwnerID = 18446744073709551615u;
  sample.Count = -3;
  sample.Active = true;
  sample.Verified = false;
  sample.Price = 19.9;
  sample.Name = "name";
  const Model<Sample>& model = Sample::model();
  Row row;
  for (const Field<Sample>& field : model.fields)
    row.push_back(fieldValue(sample, field));
  // Values appear in model order, starting with the four base columns. Booleans travel as signed
  // integers 1 and 0, so Verified gives 0 while the unset ParentID and SeenAt give an empty value.
  EXPECT_EQ(row, (Row{std::uint64_t{7}, *sample.CreatedAt, Value{}, Value{},
                      std::uint64_t{18446744073709551615u}, Value{}, std::int64_t{-3},
                      std::int64_t{1}, std::int64_t{0}, 19.9, std::string("name"), Value{}}));

  Sample back = decodeRecord(model, row);
  EXPECT_EQ(back.ID, sample.ID);
  EXPECT_EQ(back.CreatedAt, sample.CreatedAt);
  EXPECT_EQ(back.UpdatedAt, std::nullopt);
  EXPECT_EQ(back.OwnerID, sample.OwnerID);
  EXPECT_EQ(back.ParentID, std::nullopt);
  EXPECT_EQ(back.Count, -3);
  EXPECT_TRUE(back.Active);
  EXPECT_EQ(back.Verified, std::optional<bool>(false));
  EXPECT_EQ(back.Price, 19.9);
  EXPECT_EQ(back.Name, "name");
  EXPECT_EQ(back.SeenAt, std::nullopt);
}

TEST(Record, NullColumnsReadAsZeroValues) {
  Sample sample;
  sample.Name = "old";
  sample.Active = true;
  sample.Verified = true;
  sample.ParentID = 4;
  // The members set above hold old values on purpose: a field that ignored NULL would keep its old
  // content and show up below.
  for (const Field<Sample>& field : Sample::model().fields)
    assignField(sample, field, Value{});
  EXPECT_EQ(sample.Name, "");
  EXPECT_FALSE(sample.Active);
  EXPECT_EQ(sample.Verified, std::nullopt);
  EXPECT_EQ(sample.ParentID, std::nullopt);
}

}  // namespace
}  // namespace velbrook::db
