#pragma once

// The bodies of the settings handlers, each declared with the stored field it writes.

#include <cstdint>
#include <string>

#include "app/settings/models/setting.hpp"
#include "json/request.hpp"

namespace velbrook::app::settings {

struct UpsertSettingRequest {
  std::string Title;
  std::string MetaTitle;
  std::string MetaDescription;
  std::string Phone;
  std::string URL;
  std::string Email;
  std::string Facebook;
  std::string X;
  std::string Instagram;
  std::string Whatsapp;
  std::string Pinterest;
  std::string Linkedin;
  std::string Slogan;
  std::string Address;
  std::string Copyright;
  std::string MapEmbed;
  std::string WLogo;
  std::string BLogo;
  bool IsActive = false;
  std::int64_t WWidth = 0;
  std::int64_t WHeight = 0;
  std::int64_t WQuality = 0;
  std::string WFormat;
  std::int64_t BWidth = 0;
  std::int64_t BHeight = 0;
  std::int64_t BQuality = 0;
  std::string BFormat;

  static const json::RequestModel<UpsertSettingRequest, Setting>& model() {
    using R = UpsertSettingRequest;
    using json::field;
    static const json::RequestModel<R, Setting> model{
        "UpsertSettingRequest",
        {
            field("title", "Title", &R::Title, "required,max=254").into(&Setting::Title),
            field("meta_title", "MetaTitle", &R::MetaTitle, "required,max=254")
                .into(&Setting::MetaTitle),
            field("meta_description", "MetaDescription", &R::MetaDescription, "required,max=254")
                .into(&Setting::MetaDescription),
            field("phone", "Phone", &R::Phone, "required,max=254").into(&Setting::Phone),
            field("url", "URL", &R::URL, "required,max=254").into(&Setting::URL),
            field("email", "Email", &R::Email, "required,email,max=254").into(&Setting::Email),
            field("facebook", "Facebook", &R::Facebook, "omitempty,max=254")
                .into(&Setting::Facebook),
            field("x", "X", &R::X, "omitempty,max=254").into(&Setting::X),
            field("instagram", "Instagram", &R::Instagram, "omitempty,max=254")
                .into(&Setting::Instagram),
            field("whatsapp", "Whatsapp", &R::Whatsapp, "omitempty,max=254")
                .into(&Setting::Whatsapp),
            field("pinterest", "Pinterest", &R::Pinterest, "omitempty,max=254")
                .into(&Setting::Pinterest),
            field("linkedin", "Linkedin", &R::Linkedin, "omitempty,max=254")
                .into(&Setting::Linkedin),
            field("slogan", "Slogan", &R::Slogan, "omitempty,max=254").into(&Setting::Slogan),
            field("address", "Address", &R::Address).into(&Setting::Address),
            field("copyright", "Copyright", &R::Copyright, "omitempty,max=254")
                .into(&Setting::Copyright),
            field("map_embed", "MapEmbed", &R::MapEmbed).into(&Setting::MapEmbed),
            field("w_logo", "WLogo", &R::WLogo).into(&Setting::WLogo),
            field("b_logo", "BLogo", &R::BLogo).into(&Setting::BLogo),
            field("is_active", "IsActive", &R::IsActive).into(&Setting::IsActive),
            field("w_width", "WWidth", &R::WWidth).into(&Setting::WWidth),
            field("w_height", "WHeight", &R::WHeight).into(&Setting::WHeight),
            field("w_quality", "WQuality", &R::WQuality).into(&Setting::WQuality),
            field("w_format", "WFormat", &R::WFormat, "omitempty,max=10").into(&Setting::WFormat),
            field("b_width", "BWidth", &R::BWidth).into(&Setting::BWidth),
            field("b_height", "BHeight", &R::BHeight).into(&Setting::BHeight),
            field("b_quality", "BQuality", &R::BQuality).into(&Setting::BQuality),
            field("b_format", "BFormat", &R::BFormat, "omitempty,max=10").into(&Setting::BFormat),
        }};
    return model;
  }
};

struct UpsertHeroRequest {
  std::string Color;
  std::string Title;
  std::string Text1;
  std::string Text2;
  std::string Text4;
  std::string Text5;
  std::string Image;
  bool IsActive = false;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::int64_t Quality = 0;
  std::string Format;

  static const json::RequestModel<UpsertHeroRequest, Hero>& model() {
    using R = UpsertHeroRequest;
    using json::field;
    static const json::RequestModel<R, Hero> model{
        "UpsertHeroRequest",
        {
            field("color", "Color", &R::Color, "required,max=32").into(&Hero::Color),
            field("title", "Title", &R::Title, "omitempty,max=254").into(&Hero::Title),
            field("text1", "Text1", &R::Text1, "omitempty,max=254").into(&Hero::Text1),
            field("text2", "Text2", &R::Text2, "omitempty,max=254").into(&Hero::Text2),
            field("text4", "Text4", &R::Text4, "omitempty,max=254").into(&Hero::Text4),
            field("text5", "Text5", &R::Text5, "omitempty,max=254").into(&Hero::Text5),
            field("image", "Image", &R::Image, "omitempty,max=254").into(&Hero::Image),
            field("is_active", "IsActive", &R::IsActive).into(&Hero::IsActive),
            field("width", "Width", &R::Width).into(&Hero::Width),
            field("height", "Height", &R::Height).into(&Hero::Height),
            field("quality", "Quality", &R::Quality).into(&Hero::Quality),
            field("format", "Format", &R::Format, "omitempty,max=10").into(&Hero::Format),
        }};
    return model;
  }
};

}  // namespace velbrook::app::settings
