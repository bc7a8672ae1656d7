#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/standard_output.hpp"

namespace velbrook::test {

// What standard output received since ::testing::internal::CaptureStdout(), once the log
// writer has passed on everything written so far.
inline std::string capturedStdout() {
  core::flushStandardOutput();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace velbrook::test
