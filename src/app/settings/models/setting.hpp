/*
 * Declares the stored shape of the site setting and of a hero. The members hold one row, model()
 * gives their table mapping, and the describe macros list the members again for compile-time
 * reflection. A new field goes into the struct and its describe list, then into the column list
 * and, if clients may write it, the request model.
 */
#pragma once

#include <cstdint>
#include <string>

#include <boost/describe/class.hpp>

#include "db/model.hpp"

namespace velbrook::app::settings {

// The global site setting; the row with the highest id is the current one.
struct Setting : db::RecordBase {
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
  // The flag and the numbers need their initializers, or a default-constructed Setting would hold
  // indeterminate values; the strings start empty by themselves.
  bool IsActive = false;
  std::int64_t WWidth = 0;
  std::int64_t WHeight = 0;
  std::int64_t WQuality = 0;
  std::string WFormat;
  std::int64_t BWidth = 0;
  std::int64_t BHeight = 0;
  std::int64_t BQuality = 0;
  std::string BFormat;

  static const db::Model<Setting>& model();
};
// Has to follow the complete struct in the same namespace. The list is kept by hand, and a member
// left out of it still compiles but is not seen by reflection.
BOOST_DESCRIBE_STRUCT(Setting, (db::RecordBase),
                      (Title, MetaTitle, MetaDescription, Phone, URL, Email, Facebook, X, Instagram,
                       Whatsapp, Pinterest, Linkedin, Slogan, Address, Copyright, MapEmbed, WLogo,
                       BLogo, IsActive, WWidth, WHeight, WQuality, WFormat, BWidth, BHeight,
                       BQuality, BFormat))

struct Hero : db::RecordBase {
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

  static const db::Model<Hero>& model();
};
BOOST_DESCRIBE_STRUCT(Hero, (db::RecordBase),
                      (Color, Title, Text1, Text2, Text4, Text5, Image, IsActive, Width, Height,
                       Quality, Format))

}  // namespace velbrook::app::settings
