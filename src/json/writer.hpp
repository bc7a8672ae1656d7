#pragma once

// A streaming JSON writer: compact text appended straight to the caller's buffer (the response
// body), no document tree, no trailing newline. Commas are placed by the writer; keys are written
// in the order the caller gives them.

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "core/clock.hpp"

namespace velbrook::json {

// A key in its written form, ,"name": with its escapes, made once for a key that is written over
// and over (the members of stored records); the leading comma is left out where none is due, so
// the key costs one copy.
class KeyText {
 public:
  // Texts up to this size are copied in one fixed-size step: the storage runs on past them.
  static constexpr std::size_t kShort = 32;

  explicit KeyText(std::string_view name);
  std::string_view text(bool comma) const {
    return comma ? std::string_view(text_.data(), size_)
                 : std::string_view(text_.data() + 1, size_ - 1);
  }

 private:
  std::string text_;
  std::size_t size_ = 0;
};

// What a remembered text stands for: a kind of value and its place (any two addresses that tell
// them apart) and an id.
struct RecallKey {
  const void* kind = nullptr;
  const void* place = nullptr;
  std::uint64_t id = 0;
  bool operator==(const RecallKey&) const = default;
};

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  Writer& key(std::string_view name);
  Writer& key(const KeyText& name);

  // Escapes ", \ and control characters, writes <, >, &, U+2028 and U+2029 as \u escapes and
  // each invalid UTF-8 byte as \ufffd.
  Writer& string(std::string_view text);
  Writer& boolean(bool flag);
  Writer& null();
  Writer& number(std::int64_t number);
  Writer& number(std::uint64_t number);
  // The shortest decimal that reads back to the same double; exponent form only below 1e-6 and
  // from 1e21 on (1e-7, 1e+21). Non-finite values, which JSON cannot hold, are written as null.
  Writer& number(double number);
  // RFC 3339 in the process's local zone, with the fraction of a second up to nanoseconds and
  // its trailing zeros dropped: 2024-05-06T07:08:09.124+02:00, 2024-05-06T05:08:09Z.
  Writer& time(core::Time time);

  // One value given as text already in JSON form (or a placeholder that stands for one, in a
  // template filled later), written as it is.
  Writer& raw(std::string_view text) { return scalar(text); }

  // Any of the above by type; an empty optional is null.
  template <class V>
  Writer& value(const V& v);

  template <class V>
  Writer& member(std::string_view name, const V& v) {
    key(name);
    return value(v);
  }

  // A value that recurs within one answer is written once and then copied: mark() writes the
  // comma that is due and gives where the value starts; remember() keeps the text from there
  // on under the key (while the texts kept stay below a bound); recalled() gives it back, to be
  // written with raw().
  std::size_t mark();
  void remember(const RecallKey& key, std::size_t start);
  const std::string* recalled(const RecallKey& key) const;

 private:
  void separate();
  // One literal value (number, true, false, null) in its place.
  Writer& scalar(std::string_view text);
  template <class Integer>
  Writer& integer(Integer number);
  // Writes at most `most` bytes with `write(char* at) -> char* end` in place at the end of the
  // output: one capacity check instead of an out-of-line append per piece, and the output is
  // whole again when this returns.
  template <class Write>
  void put(std::size_t most, Write&& write) {
    const std::size_t size = out_.size();
    out_.resize_and_overwrite(size + most, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(write(data + size) - data);
    });
  }
  // A value in its place: the comma due before it, then at most `most` bytes from `write`.
  template <class Write>
  void putValue(std::size_t most, Write&& write) {
    const bool comma = needComma_;
    put(most + 1, [&](char* at) {
      if (comma) *at++ = ',';
      return write(at);
    });
    needComma_ = true;
  }

  struct RecallHash {
    std::size_t operator()(const RecallKey& key) const;
  };

  std::string& out_;
  bool needComma_ = false;
  std::unique_ptr<std::unordered_map<RecallKey, std::string, RecallHash>> remembered_;
  std::size_t rememberedBytes_ = 0;
  // The text of the last time stamp written, without its fraction of a second: lists repeat
  // times (an UpdatedAt that is its record's CreatedAt, related records that recur), and the
  // calendar conversion is the dearest part of writing one. A writer serves one answer, within
  // which the time zone stays as it is.
  struct LastTime {
    std::int64_t second = std::numeric_limits<std::int64_t>::min();
    std::array<char, 48> text{};  // quote, date and clock, zone, quote
    std::size_t clockSize = 0;    // up to the end of the seconds
    std::size_t size = 0;
  };
  LastTime lastTime_;
};

template <class V>
Writer& Writer::value(const V& v) {
  if constexpr (std::is_same_v<V, std::nullopt_t> || std::is_same_v<V, std::nullptr_t>) {
    return null();
  } else if constexpr (requires {
                         v.has_value();
                         *v;
                       }) {
    return v ? value(*v) : null();
  } else if constexpr (std::is_same_v<V, bool>) {
    return boolean(v);
  } else if constexpr (std::signed_integral<V>) {
    return number(static_cast<std::int64_t>(v));
  } else if constexpr (std::unsigned_integral<V>) {
    return number(static_cast<std::uint64_t>(v));
  } else if constexpr (std::floating_point<V>) {
    return number(static_cast<double>(v));
  } else if constexpr (std::is_same_v<V, core::Time>) {
    return time(v);
  } else {
    static_assert(std::is_convertible_v<const V&, std::string_view>, "no JSON form for this type");
    return string(v);
  }
}

}  // namespace velbrook::json
