#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velbrook::core {

// What a caller may need to tell apart; everything else is Other.
enum class ErrorKind { Other, NotFound, Duplicate };

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Other) {
  return std::unexpected(Error{std::move(message), kind});
}

// "context: cause", keeping the cause's kind so callers can still tell it apart.
inline Error wrap(std::string_view context, const Error& cause) {
  std::string message;
  message.reserve(context.size() + 2 + cause.message.size());
  message.append(context).append(": ").append(cause.message);
  return Error{std::move(message), cause.kind};
}

}  // namespace velbrook::core
