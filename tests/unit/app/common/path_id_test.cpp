/*
 * Sends requests through a real engine and route to check how path parameters become 64-bit ids,
 * and that a refused one yields a 400 with a JSON error.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/common/path_id.hpp"
#include "web/engine.hpp"

namespace velbrook::app {
namespace {

// Runs `target` through a route /items/:id/lines/:itemId whose handler reads both parameters,
// "id" as the default.
struct Read {
  int status = 0;
  std::string body;
  std::optional<std::uint64_t> id, item;
};

Read readThrough(const std::string& target) {
  web::Engine engine;
  Read read;
  engine.GET("/items/:id/lines/:itemId", [&](web::Context& ctx) {
    read.id = readPathID(ctx);
    // The handler writes no response itself, so the 400 and body seen by the tests come from
    // readPathID.
    if (!read.id) return;
    read.item = readPathID(ctx, "itemId");
  });
  web::Request request;
  request.method = "GET";
  request.target = target;
  request.peer = "192.0.2.1";
  web::Context ctx = engine.serve(std::move(request));
  read.status = ctx.status();
  read.body = ctx.responseBody();
  return read;
}

TEST(PathID, AcceptsDigitsWithSurroundingSpace) {
  // "%2042%20" decodes to " 42 ", and leading zeros are accepted, so "007" reads as 7.
  Read read = readThrough("/items/%2042%20/lines/007");
  ASSERT_EQ(read.id, 42u);
  EXPECT_EQ(read.item, 7u);
  read = readThrough("/items/18446744073709551615/lines/1");
  EXPECT_EQ(read.id, 18446744073709551615u);
}

TEST(PathID, RefusesEverythingElseWithInvalidID) {
  // "%20" is blank once trimmed, and 18446744073709551616 is one more than 64 bits can hold. Zero
  // is refused although it is all digits.
  for (const char* id : {"0", "-1", "4x", "%20", "18446744073709551616", "+5", "1.0", "0x10"}) {
    Read read = readThrough(std::string("/items/") + id + "/lines/1");
    EXPECT_FALSE(read.id.has_value()) << id;
    EXPECT_EQ(read.status, 400) << id;
    EXPECT_EQ(read.body, R"({"error":"invalid id"})") << id;
  }
}

}  // namespace
}  // namespace velbrook::app
