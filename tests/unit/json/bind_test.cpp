/*
 * Checks how a JSON body becomes a typed request. bindBody first decodes the members into the
 * fields that the request's model declares, and checks the model's rules only if that succeeds. A
 * decoding failure is reported as one message about one member, while validation gives a line for
 * each failing field. KindsRequest has a field of each kind and no rules, which isolates decoding,
 * and RulesRequest adds the rules. The last test looks at the parsed model itself.
 */
#include "json/bind.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/describe/class.hpp>

namespace velbrook::json {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every kind of field, without rules: for decoding.
struct KindsRequest {
  std::string Text;
  bool Flag = false;
  // Signed and unsigned integers are separate kinds: a negative number is valid for Count and
  // refused for ID.
  std::int64_t Count = 0;
  std::uint64_t ID = 0;
  double Price = 0;
  std::optional<std::uint64_t> ParentID;
  // The optional around the list keeps "not sent" apart from "sent empty", which a plain vector
  // could not express.
  std::optional<std::vector<std::uint64_t>> TagIDs;

  BOOST_DESCRIBE_CLASS(KindsRequest, (), (Text, Flag, Count, ID, Price, ParentID, TagIDs), (), ())

  static const RequestModel<KindsRequest>& model() {
    static const RequestModel<KindsRequest> model{
        "KindsRequest",
        {
            field("text", &KindsRequest::Text),
            field("flag", &KindsRequest::Flag),
            field("count", &KindsRequest::Count),
            field("id", &KindsRequest::ID),
            field("price", &KindsRequest::Price),
            field("parent_id", &KindsRequest::ParentID),
            field("tag_ids", &KindsRequest::TagIDs),
        },
    };
    return model;
  }
};

// Reduces a binding to its message. A body that binds unexpectedly gives "(bound)", which matches
// no expected error and shows plainly in the failure output.
std::string decodeError(std::string_view body) {
  auto bound = bindBody<KindsRequest>(body);
  return bound ? "(bound)" : bound.error().message;
}

TEST(BindDecode, RefusesBodiesThatAreNotOneObjectOfTheRightKinds) {
  // The numbers sit just past the limits: 9223372036854775808 is 2^63, one above the largest
  // signed value, and 18446744073709551616 is 2^64. An integer is judged by how it is written, so
  // 1.0 and 1e2 are refused although their values are whole. For "id" the sign is reported before
  // the fraction, as -1.5 shows. In the last case "id" comes first in the body but after "text" in
  // the model, so body order decides which member is reported.
  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF"},
      {" \r\n\t ", "EOF"},
      {"[1]", "request body must be a JSON object, got array"},
      {R"("text")", "request body must be a JSON object, got string"},
      {"12", "request body must be a JSON object, got number"},
      {R"({"text":5})", "text: expected a string, got number"},
      {R"({"text":{}})", "text: expected a string, got object"},
      {R"({"flag":"yes"})", "flag: expected a boolean, got string"},
      {R"({"flag":1})", "flag: expected a boolean, got number"},
      {R"({"count":"1"})", "count: expected an integer, got string"},
      {R"({"count":1.5})", "count: expected an integer, got a number with a fraction or exponent"},
      {R"({"count":1.0})", "count: expected an integer, got a number with a fraction or exponent"},
      {R"({"count":1e2})", "count: expected an integer, got a number with a fraction or exponent"},
      {R"({"count":9223372036854775808})", "count: number out of range"},
      {R"({"count":-9223372036854775809})", "count: number out of range"},
      {R"({"id":-1})", "id: expected an unsigned integer, got a negative number"},
      {R"({"id":-1.5})", "id: expected an unsigned integer, got a negative number"},
      {R"({"id":18446744073709551616})", "id: number out of range"},
      {R"({"id":2.5})", "id: expected an integer, got a number with a fraction or exponent"},
      {R"({"id":true})", "id: expected an unsigned integer, got boolean"},
      {R"({"price":"19.9"})", "price: expected a number, got string"},
      {R"({"price":1e400})", "price: number out of range"},
      {R"({"parent_id":-2})", "parent_id: expected an unsigned integer, got a negative number"},
      {R"({"parent_id":[1]})", "parent_id: expected an unsigned integer, got array"},
      {R"({"tag_ids":"1,2"})", "tag_ids: expected an array of unsigned integers, got string"},
      {R"({"tag_ids":{}})", "tag_ids: expected an array of unsigned integers, got object"},
      {R"({"tag_ids":[1,"2"]})", "tag_ids: expected an unsigned integer, got string"},
      {R"({"tag_ids":[1,-2]})", "tag_ids: expected an unsigned integer, got a negative number"},
      {R"({"tag_ids":[18446744073709551616]})", "tag_ids: number out of range"},
      // the first bad member is the one reported
      {R"({"id":"x","text":1})", "id: expected an unsigned integer, got string"},
  };
  for (const auto& [body, expected] : cases)
    EXPECT_EQ(decodeError(body), expected) << body;
}

TEST(BindDecode, SyntaxErrorsAreRefused) {
  // Each body breaks off or breaks the grammar in a different place. Only the prefix is compared,
  // so the detail after it may change freely.
  for (const char* body : {"{", R"({"text":)", "{text:1}", "[1,", "nul", "{\"a\":1,}"}) {
    EXPECT_THAT(decodeError(body), StartsWith("invalid JSON: ")) << body;
  }
}

TEST(BindDecode, ErrorTextsNeverEchoTheInput) {
  // The digits are a well-formed JSON number far beyond any integer kind. For a text field the
  // kind is refused, for an integer the range, and neither message contains the 100000 characters
  // sent.
  const std::string huge(100000, '7');
  EXPECT_EQ(decodeError(R"({"text":)" + huge + "}"), "text: expected a string, got number");
  EXPECT_EQ(decodeError(R"({"count":)" + huge + "}"), "count: number out of range");
}

TEST(BindDecode, BindsEveryKind) {
  // Both integers are at the ends of their ranges, so a detour through a double, which holds only
  // 53 significant bits, would lose the unsigned one.
  auto bound = bindBody<KindsRequest>(
      R"({"text":"caf\u00e9 <b>","flag":true,"count":-9223372036854775808,)"
      R"("id":18446744073709551615,"price":19.9,"parent_id":0,"tag_ids":[3,1,3]})");
  ASSERT_TRUE(bound) << bound.error().message;
  // The escape for the accented letter becomes its two UTF-8 bytes, and the angle brackets pass
  // through unchanged.
  EXPECT_EQ(bound->Text, "caf\xC3\xA9 <b>");
  EXPECT_TRUE(bound->Flag);
  EXPECT_EQ(bound->Count, INT64_MIN);
  EXPECT_EQ(bound->ID, UINT64_MAX);
  EXPECT_EQ(bound->Price, 19.9);
  // A sent 0 counts as present, so the optional holds 0 and is not empty.
  EXPECT_EQ(bound->ParentID, std::optional<std::uint64_t>(0));
  // The list keeps its order and the repeated 3: binding neither sorts nor removes duplicates.
  EXPECT_EQ(bound->TagIDs, (std::vector<std::uint64_t>{3, 1, 3}));

  // A number without a fraction is accepted for a floating-point field, though a fraction is
  // refused for an integer one.
  auto whole = bindBody<KindsRequest>(R"({"price":20,"count":-5,"id":0})");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Price, 20.0);
  EXPECT_EQ(whole->Count, -5);
}

// A missing key, a null member and a null body all have the same result. A request therefore
// cannot tell null from absent, not even in its optional fields.
TEST(BindDecode, MissingKeysAndNullLeaveZeroValues) {
  for (const char* body : {"{}", "null",
                           R"({"text":null,"flag":null,"count":null,"id":null,"price":null,)"
                           R"("parent_id":null,"tag_ids":null})"}) {
    auto bound = bindBody<KindsRequest>(body);
    ASSERT_TRUE(bound) << body;
    EXPECT_EQ(bound->Text, "");
    EXPECT_FALSE(bound->Flag);
    EXPECT_EQ(bound->Count, 0);
    EXPECT_EQ(bound->ID, 0u);
    EXPECT_EQ(bound->Price, 0.0);
    EXPECT_FALSE(bound->ParentID.has_value());
    EXPECT_FALSE(bound->TagIDs.has_value()) << body;
  }
}

TEST(BindDecode, IdListsTellAbsentAndNullFromEmpty) {
  // Null for the whole list means absent, but null inside a list becomes the element 0, so
  // [null,5] binds as 0 and 5.
  const std::pair<std::string, std::optional<std::vector<std::uint64_t>>> cases[] = {
      {"{}", std::nullopt},
      {R"({"tag_ids":null})", std::nullopt},
      {R"({"tag_ids":[]})", std::vector<std::uint64_t>{}},
      {R"({"tag_ids":[999]})", std::vector<std::uint64_t>{999}},
      {R"({"tag_ids":[null,5]})", std::vector<std::uint64_t>{0, 5}},
  };
  for (const auto& [body, expected] : cases) {
    auto bound = bindBody<KindsRequest>(body);
    ASSERT_TRUE(bound) << body;
    EXPECT_EQ(bound->TagIDs, expected) << body;
  }
}

// Keys that differ only in case name the same field, so duplicates are settled by position in the
// body and not by exact spelling. A later null resets the text to empty and does not leave the
// earlier value. A nested "text" belongs to another object and is not looked at.
TEST(BindDecode, KeysMatchWithoutRegardToCaseAndTheLastDuplicateWins) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"Text":"a"})", "a"},
      {R"({"TEXT":"a"})", "a"},
      {R"({"text":"a","Text":"b"})", "b"},
      {R"({"Text":"a","text":"b"})", "b"},
      {R"({"text":"a","text":"b"})", "b"},
      {R"({"text":"a","TEXT":null})", ""},
      {R"({"texts":"a","tex":"b","other":{"text":"c"}})", ""},  // unknown keys ignored
      {R"({"unknown":[1,{"deep":true}],"text":"a"})", "a"},
  };
  for (const auto& [body, expected] : cases) {
    auto bound = bindBody<KindsRequest>(body);
    ASSERT_TRUE(bound) << body;
    EXPECT_EQ(bound->Text, expected) << body;
  }
  // Unicode simple folding: the long s folds to s, the Kelvin sign to k.
  auto folded = bindBody<KindsRequest>("{\"tag_id\xC5\xBF\":[1],\"\xC5\xBF\":\"x\"}");
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded->TagIDs, (std::vector<std::uint64_t>{1}));
}

TEST(BindDecode, AnythingAfterTheFirstValueIsIgnored) {
  // Reading stops at the end of the first object. The rest is not even checked for syntax, and a
  // second object does not override the first.
  for (const char* body :
       {R"({"text":"a"} garbage {{)", R"({"text":"a"}{"text":"b"})", "\n {\"text\":\"a\"}\n\n"}) {
    auto bound = bindBody<KindsRequest>(body);
    ASSERT_TRUE(bound) << body;
    EXPECT_EQ(bound->Text, "a");
  }
}

TEST(BindDecode, InvalidUtf8InTextsBecomesReplacementCharacters) {
  // The UTF-8 form of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  // One replacement is made for each invalid byte. In the first case FF is never valid and E2 82
  // is a sequence cut short by "z", which gives three. In the second, C3 is replaced while the
  // byte 28 after it is a plain "(" and is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"a\xFF\xE2\x82z", "a" + fffd + fffd + fffd + "z"},
      {"caf\xC3\xA9 \xC3\x28 ok", "caf\xC3\xA9 " + fffd + "( ok"},
      // a valid four-byte sequence, then an encoded surrogate: three invalid bytes
      {"\xF0\x9F\x98\x80\xED\xA0\x80", "\xF0\x9F\x98\x80" + fffd + fffd + fffd},
      {"\xC3", fffd},
      {"plain text", "plain text"},
  };
  for (const auto& [sent, kept] : cases) {
    // The bytes are put into the body raw, without escaping, so the decoder meets them as a client
    // might send them.
    auto bound = bindBody<KindsRequest>("{\"text\":\"" + sent + "\"}");
    ASSERT_TRUE(bound) << sent;
    EXPECT_EQ(bound->Text, kept) << sent;
  }
}

// A record for the validation rules.
struct RulesRequest {
  std::string Title;
  std::string Nick;
  std::string Contact;
  std::int64_t Quantity = 0;
  std::uint64_t ProductID = 0;
  double Price = 0;
  bool Agree = false;
  std::optional<std::uint64_t> ParentID;
  std::optional<std::vector<std::uint64_t>> TagIDs;
  std::string Note;

  BOOST_DESCRIBE_CLASS(RulesRequest, (),
                       (Title, Nick, Contact, Quantity, ProductID, Price, Agree, ParentID, TagIDs,
                        Note),
                       (), ())

  static const RequestModel<RulesRequest>& model() {
    // The meaning of min and max depends on the kind: characters for a text, the value for a
    // number, the number of elements for a list. omitempty ends the checks when the field is
    // empty, so Nick may be left out but must have three characters once given.
    static const RequestModel<RulesRequest> model{
        "RulesRequest",
        {
            field("title", &RulesRequest::Title, "required,max=254"),
            field("nick", &RulesRequest::Nick, "omitempty,min=3"),
            field("contact", &RulesRequest::Contact, "omitempty,email"),
            field("quantity", &RulesRequest::Quantity, "required,min=1,max=100"),
            field("product_id", &RulesRequest::ProductID, "required"),
            field("price", &RulesRequest::Price, "min=0"),
            field("agree", &RulesRequest::Agree, "required"),
            field("parent_id", &RulesRequest::ParentID, "required"),
            field("tag_ids", &RulesRequest::TagIDs, "required,max=2"),
            field("note", &RulesRequest::Note),
        },
    };
    return model;
  }
};

// Builds the expected line for one failing rule. The field is the member's name, such as
// "ProductID", and not its JSON key.
std::string line(std::string_view field, std::string_view tag) {
  return "Key: 'RulesRequest." + std::string(field) + "' Error:Field validation for '" +
         std::string(field) + "' failed on the '" + std::string(tag) + "' tag";
}

// A valid body with one member's raw JSON replaced.
std::string bodyWith(const std::string& key, const std::string& raw) {
  // Holds the fields marked required and no others, since the remaining fields pass with their
  // zero values. The map sorts the members by key, which is harmless because binding goes by name.
  std::map<std::string, std::string> members = {
      {"title", R"("T")"}, {"quantity", "2"},  {"product_id", "7"},
      {"agree", "true"},   {"parent_id", "1"}, {"tag_ids", "[1]"},
  };
  // Replaces a default member or adds a new one, so optional keys like "nick" work as well.
  members[key] = raw;
  std::string body = "{";
  // The body starts as a single brace, so a size above 1 means that a member has been written and
  // a comma is due.
  for (const auto& [k, v] : members)
    body += (body.size() > 1 ? "," : "") + ("\"" + k + "\":" + v);
  return body + "}";
}

// With a two-byte letter and 254 repetitions this gives 508 bytes but 254 characters, which
// separates counting characters from counting bytes.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

struct RuleCase {
  std::string key;
  std::string raw;
  std::string failure;  // "Field/tag", or empty when the body is valid
};

TEST(BindValidate, EachRuleOnEachKind) {
  // Bounds are tested on both sides: 254 characters pass and 255 fail, a quantity of 100 passes
  // and 101 fails. "required" refuses a zero value for plain fields, but for optional ones it asks
  // only for presence, so parent_id 0 and an empty tag_ids pass. Quantity 0 is reported under
  // required and not min, because the rules run in order and the first failure ends the field.
  const RuleCase cases[] = {
      {"title", "\"" + repeat("\xC3\xA9", 254) + "\"", ""},
      {"title", "\"" + repeat("\xC3\xA9", 255) + "\"", "Title/max"},
      {"title", R"("")", "Title/required"},
      {"title", R"(" ")", ""},  // white space is content
      {"nick", R"("")", ""},    // omitempty skips min
      {"nick", R"("ab")", "Nick/min"},
      {"nick", "\"\xC3\xA9\xC3\xA9\"", "Nick/min"},  // four bytes, two characters
      {"nick", "\"\xC3\xA9\xC3\xA9\xC3\xA9\"", ""},
      {"contact", R"("")", ""},
      {"contact", R"("first.last+tag@mail.example.org")", ""},
      {"contact", "\"\xE7\x94\xA8\xE6\x88\xB7@\xE4\xBE\x8B\xE5\xAD\x90.\xE5\xB9\xBF\xE5\x91\x8A\"",
       ""},
      {"contact", R"("a b@example.com")", "Contact/email"},
      {"contact", R"("plainaddress")", "Contact/email"},
      {"contact", R"("a@@example.com")", "Contact/email"},
      {"contact", R"("a@b@example.com")", "Contact/email"},
      {"contact", R"("@example.com")", "Contact/email"},
      {"contact", R"("a@")", "Contact/email"},
      {"contact", R"("a@localhost")", "Contact/email"},
      {"contact", R"("a@example..com")", "Contact/email"},
      {"contact", R"("a@-example.com")", "Contact/email"},
      {"contact", R"("a.@example.com")", "Contact/email"},
      {"contact", R"("Ann <a@example.com>")", "Contact/email"},
      {"quantity", "0", "Quantity/required"},
      {"quantity", "-1", "Quantity/min"},
      {"quantity", "100", ""},
      {"quantity", "101", "Quantity/max"},
      {"product_id", "0", "ProductID/required"},
      {"price", "-0.01", "Price/min"},
      {"price", "0", ""},
      {"agree", "false", "Agree/required"},
      {"parent_id", "null", "ParentID/required"},
      {"parent_id", "0", ""},  // present counts, whatever the value
      {"tag_ids", "null", "TagIDs/required"},
      {"tag_ids", "[]", ""},
      {"tag_ids", "[1,2]", ""},
      {"tag_ids", "[1,2,3]", "TagIDs/max"},
  };
  for (const RuleCase& c : cases) {
    const std::string body = bodyWith(c.key, c.raw);
    auto bound = bindBody<RulesRequest>(body);
    if (c.failure.empty()) {
      // GoogleTest evaluates the streamed text only when the check fails, so error() is not called
      // on a request that was bound.
      EXPECT_TRUE(bound) << body << "\n" << bound.error().message;
    } else {
      // Splits the expected failure at the slash: "Title/max" gives the field "Title" and the tag
      // "max".
      const std::size_t slash = c.failure.find('/');
      ASSERT_FALSE(bound) << body;
      EXPECT_EQ(bound.error().message,
                line(c.failure.substr(0, slash), c.failure.substr(slash + 1)))
          << body;
    }
  }
}

// Quantity 0 breaks both required and min=1 but gives a single line. Nick, Contact, Price and Note
// pass with their zero values and give none. Lines are joined by a newline, with none at the end.
TEST(BindValidate, EmptyObjectGivesOneLinePerFailingFieldInDeclarationOrder) {
  auto bound = bindBody<RulesRequest>("{}");
  ASSERT_FALSE(bound);
  EXPECT_EQ(
      bound.error().message,
      "Key: 'RulesRequest.Title' Error:Field validation for 'Title' failed on the 'required' tag\n"
      "Key: 'RulesRequest.Quantity' Error:Field validation for 'Quantity' failed on the 'required' "
      "tag\n"
      "Key: 'RulesRequest.ProductID' Error:Field validation for 'ProductID' failed on the "
      "'required' tag\n"
      "Key: 'RulesRequest.Agree' Error:Field validation for 'Agree' failed on the 'required' tag\n"
      "Key: 'RulesRequest.ParentID' Error:Field validation for 'ParentID' failed on the 'required' "
      "tag\n"
      "Key: 'RulesRequest.TagIDs' Error:Field validation for 'TagIDs' failed on the 'required' "
      "tag");
}

TEST(BindValidate, DecodingFailuresComeBeforeValidation) {
  // The body also lacks the other required fields, yet no validation line appears: a failed
  // decoding ends the binding before any rule is checked.
  auto bound = bindBody<RulesRequest>(R"({"quantity":"many"})");
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().message, "quantity: expected an integer, got string");
}

TEST(BindValidate, ValidBodyBindsAllValues) {
  auto bound = bindBody<RulesRequest>(
      R"({"title":"T","quantity":2,"product_id":7,"agree":true,"parent_id":1,"tag_ids":[1],)"
      R"("note":"free"})");
  ASSERT_TRUE(bound) << bound.error().message;
  EXPECT_EQ(bound->Title, "T");
  EXPECT_EQ(bound->Quantity, 2);
  EXPECT_EQ(bound->ProductID, 7u);
  EXPECT_EQ(bound->Note, "free");
}

TEST(RequestDescriptor, KeepsKeysKindsAndParsedRules) {
  const auto& fields = RulesRequest::model().fields;
  // Fatal because the checks below index into fields, up to position 9.
  ASSERT_EQ(fields.size(), 10u);
  EXPECT_EQ(fields[3].key, "quantity");
  EXPECT_EQ(fields[3].name, "Quantity");
  EXPECT_EQ(fields[3].kind, Kind::Int);
  // Rules are flattened to pairs of name and bound to compare them at once. They keep the order of
  // the rule text, and required, which has no bound, carries 0.
  std::vector<std::pair<std::string_view, std::int64_t>> rules;
  for (const Rule& rule : fields[3].rules)
    rules.emplace_back(ruleName(rule.kind), rule.bound);
  EXPECT_EQ(rules, (std::vector<std::pair<std::string_view, std::int64_t>>{
                       {"required", 0}, {"min", 1}, {"max", 100}}));
  // Positions follow the model's declaration: 8 is the id list, 7 the optional id, and 9 the note,
  // which was declared without rules.
  EXPECT_EQ(fields[8].kind, Kind::IdList);
  EXPECT_EQ(fields[7].kind, Kind::OptionalUint);
  EXPECT_TRUE(fields[9].rules.empty());
}

}  // namespace
}  // namespace velbrook::json
