/*
 * Stores a hero, changes it in memory, calls db::updateColumns with a chosen set of columns and
 * reads the row back with plain SQL. The row must show the named columns and the update time
 * changed and the rest as before. A deleted row or a record without an ID must leave the table
 * untouched, the first reported as zero matches and the second as an error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/policy/models/policy.hpp"
#include "app/settings/models/setting.hpp"
#include "integration/db/stored.hpp"

namespace velbrook::app {
namespace {

using settings::Hero;

class UpdateColumns : public startup::MigratedDatabase {
 protected:
  // Gives the columns non-empty, non-zero values, so that a later write of "" or 0 shows up in the
  // row.
  static Hero storedHero(const std::string& color) {
    Hero hero;
    hero.Color = color;
    hero.Title = "Old title";
    hero.Text1 = "first";
    hero.Width = 5;
    hero.Height = 6;
    return stored(hero);
  }

  // Every column of the hero's row, times included, whatever its deleted_at.
  static Lines row(std::uint64_t id) { return rows("SELECT * FROM heros WHERE id = ?", {id}); }
};

TEST_F(UpdateColumns, WritesExactlyTheNamedColumnsAndTheUpdateTime) {
  Hero hero = storedHero("red");
  const db::Time created = *hero.CreatedAt;
  // Sets the stored time far back, so that the comparison below can only succeed if the update
  // writes a new one.
  exec("UPDATE heros SET updated_at = '2020-01-02 03:04:05.678' WHERE id = ?", {hero.ID});

  // The request left the title out, and says width 0 and inactive; the other changes in memory
  // are not named and must not reach the row.
  hero.Color = "blue";
  hero.Title.clear();
  hero.Width = 0;
  hero.IsActive = false;
  hero.Text1 = "not named";
  hero.Height = 60;
  auto updated =
      db::updateColumns(startup::MigratedDatabase::db(), hero,
                        db::columns(&Hero::Color, &Hero::Title, &Hero::Width, &Hero::IsActive));
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ(*updated, 1u);
  ASSERT_TRUE(hero.UpdatedAt);

  // The empty field after "blue" is the cleared title, stored as an empty string; NULL would read
  // "-". Width and is_active are written although they are 0, while text1 and height keep "first"
  // and 6.
  EXPECT_EQ(rows("SELECT color, title, text1, width, height, is_active FROM heros WHERE id = ?",
                 {hero.ID}),
            Lines{"blue||first|0|6|0"});
  // The update time is also set on the record in memory, and has to agree with the row to the
  // millisecond.
  EXPECT_EQ(rows("SELECT created_at, updated_at FROM heros WHERE id = ?", {hero.ID}),
            Lines{text(created) + "|" + text(*hero.UpdatedAt)});
  EXPECT_GT(*hero.UpdatedAt, created);
}

TEST_F(UpdateColumns, LeavesADeletedRowAsItIsAndSaysItMatchedNone) {
  Hero hero = storedHero("green");
  ASSERT_EQ(db::softDelete<Hero>(startup::MigratedDatabase::db(), hero.ID), 1u);
  // Taken after the deletion, so the comparison also covers deleted_at and updated_at.
  Lines deleted = row(hero.ID);
  hero.Color = "changed";
  auto updated =
      db::updateColumns(startup::MigratedDatabase::db(), hero, db::columns(&Hero::Color));
  ASSERT_TRUE(updated) << updated.error().message;
  // Matching no row is a success with a count of 0, not an error.
  EXPECT_EQ(*updated, 0u);
  EXPECT_EQ(row(hero.ID), deleted);
}

TEST_F(UpdateColumns, FailsWithoutWritingWhenTheRecordHasNoID) {
  storedHero("yellow");
  // Compares the whole table, because an update without a usable ID could have reached any row,
  // such as the hero just stored.
  Lines before = rows("SELECT * FROM heros ORDER BY id");
  Hero missing;
  missing.Color = "nowhere";
  auto updated =
      db::updateColumns(startup::MigratedDatabase::db(), missing, db::columns(&Hero::Color));
  EXPECT_FALSE(updated);
  EXPECT_EQ(rows("SELECT * FROM heros ORDER BY id"), before);
}

}  // namespace
}  // namespace velbrook::app
