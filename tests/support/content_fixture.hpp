#pragma once

// The route table with an administrator's and a plain user's tokens at hand, for the content and
// policy handlers, and readers of their JSON answers.

#include <boost/json.hpp>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/api_fixture.hpp"

namespace velbrook::routes {

class ContentTest : public ApiTest {
 protected:
  // The tables that `tables` names start empty for each test.
  ContentTest(std::initializer_list<std::string_view> tables) {
    for (std::string_view table : tables)
      sql("DELETE FROM `" + std::string(table) + "`", {});
    admin_ = tokenOfNewUser("admin" + std::to_string(++users_), true);
    user_ = tokenOfNewUser("user" + std::to_string(++users_), false);
  }

  web::Context asAdmin(std::string method, std::string target, std::string body = {}) const {
    return call(std::move(method), std::move(target), std::move(body), bearer(admin_));
  }
  web::Context asUser(std::string method, std::string target, std::string body = {}) const {
    return call(std::move(method), std::move(target), std::move(body), bearer(user_));
  }

  static boost::json::value parsed(const web::Context& reply) {
    return boost::json::parse(reply.responseBody());
  }
  // The keys of a JSON object answer, in the order written.
  static std::vector<std::string> keysOf(const boost::json::object& object) {
    std::vector<std::string> keys;
    for (const auto& member : object)
      keys.emplace_back(member.key());
    return keys;
  }
  static std::string error(std::string_view text) {
    return R"({"error":")" + std::string(text) + R"("})";
  }
  static std::string message(std::string_view text) {
    return R"({"message":")" + std::string(text) + R"("})";
  }

  std::string admin_;
  std::string user_;
  static inline int users_ = 0;
};

}  // namespace velbrook::routes
