/*
 * Checks how a bound request body is carried into a stored record. bindBody fills a request whose
 * record member holds the sent values, then recordFrom makes a new record from it or applyRequest
 * writes into an existing one. Only fields declared with writes() are carried over, and they are
 * written even when the body left them out. Keys and columns come from the stored record's model,
 * so a written field without a JSON key is refused when the request model is built.
 */
#include "json/apply.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "json/bind.hpp"
#include "json/request.hpp"

namespace velbrook::json {
namespace {

struct Shelf : db::RecordBase {
  std::string Label;
  std::int64_t Width = 0;
  std::optional<std::uint64_t> ParentID;
  bool Open = false;
  std::string Note;   // not written by requests
  std::string Loose;  // not shown in the JSON form

  static const db::Model<Shelf>& model() {
    // json("name") gives the key a name of its own, while json() without an argument uses the
    // column's name. A column without either call has no JSON key.
    static const db::Model<Shelf> model{
        "shelves",
        db::withBase<Shelf>({
            db::column("label", "varchar(20)", &Shelf::Label).json("name"),
            db::column("width", "bigint", &Shelf::Width).json(),
            db::column("parent_id", "bigint unsigned", &Shelf::ParentID).json(),
            db::column("open", "boolean", &Shelf::Open).json(),
            db::column("note", "text", &Shelf::Note).json(),
            db::column("loose", "text", &Shelf::Loose),
        }),
        {}};
    return model;
  }
};
BOOST_DESCRIBE_STRUCT(Shelf, (db::RecordBase), (Label, Width, ParentID, Open, Note, Loose))

struct UpsertShelfRequest {
  Shelf record;
  // Declared with field() and not writes(), so it is bound from the body but has no column and is
  // never copied to the shelf.
  std::optional<std::vector<std::uint64_t>> BookIDs;

  BOOST_DESCRIBE_CLASS(UpsertShelfRequest, (), (record, BookIDs), (), ())

  static const RequestModel<UpsertShelfRequest, Shelf>& model() {
    using R = UpsertShelfRequest;
    // The order of this list is the order of the model's fields and of writtenColumns. Open stands
    // first here though it comes later in Shelf, which shows that the request decides the order.
    static const RequestModel<R, Shelf> model{"UpsertShelfRequest",
                                              &R::record,
                                              {
                                                  writes(&Shelf::Open),
                                                  writes(&Shelf::Label, "required"),
                                                  writes(&Shelf::Width),
                                                  writes(&Shelf::ParentID),
                                                  field("book_ids", &R::BookIDs),
                                              }};
    return model;
  }
};

// Writes a stored field that has a column but no JSON key.
struct UpsertLooseRequest {
  Shelf record;

  static const RequestModel<UpsertLooseRequest, Shelf>& model() {
    static const RequestModel<UpsertLooseRequest, Shelf> model{
        "UpsertLooseRequest", &UpsertLooseRequest::record, {writes(&Shelf::Loose)}};
    return model;
  }
};

TEST(ApplyRequest, CopiesDeclaredFieldsOnlyZeroValuesIncluded) {
  auto request =
      bindBody<UpsertShelfRequest>(R"({"name":"top","width":-3,"parent_id":7,"book_ids":[1,2]})");
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->BookIDs, (std::vector<std::uint64_t>{1, 2}));
  Shelf shelf = recordFrom(*request);
  EXPECT_EQ(shelf.Label, "top");
  EXPECT_EQ(shelf.Width, -3);
  EXPECT_EQ(shelf.ParentID, 7u);
  EXPECT_FALSE(shelf.Open);

  // Sets up both outcomes: ID and Note are not written by the request and must survive, while Open
  // must be reset to false.
  shelf.ID = 12;
  shelf.Open = true;
  shelf.Note = "kept";
  // "note" is not a key of this request, so it is ignored. Width, parent_id and open are absent
  // and arrive as zero values that overwrite -3, 7 and true.
  auto cleared = bindBody<UpsertShelfRequest>(R"({"name":"low","note":"sent"})");
  ASSERT_TRUE(cleared);
  applyRequest(*cleared, shelf);
  EXPECT_EQ(shelf.ID, 12u);
  EXPECT_EQ(shelf.Label, "low");
  EXPECT_EQ(shelf.Width, 0);
  EXPECT_FALSE(shelf.ParentID);
  EXPECT_FALSE(shelf.Open);
  EXPECT_EQ(shelf.Note, "kept");
}

// A written field takes its JSON key and its column from the stored record, and its name in
// validation texts from the member.
TEST(ApplyRequest, WrittenFieldsFollowTheStoredRecord) {
  // Index 1 is the second writes() entry, the one for Label.
  const auto& fields = UpsertShelfRequest::model().fields;
  EXPECT_EQ(fields[1].key, "name");
  EXPECT_EQ(fields[1].name, "Label");
  // "book_ids" is missing from the result because it belongs to no column. The label appears under
  // its column name and not under its key "name".
  auto columns = writtenColumns<UpsertShelfRequest>();
  EXPECT_EQ(std::vector<std::string_view>(columns.begin(), columns.end()),
            (std::vector<std::string_view>{"open", "label", "width", "parent_id"}));
  // The body uses the column name as its key. The request knows only "name", so Label stays empty
  // and its required rule fails.
  auto missing = bindBody<UpsertShelfRequest>(R"({"label":"top"})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "Key: 'UpsertShelfRequest.Label' Error:Field validation for 'Label' failed on the "
            "'required' tag");
  // The model is a function-local static, so it is built, and throws, on this first call.
  EXPECT_THROW(UpsertLooseRequest::model(), std::logic_error);
}

}  // namespace
}  // namespace velbrook::json
