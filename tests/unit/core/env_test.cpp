/*
 * Checks the parsing of .env text and the loading of such files into the process environment.
 * Parsing yields entries in file order or an error for the whole text; loading adds the rule that
 * variables already set keep their value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/env.hpp"

namespace velbrook::core {
namespace {

TEST(ParseDotEnv, ReadsTheUsualForms) {
  // Escapes are decoded in double quotes but stay literal in single ones. A "#" opens a comment
  // after a space, yet belongs to the value in "b#frag" and inside quotes. The "\r" of a Windows
  // line end is dropped.
  auto entries = parseDotEnv(
      "# comment\n"
      "\n"
      "PLAIN=value\n"
      "export EXPORTED=yes\n"
      "  SPACED = around  \n"
      "DOUBLE=\"two words # not a comment\"\n"
      "SINGLE='$literal \\n'\n"
      "ESCAPED=\"line\\nnext\"\n"
      "INLINE=bare # comment\n"
      "EMPTY=\r\n"
      "URL=http://x/?a=b#frag\n");
  ASSERT_TRUE(entries.has_value());
  EnvEntries expected = {
      {"PLAIN", "value"},
      {"EXPORTED", "yes"},
      {"SPACED", "around"},
      {"DOUBLE", "two words # not a comment"},
      {"SINGLE", "$literal \\n"},
      {"ESCAPED", "line\nnext"},
      {"INLINE", "bare"},
      {"EMPTY", ""},
      {"URL", "http://x/?a=b#frag"},
  };
  EXPECT_EQ(*entries, expected);
}

TEST(ParseDotEnv, RefusesMalformedFiles) {
  for (const char* text : {"NOEQUALS\n", "A=1\nBAD LINE\n", "=value\n", "1ABC=x\n",
                           "A=\"unterminated\n", "A='x'y'\n", "BAD-NAME=1\n"}) {
    EXPECT_FALSE(parseDotEnv(text).has_value()) << text;
  }
}

TEST(LoadDotEnv, EnvironmentWinsAndMalformedFileSetsNothing) {
  auto dir = std::filesystem::temp_directory_path() / "velbrook-env-test";
  std::filesystem::create_directories(dir);
  auto good = dir / "good.env";
  auto bad = dir / "bad.env";
  std::ofstream(good) << "VB_TEST_FROM_FILE=file\nVB_TEST_BOTH=file\n";
  std::ofstream(bad) << "VB_TEST_BAD_FIRST=1\nnot a line\n";

  // Puts the three variables in a known state first, since an inherited value would win over the
  // file.
  setenv("VB_TEST_BOTH", "environment", 1);
  unsetenv("VB_TEST_FROM_FILE");
  unsetenv("VB_TEST_BAD_FIRST");

  EXPECT_TRUE(loadDotEnv(good.string()));
  EXPECT_EQ(getEnv("VB_TEST_FROM_FILE"), "file");
  EXPECT_EQ(getEnv("VB_TEST_BOTH"), "environment");

  EXPECT_FALSE(loadDotEnv(bad.string()));
  // The first line of the bad file is valid, yet it is not applied: one malformed line rejects the
  // whole file before anything is set.
  EXPECT_EQ(getEnv("VB_TEST_BAD_FIRST"), "");

  EXPECT_FALSE(loadDotEnv((dir / "missing.env").string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velbrook::core
