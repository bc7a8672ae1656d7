#include "core/clock.hpp"

#include <array>

namespace velbrook::core {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

Time roundToMillis(Time time) {
  return std::chrono::time_point_cast<Time::duration>(
      std::chrono::round<milliseconds>(time.time_since_epoch()) + Time{});
}

Time nowMillis() {
  return roundToMillis(std::chrono::system_clock::now());
}

LocalTime toLocal(Time time) {
  auto since = time.time_since_epoch();
  auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  LocalTime local;
  std::time_t t = static_cast<std::time_t>(seconds.count());
  localtime_r(&t, &local.fields);
  local.nanoseconds = static_cast<long>(duration_cast<nanoseconds>(since - seconds).count());
  return local;
}

Time fromLocal(int year, int month, int day, int hour, int minute, int second, long nanos) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  std::time_t t = std::mktime(&fields);
  return std::chrono::system_clock::from_time_t(t) +
         duration_cast<Time::duration>(nanoseconds(nanos));
}

std::string formatLocal(Time time, const char* format) {
  LocalTime local = toLocal(time);
  std::array<char, 64> buffer{};
  std::size_t n = std::strftime(buffer.data(), buffer.size(), format, &local.fields);
  return std::string(buffer.data(), n);
}

}  // namespace velbrook::core
