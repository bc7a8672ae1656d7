#include "json/apply.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/bind.hpp"
#include "json/request.hpp"

namespace velbrook::json {
namespace {

struct Shelf : db::RecordBase {
  std::string Label;
  std::int64_t Width = 0;
  std::optional<std::uint64_t> ParentID;
  bool Open = false;
  std::string Note;  // not written by requests

  static const db::Model<Shelf>& model() {
    static const db::Model<Shelf> model{
        "shelves",
        db::withBase<Shelf>({
            db::column("label", "varchar(20)", &Shelf::Label),
            db::column("width", "bigint", &Shelf::Width),
            db::column("parent_id", "bigint unsigned", &Shelf::ParentID),
            db::column("open", "boolean", &Shelf::Open),
            db::column("note", "text", &Shelf::Note),
        }),
        {}};
    return model;
  }
};

struct UpsertShelfRequest {
  std::string Label;
  std::int64_t Width = 0;
  std::optional<std::uint64_t> ParentID;
  bool Open = false;
  std::optional<std::vector<std::uint64_t>> BookIDs;

  static const RequestModel<UpsertShelfRequest, Shelf>& model() {
    using R = UpsertShelfRequest;
    static const RequestModel<R, Shelf> model{
        "UpsertShelfRequest",
        {
            field("open", "Open", &R::Open).into(&Shelf::Open),
            field("label", "Label", &R::Label, "required").into(&Shelf::Label),
            field("width", "Width", &R::Width).into(&Shelf::Width),
            field("parent_id", "ParentID", &R::ParentID).into(&Shelf::ParentID),
            field("book_ids", "BookIDs", &R::BookIDs),
        }};
    return model;
  }
};

// A stored field that the record's model does not declare as a column.
struct Crate : db::RecordBase {
  std::string Label;
  std::string Loose;

  static const db::Model<Crate>& model() {
    static const db::Model<Crate> model{
        "crates", db::withBase<Crate>({db::column("label", "text", &Crate::Label)}), {}};
    return model;
  }
};

struct UpsertCrateRequest {
  std::string Loose;

  static const RequestModel<UpsertCrateRequest, Crate>& model() {
    static const RequestModel<UpsertCrateRequest, Crate> model{
        "UpsertCrateRequest",
        {field("loose", "Loose", &UpsertCrateRequest::Loose).into(&Crate::Loose)}};
    return model;
  }
};

TEST(ApplyRequest, CopiesDeclaredFieldsOnlyZeroValuesIncluded) {
  auto request =
      bindBody<UpsertShelfRequest>(R"({"label":"top","width":-3,"parent_id":7,"book_ids":[1,2]})");
  ASSERT_TRUE(request) << request.error().message;
  Shelf shelf = recordFrom(*request);
  EXPECT_EQ(shelf.Label, "top");
  EXPECT_EQ(shelf.Width, -3);
  EXPECT_EQ(shelf.ParentID, 7u);
  EXPECT_FALSE(shelf.Open);

  shelf.ID = 12;
  shelf.Open = true;
  shelf.Note = "kept";
  auto cleared = bindBody<UpsertShelfRequest>(R"({"label":"low"})");
  ASSERT_TRUE(cleared);
  applyRequest(*cleared, shelf);
  EXPECT_EQ(shelf.ID, 12u);
  EXPECT_EQ(shelf.Label, "low");
  EXPECT_EQ(shelf.Width, 0);
  EXPECT_FALSE(shelf.ParentID);
  EXPECT_FALSE(shelf.Open);
  EXPECT_EQ(shelf.Note, "kept");
}

TEST(ApplyRequest, WrittenColumnsFollowTheRequestDeclaration) {
  auto columns = writtenColumns<UpsertShelfRequest>();
  EXPECT_EQ(std::vector<std::string_view>(columns.begin(), columns.end()),
            (std::vector<std::string_view>{"open", "label", "width", "parent_id"}));
  EXPECT_THROW(writtenColumns<UpsertCrateRequest>(), std::logic_error);
}

}  // namespace
}  // namespace velbrook::json
