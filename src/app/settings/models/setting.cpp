/*
 * Maps the setting and hero structs to their tables. An entry ties a column name and SQL type to a
 * member pointer, and the calls chained to it add nullability, a default and the way the field
 * goes into JSON. The request models write the same members, so a change to a column's size or
 * nullability has to be matched by the rule there.
 */
#include "app/settings/models/setting.hpp"

namespace velbrook::app::settings {

using db::column;

// The six notNull columns are those the request marks as required. The optional texts are marked
// omitEmptyJson, while the flag, the sizes, the qualities and the two formats use json.
const db::Model<Setting>& Setting::model() {
  // Built once on the first call and kept until the program ends, so the returned reference stays
  // valid and callers share one model. The list goes through db::withBase because Setting derives
  // from db::RecordBase.
  static const db::Model<Setting> model{
      "settings",
      db::withBase<Setting>({
          column("title", "varchar(254)", &Setting::Title).notNull().json(),
          column("meta_title", "varchar(254)", &Setting::MetaTitle).notNull().json(),
          column("meta_description", "varchar(254)", &Setting::MetaDescription).notNull().json(),
          column("phone", "varchar(254)", &Setting::Phone).notNull().json(),
          column("url", "varchar(254)", &Setting::URL).notNull().json(),
          column("email", "varchar(254)", &Setting::Email).notNull().json(),
          column("facebook", "varchar(254)", &Setting::Facebook).omitEmptyJson(),
          column("x", "varchar(254)", &Setting::X).omitEmptyJson(),
          column("instagram", "varchar(254)", &Setting::Instagram).omitEmptyJson(),
          column("whatsapp", "varchar(254)", &Setting::Whatsapp).omitEmptyJson(),
          column("pinterest", "varchar(254)", &Setting::Pinterest).omitEmptyJson(),
          column("linkedin", "varchar(254)", &Setting::Linkedin).omitEmptyJson(),
          column("slogan", "varchar(254)", &Setting::Slogan).omitEmptyJson(),
          column("address", "text", &Setting::Address).omitEmptyJson(),
          column("copyright", "varchar(254)", &Setting::Copyright).omitEmptyJson(),
          column("map_embed", "text", &Setting::MapEmbed).omitEmptyJson(),
          column("w_logo", "text", &Setting::WLogo).omitEmptyJson(),
          column("b_logo", "text", &Setting::BLogo).omitEmptyJson(),
          column("is_active", "boolean", &Setting::IsActive).defaults("false").json(),
          column("w_width", "bigint", &Setting::WWidth).defaults("0").json(),
          column("w_height", "bigint", &Setting::WHeight).defaults("0").json(),
          column("w_quality", "bigint", &Setting::WQuality).defaults("0").json(),
          column("w_format", "varchar(10)", &Setting::WFormat).json(),
          column("b_width", "bigint", &Setting::BWidth).defaults("0").json(),
          column("b_height", "bigint", &Setting::BHeight).defaults("0").json(),
          column("b_quality", "bigint", &Setting::BQuality).defaults("0").json(),
          column("b_format", "varchar(10)", &Setting::BFormat).json(),
      }),
      {},
  };
  return model;
}

// The table is named heros, and SQL written by hand has to spell it that way. Sizes match the
// request limits: color holds 32 characters against max=32, format 10 against max=10.
const db::Model<Hero>& Hero::model() {
  // The defaults are SQL text and count only for an insert that leaves the column out; a value
  // that is sent, even 0 or false, wins over them.
  static const db::Model<Hero> model{
      "heros",
      db::withBase<Hero>({
          column("color", "varchar(32)", &Hero::Color).notNull().json(),
          column("title", "varchar(254)", &Hero::Title).omitEmptyJson(),
          column("text1", "varchar(254)", &Hero::Text1).omitEmptyJson(),
          column("text2", "varchar(254)", &Hero::Text2).omitEmptyJson(),
          column("text4", "varchar(254)", &Hero::Text4).omitEmptyJson(),
          column("text5", "varchar(254)", &Hero::Text5).omitEmptyJson(),
          column("image", "varchar(254)", &Hero::Image).json(),
          column("is_active", "boolean", &Hero::IsActive).defaults("true").json(),
          column("width", "bigint", &Hero::Width).defaults("0").json(),
          column("height", "bigint", &Hero::Height).defaults("0").json(),
          column("quality", "bigint", &Hero::Quality).defaults("0").json(),
          column("format", "varchar(10)", &Hero::Format).json(),
      }),
      {},
  };
  return model;
}

}  // namespace velbrook::app::settings
