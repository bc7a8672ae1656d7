/*
 * Runs the soft-delete and read functions of the db layer on a suite's migrated database and
 * compares them with plain SQL. Records go in through stored, some are soft-deleted, and the typed
 * reads must then skip them while rows still sees them. Rows stay between the tests of a suite, so
 * tests that list or count a whole table need that table to themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/settings/models/setting.hpp"
#include "stored.hpp"

namespace velbrook::app {
namespace {

using ::testing::ElementsAre;

class SoftDelete : public config::MigratedDatabase {};

TEST_F(SoftDelete, HidesTheRowFromEveryReadAndChangesNothingElse) {
  shop::ProductTag gone;
  gone.Name = "gone";
  gone = stored(gone);
  shop::ProductTag kept;
  kept.Name = "kept";
  kept = stored(kept);
  // deleted_at is left out because it is the one column that may change; updated_at is in, so a
  // delete that touched it would fail.
  Lines before =
      rows("SELECT name, created_at, updated_at FROM product_tags WHERE id = ?", {gone.ID});

  EXPECT_EQ(db::softDelete<shop::ProductTag>(*config::DB(), gone.ID), 1u);
  // The result counts rows newly marked: 0 for a row already deleted and for an id without a row.
  EXPECT_EQ(db::softDelete<shop::ProductTag>(*config::DB(), gone.ID), 0u);
  EXPECT_EQ(db::softDelete<shop::ProductTag>(*config::DB(), 999999), 0u);

  auto found = db::findByID<shop::ProductTag>(*config::DB(), gone.ID);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().kind, core::ErrorKind::NotFound);
  auto first = db::findFirst<shop::ProductTag>(*config::DB(), "`name` = ?", {"gone"});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind, core::ErrorKind::NotFound);
  auto all = db::listAll<shop::ProductTag>(*config::DB());
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_THAT(idsOf(*all), ElementsAre(kept.ID));

  EXPECT_EQ(rows("SELECT name, created_at, updated_at FROM product_tags WHERE id = ?", {gone.ID}),
            before);
  EXPECT_EQ(rows("SELECT deleted_at IS NOT NULL FROM product_tags WHERE id = ?", {gone.ID}),
            Lines{"1"});
}

TEST_F(SoftDelete, ADeletedRowKeepsItsUniqueValue) {
  settings::CorsWhitelist origin;
  origin.Origin = "https://taken.example";
  origin = stored(origin);
  ASSERT_EQ(db::softDelete<settings::CorsWhitelist>(*config::DB(), origin.ID), 1u);

  // The unique index also covers deleted rows, so the same origin is still refused.
  settings::CorsWhitelist again;
  again.Origin = "https://taken.example";
  auto created = db::create(*config::DB(), again);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, core::ErrorKind::Duplicate);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cors_whitelists"), Lines{"1"});
}

class Lookup : public config::MigratedDatabase {};

TEST_F(Lookup, ListsNewestFirstAndFindsTheFirstLiveMatch) {
  std::vector<blog::Tag> tags;
  for (const char* name : {"x", "y", "y", "z", "y"})
    tags.push_back(stored(tag(name)));
  // This removes the oldest "y", leaving tags[2] and tags[4] as live matches.
  ASSERT_EQ(db::softDelete<blog::Tag>(*config::DB(), tags[1].ID), 1u);

  auto all = db::listAll<blog::Tag>(*config::DB());
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_THAT(idsOf(*all), ElementsAre(tags[4].ID, tags[3].ID, tags[2].ID, tags[0].ID));

  auto first = db::findFirst<blog::Tag>(*config::DB(), "`name` = ?", {"y"});
  ASSERT_TRUE(first) << first.error().message;
  // The lowest live id wins, although listAll puts tags[4] first.
  EXPECT_EQ(first->ID, tags[2].ID);

  auto byID = db::findByID<blog::Tag>(*config::DB(), tags[3].ID);
  ASSERT_TRUE(byID) << byID.error().message;
  EXPECT_EQ(byID->Name, "z");
  EXPECT_EQ(byID->CreatedAt, tags[3].CreatedAt);

  auto none = db::findFirst<blog::Tag>(*config::DB(), "`name` = ?", {"nobody"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, core::ErrorKind::NotFound);
}

}  // namespace
}  // namespace velbrook::app
