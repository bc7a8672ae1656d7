#include "app/settings/models/setting.hpp"

namespace velbrook::app::settings {

using db::column;

const db::Model<Setting>& Setting::model() {
  static const db::Model<Setting> model{
      "settings",
      db::withBase<Setting>({
          column("title", "varchar(254)", &Setting::Title).notNull().json("title"),
          column("meta_title", "varchar(254)", &Setting::MetaTitle).notNull().json("meta_title"),
          column("meta_description", "varchar(254)", &Setting::MetaDescription)
              .notNull()
              .json("meta_description"),
          column("phone", "varchar(254)", &Setting::Phone).notNull().json("phone"),
          column("url", "varchar(254)", &Setting::URL).notNull().json("url"),
          column("email", "varchar(254)", &Setting::Email).notNull().json("email"),
          column("facebook", "varchar(254)", &Setting::Facebook).omitEmptyJson("facebook"),
          column("x", "varchar(254)", &Setting::X).omitEmptyJson("x"),
          column("instagram", "varchar(254)", &Setting::Instagram).omitEmptyJson("instagram"),
          column("whatsapp", "varchar(254)", &Setting::Whatsapp).omitEmptyJson("whatsapp"),
          column("pinterest", "varchar(254)", &Setting::Pinterest).omitEmptyJson("pinterest"),
          column("linkedin", "varchar(254)", &Setting::Linkedin).omitEmptyJson("linkedin"),
          column("slogan", "varchar(254)", &Setting::Slogan).omitEmptyJson("slogan"),
          column("address", "text", &Setting::Address).omitEmptyJson("address"),
          column("copyright", "varchar(254)", &Setting::Copyright).omitEmptyJson("copyright"),
          column("map_embed", "text", &Setting::MapEmbed).omitEmptyJson("map_embed"),
          column("w_logo", "text", &Setting::WLogo).omitEmptyJson("w_logo"),
          column("b_logo", "text", &Setting::BLogo).omitEmptyJson("b_logo"),
          column("is_active", "boolean", &Setting::IsActive).defaults("false").json("is_active"),
          column("w_width", "bigint", &Setting::WWidth).defaults("0").json("w_width"),
          column("w_height", "bigint", &Setting::WHeight).defaults("0").json("w_height"),
          column("w_quality", "bigint", &Setting::WQuality).defaults("0").json("w_quality"),
          column("w_format", "varchar(10)", &Setting::WFormat).json("w_format"),
          column("b_width", "bigint", &Setting::BWidth).defaults("0").json("b_width"),
          column("b_height", "bigint", &Setting::BHeight).defaults("0").json("b_height"),
          column("b_quality", "bigint", &Setting::BQuality).defaults("0").json("b_quality"),
          column("b_format", "varchar(10)", &Setting::BFormat).json("b_format"),
      }),
      {},
  };
  return model;
}

const db::Model<Hero>& Hero::model() {
  static const db::Model<Hero> model{
      "heros",
      db::withBase<Hero>({
          column("color", "varchar(32)", &Hero::Color).notNull().json("color"),
          column("title", "varchar(254)", &Hero::Title).omitEmptyJson("title"),
          column("text1", "varchar(254)", &Hero::Text1).omitEmptyJson("text1"),
          column("text2", "varchar(254)", &Hero::Text2).omitEmptyJson("text2"),
          column("text4", "varchar(254)", &Hero::Text4).omitEmptyJson("text4"),
          column("text5", "varchar(254)", &Hero::Text5).omitEmptyJson("text5"),
          column("image", "varchar(254)", &Hero::Image).json("image"),
          column("is_active", "boolean", &Hero::IsActive).defaults("true").json("is_active"),
          column("width", "bigint", &Hero::Width).defaults("0").json("width"),
          column("height", "bigint", &Hero::Height).defaults("0").json("height"),
          column("quality", "bigint", &Hero::Quality).defaults("0").json("quality"),
          column("format", "varchar(10)", &Hero::Format).json("format"),
      }),
      {},
  };
  return model;
}

}  // namespace velbrook::app::settings
