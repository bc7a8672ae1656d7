/*
 * Checks how an environment variable is read as a flag, with a fallback for values that decide
 * nothing.
 */
#include "app/policy/controllers/log_flags.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velbrook::app::policy {
namespace {

TEST(EnvBool, Table) {
  struct Case {
    const char* value;  // nullptr: unset
    bool fallback;
    bool expected;
  };
  // Case and surrounding spaces are ignored. Unset, empty and unknown words give the fallback, so
  // "maybe" appears with both; "t" and "2" are unknown too, not short forms of true.
  const Case cases[] = {
      {nullptr, false, false}, {nullptr, true, true},   {"", true, true},    {"1", false, true},
      {"true", false, true},   {" TRUE ", false, true}, {"On", false, true}, {"yes", false, true},
      {"0", true, false},      {"off", true, false},    {"No", true, false}, {"FALSE", true, false},
      {"maybe", false, false}, {"maybe", true, true},   {"t", false, false}, {"2", true, true},
  };
  for (const Case& c : cases) {
    if (c.value) {
      setenv("VB_TEST_FLAG", c.value, 1);
    } else {
      unsetenv("VB_TEST_FLAG");
    }
    EXPECT_EQ(envBool("VB_TEST_FLAG", c.fallback), c.expected)
        << (c.value ? c.value : "(unset)") << " fallback " << c.fallback;
  }
  // Keeps the last case's value from reaching later tests in the same process.
  unsetenv("VB_TEST_FLAG");
}

}  // namespace
}  // namespace velbrook::app::policy
