#include "core/clock.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace velbrook::core {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {

// Local time is UTC shifted by an offset that changes only at the zone's transitions. Each
// thread remembers the offset of the quarter hour it converted last, when the offset is the
// same at both ends of it; a conversion within it is then arithmetic, without the C library's
// time-zone lock and table search (several per answer: every time stamp read and written).
constexpr std::time_t kWindow = 15 * 60;
// Calendar arithmetic is used for years 1 to 9999; times outside go to the C library.
constexpr std::time_t kEarliest = -62135596800;  // 0001-01-01T00:00:00Z
constexpr std::time_t kLatest = 253402300799;    // 9999-12-31T23:59:59Z

// Counts the zone changes made through setTimeZone.
std::atomic<unsigned> zoneChanges{0};

struct Window {
  std::time_t start = std::numeric_limits<std::time_t>::min();
  unsigned zoneChange = 0;  // the zone the window was read in
  bool uniform = false;
  long offset = 0;  // seconds east of UTC
  int isDst = 0;
  const char* zoneName = nullptr;
};

thread_local Window remembered;

// The quarter hour holding `t`, read from the C library unless it is the one remembered.
const Window& windowAt(std::time_t t) {
  std::time_t start = t / kWindow * kWindow;
  if (start > t) start -= kWindow;
  unsigned zoneChange = zoneChanges.load(std::memory_order_acquire);
  if (remembered.start == start && remembered.zoneChange == zoneChange) return remembered;
  std::tm first{};
  std::tm last{};
  std::time_t end = start + kWindow - 1;
  bool read = localtime_r(&start, &first) && localtime_r(&end, &last);
  remembered.start = start;
  remembered.zoneChange = zoneChange;
  remembered.uniform = read && first.tm_gmtoff == last.tm_gmtoff && first.tm_isdst == last.tm_isdst;
  remembered.offset = first.tm_gmtoff;
  remembered.isDst = first.tm_isdst;
  remembered.zoneName = first.tm_zone;
  return remembered;
}

bool inCalendarRange(std::time_t t) {
  return t >= kEarliest + 86400 && t <= kLatest - 86400;
}

void fillFields(std::time_t t, const Window& window, std::tm& fields) {
  using namespace std::chrono;
  sys_seconds local{seconds(t + window.offset)};
  sys_days day = floor<days>(local);
  year_month_day date{day};
  hh_mm_ss clock{local - day};
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = static_cast<int>(clock.hours().count());
  fields.tm_min = static_cast<int>(clock.minutes().count());
  fields.tm_sec = static_cast<int>(clock.seconds().count());
  fields.tm_wday = static_cast<int>(weekday(day).c_encoding());
  fields.tm_yday = static_cast<int>((day - sys_days(date.year() / January / 1)).count());
  fields.tm_isdst = window.isDst;
  fields.tm_gmtoff = window.offset;
  fields.tm_zone = window.zoneName;
}

// The time whose local fields are `asUtc` read as UTC, when a uniform quarter hour holds it.
std::optional<std::time_t> fromLocalSeconds(std::time_t asUtc) {
  long offset = remembered.offset;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::time_t t = asUtc - offset;
    const Window& window = windowAt(t);
    if (!window.uniform) return std::nullopt;
    // The offset in force at t maps it back to the given fields.
    if (window.offset == offset) return t;
    offset = window.offset;
  }
  return std::nullopt;
}

}  // namespace

void setTimeZone(const char* zone) {
  if (zone) {
    setenv("TZ", zone, 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  zoneChanges.fetch_add(1, std::memory_order_release);
}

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
  const Window* window = inCalendarRange(t) ? &windowAt(t) : nullptr;
  if (window && window->uniform) {
    fillFields(t, *window, local.fields);
  } else {
    localtime_r(&t, &local.fields);
  }
  local.nanoseconds = static_cast<long>(duration_cast<nanoseconds>(since - seconds).count());
  return local;
}

Time fromLocal(int year, int month, int day, int hour, int minute, int second, long nanos) {
  using namespace std::chrono;
  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  bool plain = date.ok() && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
               second < 60;
  std::optional<std::time_t> t;
  if (plain) {
    std::time_t asUtc =
        sys_seconds(sys_days(date)).time_since_epoch().count() + hour * 3600 + minute * 60 + second;
    if (inCalendarRange(asUtc)) t = fromLocalSeconds(asUtc);
  }
  if (!t) {
    // Fields out of range or near a transition: the C library decides.
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    t = std::mktime(&fields);
  }
  return system_clock::from_time_t(*t) + duration_cast<Time::duration>(nanoseconds(nanos));
}

std::string formatLocal(Time time, const char* format) {
  LocalTime local = toLocal(time);
  std::array<char, 64> buffer{};
  std::size_t n = std::strftime(buffer.data(), buffer.size(), format, &local.fields);
  return std::string(buffer.data(), n);
}

std::string_view formatLocalSecond(Time time, const char* format) {
  struct Formatted {
    std::int64_t second = std::numeric_limits<std::int64_t>::min();
    unsigned zoneChange = 0;
    std::string format;
    std::string text;
  };
  thread_local Formatted last;
  const std::int64_t second =
      std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  const unsigned zoneChange = zoneChanges.load(std::memory_order_acquire);
  if (second != last.second || zoneChange != last.zoneChange || last.format != format) {
    last.text = formatLocal(time, format);
    last.second = second;
    last.zoneChange = zoneChange;
    last.format = format;
  }
  return last.text;
}

}  // namespace velbrook::core
