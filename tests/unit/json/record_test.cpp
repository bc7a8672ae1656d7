/*
 * Checks the JSON text that writeRecord and writeRecords append for records, mostly by comparing
 * whole strings, so key order, left-out keys and nulls are all pinned. Single records go through
 * recordJson, which uses a new buffer and Writer per call; the tests on lists, extra members and
 * shared records drive a Writer themselves. Records are filled in memory, and a field a test
 * leaves alone keeps its default, which is what the null and omission checks rely on. The fixture
 * holds the local zone at UTC0, since written times depend on it.
 */
#include "json/record.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/accounts/models/accounts.hpp"
#include "app/blog/models/blog.hpp"
#include "app/settings/models/setting.hpp"
#include "app/shop/models/shop.hpp"
#include "support/scoped_time_zone.hpp"

namespace velbrook::json {
namespace {

using app::accounts::User;
using app::settings::Setting;
using namespace std::chrono;

// The Writer lives for one record only, so nothing it remembers can pass from one call to the
// next. The shared-records test uses this as its reference.
template <class T>
std::string recordJson(const T& record) {
  std::string out;
  Writer writer(out);
  writeRecord(writer, record);
  return out;
}

class RecordJson : public ::testing::Test {
 protected:
  // Held as a member so that the zone is in force for the whole test body.
  test::ScopedTimeZone zone_{"UTC0"};
  // The 124 ms part makes the fraction show up in the expected text as .124.
  const core::Time created_ = sys_days{2024y / May / 6} + 5h + 8min + 9s + 124ms;
};

// The password and the token are filled so that their absence from the output shows they are
// hidden, not merely skipped as empty. The times and IsAdmin stay unset for the tests that expect
// null or no key.
User sampleUser() {
  User user;
  user.ID = 7;
  user.UserName = "ann";
  user.Email = "ann@example.com";
  user.Password = "$2a$10$hash";
  user.EmailVerified = false;
  user.EmailVerifyToken = "token";
  return user;
}

TEST_F(RecordJson, UserHidesSecretsAndOmitsUnsetVerificationTime) {
  User user = sampleUser();
  user.CreatedAt = created_;
  user.UpdatedAt = created_ + 1s;
  // Unset fields come out in two ways here: email_verified_at has no key at all, while DeletedAt
  // and is_admin keep theirs with null.
  EXPECT_EQ(
      recordJson(user),
      R"({"ID":7,"CreatedAt":"2024-05-06T05:08:09.124Z","UpdatedAt":"2024-05-06T05:08:10.124Z",)"
      R"("DeletedAt":null,"username":"ann","email":"ann@example.com","email_verified":false,)"
      R"("is_admin":null})");

  // With every optional field set, email_verified_at appears between email_verified and is_admin,
  // and the two secrets are still absent.
  user.EmailVerified = true;
  user.EmailVerifiedAt = created_ + 1h;
  user.IsAdmin = true;
  user.DeletedAt = created_ + 2h;
  EXPECT_EQ(
      recordJson(user),
      R"({"ID":7,"CreatedAt":"2024-05-06T05:08:09.124Z","UpdatedAt":"2024-05-06T05:08:10.124Z",)"
      R"("DeletedAt":"2024-05-06T07:08:09.124Z","username":"ann","email":"ann@example.com",)"
      R"("email_verified":true,"email_verified_at":"2024-05-06T06:08:09.124Z","is_admin":true})");
}

TEST_F(RecordJson, SettingOmitsEmptyOptionalTextsOnly) {
  Setting setting;
  setting.ID = 1;
  setting.Title = "Site";
  setting.Email = "info@example.com";
  setting.WWidth = -3;
  // The expected text is split just where the optional texts belong, between email and is_active.
  // Plain empty texts such as meta_title stay in it as "".
  const std::string base =
      R"({"ID":1,"CreatedAt":null,"UpdatedAt":null,"DeletedAt":null,"title":"Site","meta_title":"",)"
      R"("meta_description":"","phone":"","url":"","email":"info@example.com",)";
  const std::string tail =
      R"("is_active":false,"w_width":-3,"w_height":0,"w_quality":0,"w_format":"","b_width":0,)"
      R"("b_height":0,"b_quality":0,"b_format":""})";
  EXPECT_EQ(recordJson(setting), base + tail);

  // Two of the optional texts are enough to show that each is judged on its own; those still empty
  // must leave neither a key nor a stray comma.
  setting.Facebook = "fb";
  setting.BLogo = "b.png";
  EXPECT_EQ(recordJson(setting), base + R"("facebook":"fb","b_logo":"b.png",)" + tail);
}

// A record whose omit-empty fields cover every kind of member.
struct Sample : db::RecordBase {
  std::uint64_t Count = 0;
  std::optional<std::uint64_t> ParentID;
  bool Flag = false;
  double Price = 0;
  std::optional<bool> Maybe;

  // Built once, on the first call, and returned by reference from then on. The base columns come
  // out ahead of the listed ones, and the listed order is the order of the JSON keys.
  static const db::Model<Sample>& model() {
    static const db::Model<Sample> model{
        "samples",
        db::withBase<Sample>({
            db::column("count", "bigint unsigned", &Sample::Count).omitEmptyJson(),
            db::column("parent_id", "bigint unsigned", &Sample::ParentID).omitEmptyJson(),
            db::column("flag", "boolean", &Sample::Flag).omitEmptyJson(),
            db::column("price", "double", &Sample::Price).omitEmptyJson(),
            db::column("maybe", "boolean", &Sample::Maybe).omitEmptyJson(),
        }),
        {},
    };
    return model;
  }
};

TEST_F(RecordJson, OmitEmptyLeavesOutZeroFalseAndUnsetButKeepsPresentOptionals) {
  // Left without its closing brace so that each check can append the members it expects.
  const std::string base = R"({"ID":0,"CreatedAt":null,"UpdatedAt":null,"DeletedAt":null)";
  Sample sample;
  EXPECT_EQ(recordJson(sample), base + "}");

  // An optional counts as empty only when it holds nothing, so a present 0 or false is written.
  // The plain Count, Flag and Price are still zero and stay out.
  sample.ParentID = 0;
  sample.Maybe = false;
  EXPECT_EQ(recordJson(sample), base + R"(,"parent_id":0,"maybe":false})");

  // Count is set after ParentID yet comes before it in the output: the model decides the order,
  // not the assignments.
  sample.Count = 3;
  sample.Flag = true;
  sample.Price = 19.9;
  EXPECT_EQ(recordJson(sample),
            base + R"(,"count":3,"parent_id":0,"flag":true,"price":19.9,"maybe":false})");
}

TEST_F(RecordJson, ExtraMembersTakeTheirPlaceAfterTheNamedColumn) {
  std::string out;
  Writer writer(out);
  // Placed after a column without a JSON key, after an omitted one, and after the last one.
  writeRecord(writer, sampleUser(), [](Writer& w, std::string_view column) {
    // The callback must also run for columns that write nothing: password is hidden and
    // email_verified_at is unset, yet both extra members are expected, with correct commas around
    // them.
    if (column == "password" || column == "email_verified_at" || column == "is_admin") {
      w.member(column == "password" ? "after_password"
                                    : (column == "is_admin" ? "last" : "after_verified_at"),
               true);
    }
  });
  EXPECT_EQ(out, R"({"ID":7,"CreatedAt":null,"UpdatedAt":null,"DeletedAt":null,"username":"ann",)"
                 R"("email":"ann@example.com","after_password":true,"email_verified":false,)"
                 R"("after_verified_at":true,"is_admin":null,"last":true})");
}

TEST_F(RecordJson, ListsAreArraysEmptyWhenThereAreNoRecords) {
  std::string out;
  Writer writer(out);
  // An empty list must still be a complete value, [] and not null or nothing.
  writeRecords(writer, std::vector<Sample>{});
  EXPECT_EQ(out, "[]");

  Sample first;
  first.ID = 2;
  Sample second;
  second.ID = 1;
  // A Writer appends to its buffer, so the earlier [] has to go before the second half starts with
  // a Writer of its own.
  out.clear();
  Writer inside(out);
  // The key leaves the object waiting for a value, which the whole array supplies; count must then
  // get its comma. IDs 2 and 1 show that the list keeps the order given.
  inside.beginObject().key("items");
  writeRecords(inside, std::vector<Sample>{first, second});
  inside.member("count", 2).endObject();
  EXPECT_EQ(out, R"({"items":[{"ID":2,"CreatedAt":null,"UpdatedAt":null,"DeletedAt":null},)"
                 R"({"ID":1,"CreatedAt":null,"UpdatedAt":null,"DeletedAt":null}],"count":2})");
}

TEST_F(RecordJson, LoadedRelationsTakeTheirPlaceAndEmptyOnesAreLeftOut) {
  app::shop::Product product;
  product.ID = 3;
  product.Title = "Mug";
  product.Price = 19.9;
  product.Format = "avif";
  product.Slug = "mug";
  app::shop::CartItem item;
  item.ID = 9;
  item.CartID = 4;
  item.ProductID = 3;
  item.Quantity = 2;
  // With no product loaded the key is missing altogether, not null.
  std::string bare = recordJson(item);
  EXPECT_EQ(bare.find("\"product\""), std::string::npos) << bare;
  item.Product = product;
  std::string loaded = recordJson(item);
  EXPECT_NE(loaded.find("\"product_id\":3,\"product\":{\"ID\":3,"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("\"price\":19.9,"), std::string::npos) << loaded;
  // The nested object closes directly before quantity, so the outer record carries on with its own
  // columns after the relation.
  EXPECT_TRUE(loaded.ends_with("},\"quantity\":2}")) << loaded;

  app::blog::Category parent;
  parent.ID = 1;
  parent.Title = "Root";
  parent.Slug = "root";
  app::blog::Category child;
  child.ID = 2;
  child.ParentID = 1;
  child.Title = "Leaf";
  child.Slug = "leaf";
  parent.Children.push_back(child);
  std::string tree = recordJson(parent);
  // The root has no ParentID, so children follows its slug at once.
  EXPECT_NE(tree.find("\"slug\":\"root\",\"children\":[{\"ID\":2,"), std::string::npos) << tree;
  // The leaf ends right after parent_id, which shows that its own empty children list leaves no
  // key.
  EXPECT_NE(tree.find("\"slug\":\"leaf\",\"parent_id\":1}]"), std::string::npos) << tree;

  app::blog::Post post;
  post.ID = 5;
  post.Slug = "p";
  app::blog::Tag tag;
  tag.ID = 8;
  tag.Name = "news";
  post.Tags.push_back(tag);
  std::string withTags = recordJson(post);
  // Only tags were loaded, so the other relation must not appear even as an empty array.
  EXPECT_EQ(withTags.find("\"categories\""), std::string::npos) << withTags;
  EXPECT_TRUE(
      withTags.ends_with("\"slug\":\"p\",\"tags\":[{\"ID\":8,\"CreatedAt\":null,\"UpdatedAt\":null,"
                         "\"DeletedAt\":null,\"name\":\"news\"}]}"))
      << withTags;
}

// Related records shared by several owners are written once per answer and copied after: the
// answer must read exactly as if each owner had been written on its own, also where the same
// record comes with and without something loaded under it.
TEST_F(RecordJson, SharedRelatedRecordsReadAsIfEachOwnerWereWrittenAlone) {
  // Each call builds a separate object, so the same category reaches the writer as equal copies,
  // not as one shared address.
  auto category = [&](std::uint64_t id, std::string title) {
    app::shop::ProductCategory c;
    c.ID = id;
    c.CreatedAt = created_;
    c.Title = std::move(title);
    c.Slug = "c" + std::to_string(id);
    return c;
  };
  // Same ID and fields as the plain category 1, but its JSON differs because of the child.
  app::shop::ProductCategory withChild = category(1, "Kitchen");
  withChild.Children.push_back(category(4, "Cups"));
  std::vector<app::shop::Product> products(4);
  // The title needs escaping, so a repeated copy must be neither raw nor escaped twice. Category 1
  // comes bare in product 0, with a child in product 2 and bare again in product 3; reuse by ID
  // alone would give wrong text.
  products[0].Categories = {category(1, "Kitchen"), category(2, "Mugs <&>")};
  products[1].Categories = {category(2, "Mugs <&>"), category(3, "Gifts")};
  products[2].Categories = {withChild, category(2, "Mugs <&>")};
  products[3].Categories = {category(1, "Kitchen")};
  app::shop::ProductTag tag;
  tag.ID = 2;  // the same id as a category, in another relation
  tag.Name = "sale";
  for (std::size_t i = 0; i < products.size(); ++i) {
    products[i].ID = i + 10;
    products[i].Title = "Product " + std::to_string(i);
    products[i].Tags = {tag};
  }

  // The array is joined by hand: a size above 1 means something already follows the bracket, so a
  // comma is due.
  std::string alone = "[";
  for (const app::shop::Product& product : products)
    alone += (alone.size() > 1 ? "," : "") + recordJson(product);
  alone += "]";
  std::string together;
  // One Writer serves all four products, so anything it keeps from one record can affect the next.
  Writer writer(together);
  writer.beginArray();
  for (const app::shop::Product& product : products)
    writeRecord(writer, product);
  writer.endArray();
  EXPECT_EQ(together, alone);
  // Equality alone would also pass if both texts had lost the child, so its presence is checked
  // separately.
  EXPECT_NE(together.find(R"("children":[{"ID":4,)"), std::string::npos) << together;
}

}  // namespace
}  // namespace velbrook::json
