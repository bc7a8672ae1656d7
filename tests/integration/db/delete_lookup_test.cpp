/*
 * Exercises soft deletion and the three typed reads, by id, by condition and as a list, on a
 * migrated database. Each test stores records, soft-deletes one and checks that the typed calls
 * treat it as gone, while SQL sent through rows shows that the row is still there. Conditions are
 * built with db::where from a member pointer and a value, so the tests name no column for them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/policy/models/policy.hpp"
#include "app/settings/models/setting.hpp"
#include "integration/db/stored.hpp"

namespace velbrook::app {
namespace {

using ::testing::ElementsAre;

class SoftDelete : public startup::MigratedDatabase {};

TEST_F(SoftDelete, HidesTheRowFromEveryReadAndChangesNothingElse) {
  shop::ProductTag gone;
  gone.Name = "gone";
  gone = stored(gone);
  shop::ProductTag kept;
  kept.Name = "kept";
  kept = stored(kept);
  // Taken before the delete and compared after it. It holds updated_at, so a soft delete that also
  // moved that time would fail; deleted_at is checked apart.
  Lines before =
      rows("SELECT name, created_at, updated_at FROM product_tags WHERE id = ?", {gone.ID});

  // Only a live row counts as deleted: the first call gives 1, a repeat gives 0, and so does an id
  // that names no row.
  EXPECT_EQ(db::softDelete<shop::ProductTag>(startup::MigratedDatabase::db(), gone.ID), 1u);
  EXPECT_EQ(db::softDelete<shop::ProductTag>(startup::MigratedDatabase::db(), gone.ID), 0u);
  EXPECT_EQ(db::softDelete<shop::ProductTag>(startup::MigratedDatabase::db(), 999999), 0u);

  auto found = db::findByID<shop::ProductTag>(startup::MigratedDatabase::db(), gone.ID);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().kind, core::ErrorKind::NotFound);
  auto first = db::findFirst<shop::ProductTag>(startup::MigratedDatabase::db(),
                                               db::where(&shop::ProductTag::Name, "gone"));
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind, core::ErrorKind::NotFound);
  auto all = db::listAll<shop::ProductTag>(startup::MigratedDatabase::db());
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_THAT(idsOf(*all), ElementsAre(kept.ID));

  EXPECT_EQ(rows("SELECT name, created_at, updated_at FROM product_tags WHERE id = ?", {gone.ID}),
            before);
  EXPECT_EQ(rows("SELECT deleted_at IS NOT NULL FROM product_tags WHERE id = ?", {gone.ID}),
            Lines{"1"});
}

TEST_F(SoftDelete, ADeletedRowKeepsItsUniqueValue) {
  policy::CorsWhitelist origin;
  origin.Origin = "https://taken.example";
  origin = stored(origin);
  ASSERT_EQ(db::softDelete<policy::CorsWhitelist>(startup::MigratedDatabase::db(), origin.ID), 1u);

  policy::CorsWhitelist again;
  again.Origin = "https://taken.example";
  // The unique index on origin knows nothing of deleted_at, so the deleted row still blocks its
  // value, and the count of 1 below is that row.
  auto created = db::create(startup::MigratedDatabase::db(), again);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, core::ErrorKind::Duplicate);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cors_whitelists"), Lines{"1"});
}

class Lookup : public startup::MigratedDatabase {};

TEST_F(Lookup, ListsNewestFirstAndFindsTheFirstLiveMatch) {
  std::vector<blog::Tag> tags;
  for (const char* name : {"x", "y", "y", "z", "y"})
    tags.push_back(stored(tag(name)));
  // The oldest of the three "y" tags goes, so a lookup that ignored deleted_at would return it.
  ASSERT_EQ(db::softDelete<blog::Tag>(startup::MigratedDatabase::db(), tags[1].ID), 1u);

  auto all = db::listAll<blog::Tag>(startup::MigratedDatabase::db());
  ASSERT_TRUE(all) << all.error().message;
  // Newest first means descending ids, with a gap where tags[1] was.
  EXPECT_THAT(idsOf(*all), ElementsAre(tags[4].ID, tags[3].ID, tags[2].ID, tags[0].ID));

  auto first =
      db::findFirst<blog::Tag>(startup::MigratedDatabase::db(), db::where(&blog::Tag::Name, "y"));
  ASSERT_TRUE(first) << first.error().message;
  // Of the live matches tags[2] and tags[4], the one with the lower id is returned, the reverse of
  // the list's order.
  EXPECT_EQ(first->ID, tags[2].ID);

  auto byID = db::findByID<blog::Tag>(startup::MigratedDatabase::db(), tags[3].ID);
  ASSERT_TRUE(byID) << byID.error().message;
  EXPECT_EQ(byID->Name, "z");
  EXPECT_EQ(byID->CreatedAt, tags[3].CreatedAt);

  // No match is an error of kind NotFound, not a success with an empty record.
  auto none = db::findFirst<blog::Tag>(startup::MigratedDatabase::db(),
                                       db::where(&blog::Tag::Name, "nobody"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, core::ErrorKind::NotFound);
}

}  // namespace
}  // namespace velbrook::app
