/*
 * Checks that limits read from the environment fall back to a default when the text is unusable or
 * out of range.
 */
#include "core/limits.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace velbrook::core {
namespace {

TEST(LimitsTest, ABoundFromTheEnvironmentNeverFallsAway) {
  // Each case is read with a default of 9 and a maximum of 100, so an expected 9 means the text
  // was refused, not clamped.
  const std::pair<const char*, std::size_t> cases[] = {
      {"25", 25}, {" 7 ", 7}, {"100", 100},  // the largest allowed
      {"101", 9}, {"0", 9},   {"-3", 9},     // out of range
      {"", 9},    {"ten", 9}, {"5s", 9},     // not a whole number
  };
  for (const auto& [text, expected] : cases) {
    test::ScopedEnv value("VELBROOK_TEST_LIMIT", text);
    EXPECT_EQ(envCount("VELBROOK_TEST_LIMIT", 9, 100), expected) << '"' << text << '"';
  }
  test::ScopedEnv unset("VELBROOK_TEST_LIMIT", nullptr);
  EXPECT_EQ(envSeconds("VELBROOK_TEST_LIMIT", std::chrono::seconds(30)), std::chrono::seconds(30));
  // One second more than a day is refused, and the 30-second default applies.
  test::ScopedEnv longest("VELBROOK_TEST_LIMIT", "86401");
  EXPECT_EQ(envSeconds("VELBROOK_TEST_LIMIT", std::chrono::seconds(30)), std::chrono::seconds(30));
}

}  // namespace
}  // namespace velbrook::core
