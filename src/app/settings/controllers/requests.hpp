/*
 * Describes the JSON bodies that the setting and hero handlers accept. A request wraps the stored
 * record itself, and its model lists which members of that record a body may write, with a rule
 * string for those that are checked. The length limits repeat the column sizes in the table
 * models, so the two have to change together.
 */
#pragma once

// The bodies of the settings handlers, each declared with the stored field it writes.

#include <cstdint>
#include <string>

#include "app/settings/models/setting.hpp"
#include "json/request.hpp"

namespace velbrook::app::settings {

// Title, MetaTitle, MetaDescription, Phone, URL and Email are required, the same six whose columns
// are declared not null.
struct UpsertSettingRequest {
  Setting record;  // the stored fields it writes

  static const json::RequestModel<UpsertSettingRequest, Setting>& model() {
    using R = UpsertSettingRequest;
    // Built once on the first call, even when two threads arrive together; later calls return the
    // same object. Address, MapEmbed, WLogo and BLogo carry no limit, as their columns are text,
    // while the two formats stop at 10 to fit varchar(10).
    static const json::RequestModel<R, Setting> model{
        "UpsertSettingRequest",
        &R::record,
        {
            json::writes(&Setting::Title, "required,max=254"),
            json::writes(&Setting::MetaTitle, "required,max=254"),
            json::writes(&Setting::MetaDescription, "required,max=254"),
            json::writes(&Setting::Phone, "required,max=254"),
            json::writes(&Setting::URL, "required,max=254"),
            json::writes(&Setting::Email, "required,email,max=254"),
            json::writes(&Setting::Facebook, "omitempty,max=254"),
            json::writes(&Setting::X, "omitempty,max=254"),
            json::writes(&Setting::Instagram, "omitempty,max=254"),
            json::writes(&Setting::Whatsapp, "omitempty,max=254"),
            json::writes(&Setting::Pinterest, "omitempty,max=254"),
            json::writes(&Setting::Linkedin, "omitempty,max=254"),
            json::writes(&Setting::Slogan, "omitempty,max=254"),
            json::writes(&Setting::Address),
            json::writes(&Setting::Copyright, "omitempty,max=254"),
            json::writes(&Setting::MapEmbed),
            json::writes(&Setting::WLogo),
            json::writes(&Setting::BLogo),
            json::writes(&Setting::IsActive),
            json::writes(&Setting::WWidth),
            json::writes(&Setting::WHeight),
            json::writes(&Setting::WQuality),
            json::writes(&Setting::WFormat, "omitempty,max=10"),
            json::writes(&Setting::BWidth),
            json::writes(&Setting::BHeight),
            json::writes(&Setting::BQuality),
            json::writes(&Setting::BFormat, "omitempty,max=10"),
        }};
    return model;
  }
};

// Color is the one required field, and its column is the one declared not null in the hero's own
// list.
struct UpsertHeroRequest {
  Hero record;  // the stored fields it writes

  static const json::RequestModel<UpsertHeroRequest, Hero>& model() {
    using R = UpsertHeroRequest;
    // The limit follows the column: 32 for Color, 10 for Format, 254 for the other limited texts.
    // A higher limit here would let through a value that the column cannot hold.
    static const json::RequestModel<R, Hero> model{
        "UpsertHeroRequest",
        &R::record,
        {
            json::writes(&Hero::Color, "required,max=32"),
            json::writes(&Hero::Title, "omitempty,max=254"),
            json::writes(&Hero::Text1, "omitempty,max=254"),
            json::writes(&Hero::Text2, "omitempty,max=254"),
            json::writes(&Hero::Text4, "omitempty,max=254"),
            json::writes(&Hero::Text5, "omitempty,max=254"),
            json::writes(&Hero::Image, "omitempty,max=254"),
            json::writes(&Hero::IsActive),
            json::writes(&Hero::Width),
            json::writes(&Hero::Height),
            json::writes(&Hero::Quality),
            json::writes(&Hero::Format, "omitempty,max=10"),
        }};
    return model;
  }
};

}  // namespace velbrook::app::settings
