#pragma once

// The shop's tables emptied for each test, with readers of ids and single values.

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/content_fixture.hpp"

namespace velbrook::routes {

class ShopTest : public ContentTest {
 protected:
  ShopTest()
      : ContentTest({"cart_items", "carts", "product_product_categories", "product_product_tags",
                     "products", "product_tags"}) {
    // Children first would need an order: unlinking them from their parents needs none.
    sql("UPDATE `product_categories` SET `parent_id` = NULL", {});
    sql("DELETE FROM `product_categories`", {});
  }

  // Creates through the API as the administrator; the new id (0 after a failure).
  std::uint64_t created(std::string_view path, std::string body) const {
    web::Context reply = asAdmin("POST", std::string(path), std::move(body));
    EXPECT_EQ(reply.status(), 201) << path << ": " << reply.responseBody();
    return reply.status() == 201 ? parsed(reply).at("ID").to_number<std::uint64_t>() : 0;
  }

  std::uint64_t product(std::string_view slug, std::string_view extra = {}) const {
    return created("/api/v1/shop/products",
                   fmt::format(R"({{"title":"T {0}","images":"{0}.avif","slug":"{0}"{1}{2}}})",
                               slug, extra.empty() ? "" : ",", extra));
  }

  // The first column of the first row as a number; -1 when there is no row.
  static std::int64_t number(std::string_view statement, const db::Params& params = {}) {
    auto rows = db().query(statement, params);
    EXPECT_TRUE(rows) << rows.error().message;
    return rows && !rows->empty() ? db::asSigned(rows->front().at(0)) : -1;
  }

  static std::string id(std::uint64_t value) { return std::to_string(value); }
};

}  // namespace velbrook::routes
