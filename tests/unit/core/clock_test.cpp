#include "core/clock.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/scoped_time_zone.hpp"

namespace velbrook::core {
namespace {

using namespace std::chrono;

std::tm libraryFields(std::time_t t) {
  std::tm fields{};
  localtime_r(&t, &fields);
  return fields;
}

std::string describe(const std::tm& f) {
  char text[96];
  std::snprintf(text, sizeof text,
                "%04d-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %d off %ld %s", f.tm_year + 1900,
                f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, f.tm_wday, f.tm_yday,
                f.tm_isdst, f.tm_gmtoff, f.tm_zone ? f.tm_zone : "-");
  return text;
}

// Every conversion agrees with the C library's, in zones with summer time, half- and
// quarter-hour offsets and a half-hour summer shift, across their transitions, in both
// directions; a local time repeated by a transition may come back as either of its instants.
TEST(LocalTime, AgreesWithTheCLibraryAcrossTransitions) {
  struct Zone {
    const char* name;
    bool shifts;  // has summer time in recent years
  };
  const Zone zones[] = {{"UTC0", false},           {"TST-2", false},
                        {"Europe/Berlin", true},   {"America/New_York", true},
                        {"Asia/Kathmandu", false}, {"Australia/Lord_Howe", true},
                        {"America/St_Johns", true}};
  const sys_seconds from = sys_days(1969y / December / 25);
  const sys_seconds to = sys_days(2025y / January / 5);
  for (const auto& [zone, shifts] : zones) {
    test::ScopedTimeZone scoped(zone);
    auto check = [&](std::time_t t) {
      std::tm expected = libraryFields(t);
      LocalTime local = toLocal(system_clock::from_time_t(t) + 250ms);
      ASSERT_EQ(describe(local.fields), describe(expected)) << zone << " at " << t;
      ASSERT_EQ(local.nanoseconds, 250'000'000);
      // The conversion back starts from the other season's offset.
      toLocal(system_clock::from_time_t(t + 183 * 86400));
      Time back = fromLocal(expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday,
                            expected.tm_hour, expected.tm_min, expected.tm_sec, 250'000'000);
      std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(back));
      ASSERT_EQ(back - floor<std::chrono::seconds>(back), 250ms);
      if (seconds != t) {
        ASSERT_EQ(describe(libraryFields(seconds)).substr(0, 19), describe(expected).substr(0, 19))
            << zone << " at " << t << " came back as " << seconds;
      }
    };
    // Over the decades at an odd step that visits every time of day; then every second of the
    // half hours around each transition of recent years.
    for (sys_seconds at = from; at < to; at += 6h + 7min + 13s) {
      check(at.time_since_epoch().count());
      if (HasFatalFailure()) return;
    }
    int transitions = 0;
    for (sys_seconds at = sys_days(2020y / January / 1); at < to; at += 10min) {
      std::time_t t = at.time_since_epoch().count();
      if (libraryFields(t).tm_gmtoff == libraryFields(t + 600).tm_gmtoff) continue;
      ++transitions;
      for (std::time_t s = t - 900; s < t + 1500; ++s) {
        check(s);
        if (HasFatalFailure()) return;
      }
    }
    EXPECT_EQ(transitions > 0, shifts) << zone;
  }
}

TEST(LocalTime, FieldsTheCalendarLacksAreNormalisedAsTheCLibraryDoes) {
  test::ScopedTimeZone scoped("Europe/Berlin");
  struct Case {
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {2024, 2, 30, 12, 0, 0},  // 1 March
      {2024, 3, 31, 2, 30, 0},  // skipped by the spring transition
      {2024, 13, 1, 0, 0, 0},   // January of the next year
      {2024, 1, 1, 24, 0, 60},  // the next day, a minute in
  };
  for (const Case& c : cases) {
    std::tm fields{};
    fields.tm_year = c.year - 1900;
    fields.tm_mon = c.month - 1;
    fields.tm_mday = c.day;
    fields.tm_hour = c.hour;
    fields.tm_min = c.minute;
    fields.tm_sec = c.second;
    fields.tm_isdst = -1;
    std::time_t expected = std::mktime(&fields);
    EXPECT_EQ(
        system_clock::to_time_t(fromLocal(c.year, c.month, c.day, c.hour, c.minute, c.second, 0)),
        expected)
        << c.year << '-' << c.month << '-' << c.day << ' ' << c.hour << ':' << c.minute;
  }
}

TEST(LocalTime, AChangedZoneIsFollowed) {
  const std::time_t t = sys_seconds(sys_days(2024y / July / 1)).time_since_epoch().count();
  for (const char* zone : {"UTC0", "TST-2", "UTC0", "America/New_York"}) {
    test::ScopedTimeZone scoped(zone);
    EXPECT_EQ(describe(toLocal(system_clock::from_time_t(t)).fields), describe(libraryFields(t)))
        << zone;
  }
}

}  // namespace
}  // namespace velbrook::core
