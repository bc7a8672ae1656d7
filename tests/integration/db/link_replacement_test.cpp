#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "db/link_replacement.hpp"
#include "integration/db/stored.hpp"

namespace velbrook::app {
namespace {

using IdList = std::optional<std::vector<std::uint64_t>>;

class ReplaceLinks : public startup::MigratedDatabase {};

// Positions in the other side's records of a case: 0 to 2 are live, 3 is soft-deleted, and
// kMissing stands for an id that names no row.
constexpr int kMissing = -1;

struct LinkCase {
  const char* name;
  std::optional<std::vector<int>> given;
  std::vector<int> linked;  // afterwards, in ascending id order
};

// Every post starts linked to 0 and 1.
const LinkCase kCases[] = {
    {"an absent list keeps the links", std::nullopt, {0, 1}},
    {"an empty list removes them all", std::vector<int>{}, {}},
    {"a missing id alone removes them all", std::vector<int>{kMissing}, {}},
    {"a deleted id alone removes them all", std::vector<int>{3}, {}},
    {"the same set keeps them", std::vector<int>{1, 0}, {0, 1}},
    {"duplicates count once, deleted and missing ids drop out, kept links stay",
     std::vector<int>{2, 1, 2, 3, kMissing, 1},
     {1, 2}},
};

// Runs every case on a post of its own through `relation`, whose other side is made by `make`,
// and checks the join table's rows for the post afterwards; a bystander post's links stay.
template <class O, class Make>
void runCases(const db::ManyToMany<blog::Post, O>& relation, Make make) {
  db::Session& session = startup::MigratedDatabase::db();
  const std::string prefix(relation.name);
  std::vector<std::uint64_t> others;
  for (int i = 0; i < 4; ++i)
    others.push_back(stored(make(prefix + "-other-" + std::to_string(i))).ID);
  auto idsAt = [&](const std::vector<int>& positions) {
    std::vector<std::uint64_t> ids;
    for (int position : positions)
      ids.push_back(position == kMissing ? 999999 : others.at(position));
    return ids;
  };
  auto linksOf = [&](std::uint64_t post) {
    std::vector<std::uint64_t> ids;
    for (const std::string& line : rows("SELECT `" + std::string(relation.otherKey) + "` FROM `" +
                                            std::string(relation.joinTable) + "` WHERE `" +
                                            std::string(relation.ownKey) + "` = ? ORDER BY 1",
                                        {post}))
      ids.push_back(std::stoull(line));
    return ids;
  };

  blog::Post bystander = stored(post(prefix + "-bystander"));
  ASSERT_TRUE(db::replaceLinks(session, bystander, relation, IdList(idsAt({0, 1, 2, 3}))));
  ASSERT_EQ(linksOf(bystander.ID), idsAt({0, 1, 2, 3}));
  ASSERT_EQ(db::softDelete<O>(session, others[3]), 1u);
  const std::string othersRows =
      "SELECT * FROM `" + std::string(O::model().table) + "` ORDER BY id";
  const Lines othersBefore = rows(othersRows);

  int number = 0;
  for (const LinkCase& c : kCases) {
    SCOPED_TRACE(prefix + ": " + c.name);
    blog::Post subject = stored(post(prefix + "-case-" + std::to_string(number++)));
    ASSERT_TRUE(db::replaceLinks(session, subject, relation, IdList(idsAt({0, 1}))));
    ASSERT_EQ(linksOf(subject.ID), idsAt({0, 1}));

    IdList given;
    if (c.given) given = idsAt(*c.given);
    auto replaced = db::replaceLinks(session, subject, relation, given);
    ASSERT_TRUE(replaced) << replaced.error().message;
    EXPECT_EQ(linksOf(subject.ID), idsAt(c.linked));
  }
  EXPECT_EQ(linksOf(bystander.ID), idsAt({0, 1, 2, 3}));
  EXPECT_EQ(rows(othersRows), othersBefore) << "the linked records themselves changed";
}

TEST_F(ReplaceLinks, PostCategoriesBecomeExactlyTheLiveListedOnes) {
  runCases(std::get<0>(blog::Post::relations()),
           [](const std::string& slug) { return category(slug); });
}

TEST_F(ReplaceLinks, PostTagsBecomeExactlyTheLiveListedOnes) {
  runCases(std::get<1>(blog::Post::relations()), [](const std::string& name) { return tag(name); });
}

}  // namespace
}  // namespace velbrook::app
