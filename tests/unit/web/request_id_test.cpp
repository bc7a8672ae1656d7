/*
 * Checks which request ids are accepted and how the requestID() middleware settles on one. The id
 * ends up both in the Context, under kRequestIDKey, and in the X-Request-ID header of the answer.
 * The /x handler writes the stored value as its body, so the two can be compared.
 */
#include "web/request_id.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "unit/web/engine_calls.hpp"
#include "web/engine.hpp"

namespace velbrook::web {
namespace {

TEST(RequestID, ValidIDsAreShortAndOfASafeAlphabet) {
  // Lengths from 1 to 128 pass, and the cases sit on both sides of each limit.
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {"a", true},
      {"req-42_x.Y", true},
      {std::string(128, 'z'), true},
      {"", false},
      {std::string(129, 'z'), false},
      {"has space", false},
      {"semi;colon", false},
      {"üml", false},
      {"line\nbreak", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(validRequestID(c.id), c.valid) << c.id;
}

// A valid id is kept, anything else replaced by a new random one; later steps see the same id
// the answer carries.
TEST(RequestID, KeptWhenValidOtherwiseGenerated) {
  Engine engine;
  engine.use(requestID());
  engine.GET("/x", [](Context& ctx) {
    ctx.respond(200, "text/plain", ctx.getString(std::string(kRequestIDKey)));
  });
  // Serves /x with the given headers and returns the id from the answer, after checking that the
  // handler saw the same one.
  const auto idOf = [&](Headers headers) {
    Context ctx = engine.serve(test::request("GET", "/x", std::move(headers)));
    EXPECT_EQ(ctx.responseBody(), ctx.responseHeader("X-Request-ID"));
    return ctx.responseHeader("X-Request-ID");
  };
  EXPECT_EQ(idOf({{"X-Request-ID", "client-7.a_b"}}), "client-7.a_b");
  EXPECT_EQ(idOf({{"x-request-id", "lower-case-name"}}), "lower-case-name");
  const std::string generated = idOf({});
  EXPECT_THAT(generated, ::testing::MatchesRegex("[0-9a-f]{32}"));
  // Two requests that bring no id must not end up sharing one.
  EXPECT_NE(idOf({}), generated);
  // One bad character, one character too many and an empty value: each is replaced, not repaired
  // or refused.
  for (const std::string& bad : {std::string("bad id"), std::string(129, 'a'), std::string()}) {
    const std::string replaced = idOf({{"X-Request-ID", bad}});
    EXPECT_THAT(replaced, ::testing::MatchesRegex("[0-9a-f]{32}")) << bad;
  }
  // Unrouted requests are named too.
  EXPECT_THAT(engine.serve(test::request("GET", "/nowhere")).responseHeader("X-Request-ID"),
              ::testing::MatchesRegex("[0-9a-f]{32}"));
}

}  // namespace
}  // namespace velbrook::web
