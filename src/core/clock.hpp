#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

namespace velbrook::core {

using Time = std::chrono::system_clock::time_point;

// Sets the process's time zone, the TZ variable (none: the system's), for every conversion
// after it. Conversions remember the zone's offsets: a zone changed otherwise is not followed.
void setTimeZone(const char* zone);

// The current time rounded to the nearest millisecond: the form stored time stamps take.
Time nowMillis();

Time roundToMillis(Time time);

// The local calendar fields of a time, and the nanoseconds within its second.
struct LocalTime {
  std::tm fields{};
  long nanoseconds = 0;
};
LocalTime toLocal(Time time);

// The time that the local calendar fields name. Fields out of range or skipped by a transition
// are resolved by the C library; a time repeated by a transition may give either instant.
Time fromLocal(int year, int month, int day, int hour, int minute, int second, long nanoseconds);

// strftime over the local calendar fields of a time.
std::string formatLocal(Time time, const char* format);

// formatLocal of the second that holds `time` (a format without fractions), for texts written
// many times a second: each thread formats again only when the second, the zone or the format
// differs from its last call. The text stays valid until the thread's next call.
std::string_view formatLocalSecond(Time time, const char* format);

}  // namespace velbrook::core
