#include <gtest/gtest.h>

#include <string>

#include "support/content_fixture.hpp"

namespace velbrook::routes {
namespace {

constexpr const char* kFullSetting =
    R"({"title":"Site","meta_title":"Meta","meta_description":"About","phone":"+1 555",)"
    R"("url":"https://site.example","email":"owner@site.example","facebook":"fb",)"
    R"("address":"1 Road","is_active":true,"w_width":640,"w_format":"webp","b_quality":-5})";
constexpr const char* kMinimalSetting =
    R"({"title":"Site 2","meta_title":"M","meta_description":"D","phone":"1",)"
    R"("url":"u","email":"a@b.example"})";

class SettingHandlers : public ContentTest {
 protected:
  SettingHandlers() : ContentTest({"settings"}) {}
};

TEST_F(SettingHandlers, AbsentThenInsertedThenReplacedInFull) {
  EXPECT_EQ(call("GET", "/api/v1/settings").responseBody(), error("setting not found"));
  EXPECT_EQ(call("GET", "/api/v1/settings").status(), 404);

  web::Context created = asAdmin("PUT", "/api/v1/settings", kFullSetting);
  ASSERT_EQ(created.status(), 201) << created.responseBody();
  const auto first = parsed(created).as_object();
  EXPECT_EQ(first.at("facebook").as_string(), "fb");
  EXPECT_EQ(first.at("b_quality").as_int64(), -5);

  web::Context read = call("GET", "/api/v1/settings");
  ASSERT_EQ(read.status(), 200);
  EXPECT_EQ(parsed(read).as_object().at("ID"), first.at("ID"));

  // A second PUT replaces every column of the same row: what it leaves out is cleared.
  web::Context replaced = asAdmin("PUT", "/api/v1/settings", kMinimalSetting);
  ASSERT_EQ(replaced.status(), 200) << replaced.responseBody();
  const auto second = parsed(replaced).as_object();
  EXPECT_EQ(second.at("ID"), first.at("ID"));
  EXPECT_EQ(second.at("title").as_string(), "Site 2");
  EXPECT_FALSE(second.contains("facebook"));
  EXPECT_FALSE(second.contains("address"));
  EXPECT_EQ(second.at("is_active").as_bool(), false);
  EXPECT_EQ(second.at("w_width").as_int64(), 0);
  EXPECT_EQ(second.at("w_format").as_string(), "");
  EXPECT_EQ(parsed(call("GET", "/api/v1/settings")), parsed(replaced));
}

TEST_F(SettingHandlers, TheLiveRowWithTheHighestIdIsTheSetting) {
  ASSERT_EQ(asAdmin("PUT", "/api/v1/settings", kFullSetting).status(), 201);
  sql("INSERT INTO `settings` (`id`, `title`, `meta_title`, `meta_description`, `phone`, `url`, "
      "`email`, `created_at`, `updated_at`) SELECT `id` + 10, 'newer', '', '', '', '', '', NOW(3), "
      "NOW(3) FROM `settings`",
      {});
  EXPECT_EQ(parsed(call("GET", "/api/v1/settings")).at("title").as_string(), "newer");
  web::Context updated = asAdmin("PUT", "/api/v1/settings", kMinimalSetting);
  EXPECT_EQ(updated.status(), 200);
  EXPECT_EQ(parsed(call("GET", "/api/v1/settings")).at("title").as_string(), "Site 2");

  // With every row soft-deleted the setting is absent again and the next PUT inserts.
  sql("UPDATE `settings` SET `deleted_at` = NOW(3)", {});
  EXPECT_EQ(call("GET", "/api/v1/settings").status(), 404);
  EXPECT_EQ(asAdmin("PUT", "/api/v1/settings", kMinimalSetting).status(), 201);
}

TEST_F(SettingHandlers, RefusedBodiesWriteNothing) {
  const struct {
    std::string body;
    std::string answer;
  } cases[] = {
      {R"({"title":"","meta_title":"M","meta_description":"D","phone":"1","url":"u","email":"a@b.c"})",
       error("Key: 'UpsertSettingRequest.Title' Error:Field validation for 'Title' failed on the "
             "'required' tag")},
      {R"({"title":"T","meta_title":"M","meta_description":"D","phone":"1","url":"u","email":"nope"})",
       error("Key: 'UpsertSettingRequest.Email' Error:Field validation for 'Email' failed on the "
             "'email' tag")},
      {R"({"title":"T","meta_title":"M","meta_description":"D","phone":"1","url":"u",)"
       R"("email":"a@b.c","w_format":"01234567890"})",
       error("Key: 'UpsertSettingRequest.WFormat' Error:Field validation for 'WFormat' failed on "
             "the 'max' tag")},
  };
  for (const auto& c : cases) {
    web::Context reply = asAdmin("PUT", "/api/v1/settings", c.body);
    EXPECT_EQ(reply.status(), 400) << c.body;
    EXPECT_EQ(reply.responseBody(), c.answer);
  }
  EXPECT_EQ(call("GET", "/api/v1/settings").status(), 404);
}

class HeroHandlers : public ContentTest {
 protected:
  HeroHandlers() : ContentTest({"heros"}) {}
};

TEST_F(HeroHandlers, ANewHeroIsActiveAndOnlyAnUpdateDeactivatesIt) {
  EXPECT_EQ(call("GET", "/api/v1/settings/heroes").responseBody(), "[]");
  web::Context created = asAdmin("POST", "/api/v1/settings/heroes",
                                 R"({"color":"#fff","is_active":false,"text3":"ignored",)"
                                 R"("width":1200,"format":"avif"})");
  ASSERT_EQ(created.status(), 201) << created.responseBody();
  const auto hero = parsed(created).as_object();
  EXPECT_EQ(hero.at("is_active").as_bool(), true);
  // The JSON form's key order, empty optional texts left out.
  EXPECT_EQ(keysOf(hero),
            (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt", "color", "image",
                                      "is_active", "width", "height", "quality", "format"}));
  const std::string path = "/api/v1/settings/heroes/" + std::to_string(hero.at("ID").as_int64());

  web::Context updated = asAdmin("PUT", path, R"({"color":"red","title":"Hi","is_active":false})");
  ASSERT_EQ(updated.status(), 200) << updated.responseBody();
  const auto after = parsed(updated).as_object();
  EXPECT_EQ(after.at("is_active").as_bool(), false);
  EXPECT_EQ(after.at("title").as_string(), "Hi");
  EXPECT_EQ(after.at("width").as_int64(), 0);
  EXPECT_EQ(after.at("format").as_string(), "");
  EXPECT_EQ(parsed(call("GET", "/api/v1/settings/heroes")).as_array().at(0), parsed(updated));

  EXPECT_EQ(asAdmin("DELETE", path).responseBody(), message("hero deleted"));
  EXPECT_EQ(call("GET", "/api/v1/settings/heroes").responseBody(), "[]");
  EXPECT_EQ(asAdmin("DELETE", path).responseBody(), error("hero not found"));
  EXPECT_EQ(asAdmin("PUT", path, R"({"color":"red"})").responseBody(), error("hero not found"));
}

TEST_F(HeroHandlers, ListsNewestFirstAndRefusesBadIdsBeforeBodies) {
  for (const char* color : {"one", "two", "three"})
    ASSERT_EQ(
        asAdmin("POST", "/api/v1/settings/heroes", std::string(R"({"color":")") + color + "\"}")
            .status(),
        201);
  const auto list = parsed(call("GET", "/api/v1/settings/heroes")).as_array();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.at(0).at("color").as_string(), "three");
  EXPECT_EQ(list.at(2).at("color").as_string(), "one");

  const struct {
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"PUT", "/api/v1/settings/heroes/0", "not json", 400, error("invalid id")},
      {"PUT", "/api/v1/settings/heroes/4x", "", 400, error("invalid id")},
      {"DELETE", "/api/v1/settings/heroes/-1", "", 400, error("invalid id")},
      {"PUT", "/api/v1/settings/heroes/%2042%20", "{}", 400,
       error("Key: 'UpsertHeroRequest.Color' Error:Field validation for 'Color' failed on the "
             "'required' tag")},
      {"POST", "/api/v1/settings/heroes", R"({"color":"012345678901234567890123456789012"})", 400,
       error("Key: 'UpsertHeroRequest.Color' Error:Field validation for 'Color' failed on the "
             "'max' tag")},
      {"POST", "/api/v1/settings/heroes", "", 400, error("EOF")},
      {"PUT", "/api/v1/settings/heroes/999999", R"({"color":"x"})", 404, error("hero not found")},
  };
  for (const auto& c : cases) {
    web::Context reply = asAdmin(c.method, c.target, c.body);
    EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.target;
    EXPECT_EQ(reply.responseBody(), c.answer) << c.method << " " << c.target;
  }
  EXPECT_EQ(asUser("POST", "/api/v1/settings/heroes", R"({"color":"x"})").status(), 403);
  EXPECT_EQ(parsed(call("GET", "/api/v1/settings/heroes")).as_array().size(), 3u);
}

}  // namespace
}  // namespace velbrook::routes
