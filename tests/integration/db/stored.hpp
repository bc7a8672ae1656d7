#pragma once

// Making stored records and reading rows as the table holds them, for the record operation
// tests. Everything runs on the suite's migrated database.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/blog/models/blog.hpp"
#include "app/shop/models/shop.hpp"
#include "db/operations.hpp"
#include "startup/database.hpp"
#include "support/migrated_database.hpp"

namespace velbrook::app {

using Lines = std::vector<std::string>;

// Inserts the record with db::create; a failure fails the test and leaves the ID at 0.
template <class T>
T stored(T record) {
  auto created = db::create(startup::MigratedDatabase::db(), record);
  EXPECT_TRUE(created) << created.error().message;
  return record;
}

inline blog::Category category(const std::string& slug,
                               std::optional<std::uint64_t> parent = std::nullopt) {
  blog::Category record;
  record.Title = "Title " + slug;
  record.Slug = slug;
  record.ParentID = parent;
  return record;
}

inline blog::Tag tag(const std::string& name) {
  blog::Tag record;
  record.Name = name;
  return record;
}

inline blog::Post post(const std::string& slug) {
  blog::Post record;
  record.Title = "Title " + slug;
  record.Images = "large.avif";
  record.ImagesMid = "mid.avif";
  record.ImagesMin = "small.avif";
  record.Slug = slug;
  return record;
}

inline shop::Product product(const std::string& slug, double price = 0) {
  shop::Product record;
  record.Title = "Title " + slug;
  record.Images = "product.avif";
  record.Slug = slug;
  record.Price = price;
  return record;
}

inline shop::CartItem cartItem(std::uint64_t cart, std::uint64_t product) {
  shop::CartItem record;
  record.CartID = cart;
  record.ProductID = product;
  return record;
}

// A column value as text: SQL NULL as "-", a time as milliseconds since the epoch.
inline std::string text(const db::Value& value) {
  if (db::isNull(value)) return "-";
  if (const db::Time* time = std::get_if<db::Time>(&value)) {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count());
  }
  return db::asText(value);
}

// The rows of a statement, each as its values' text joined by "|".
inline Lines rows(const std::string& sql, const db::Params& params = {}) {
  auto found = startup::MigratedDatabase::db().query(sql, params);
  EXPECT_TRUE(found) << sql << ": " << found.error().message;
  Lines out;
  if (!found) return out;
  for (const db::Row& row : *found) {
    std::string line;
    for (const db::Value& value : row) {
      if (!line.empty()) line += '|';
      line += text(value);
    }
    out.push_back(std::move(line));
  }
  return out;
}

// Runs a statement that changes data; a failure fails the test.
inline void exec(const std::string& sql, const db::Params& params = {}) {
  auto done = startup::MigratedDatabase::db().exec(sql, params);
  EXPECT_TRUE(done) << sql << ": " << done.error().message;
}

template <class T>
std::vector<std::uint64_t> idsOf(const std::vector<T>& records) {
  std::vector<std::uint64_t> ids;
  for (const T& record : records)
    ids.push_back(record.ID);
  return ids;
}

}  // namespace velbrook::app
