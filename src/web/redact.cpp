/*
 * Masks credentials in queries and headers before they are logged. redactTarget() splits off the
 * path and hands the query to redactQuery(), which copies it pair by pair and swaps only the
 * secret values, so separators and encoding survive.
 */
#include "web/redact.hpp"

#include <array>
#include <optional>

#include "core/text.hpp"
#include "web/request.hpp"

namespace velbrook::web {

namespace {

constexpr std::array<std::string_view, 3> kSecretParameters = {"token", "code", "state"};
constexpr std::array<std::string_view, 3> kSecretHeaders = {"Authorization", "Proxy-Authorization",
                                                            "Cookie"};
constexpr std::string_view kRedacted = "REDACTED";

bool isSecretParameter(std::string_view encodedName) {
  // A name the handlers could read back decodes to one of the secret names; one that does not
  // decode reaches no handler.
  std::optional<std::string> name = decodeQueryComponent(encodedName);
  if (!name) return false;
  for (std::string_view secret : kSecretParameters) {
    if (core::equalsIgnoreCase(*name, secret)) return true;
  }
  return false;
}

}  // namespace

std::string redactQuery(std::string_view rawQuery) {
  std::string out;
  out.reserve(rawQuery.size());
  while (true) {
    std::size_t amp = rawQuery.find('&');
    std::string_view pair = rawQuery.substr(0, amp);
    std::size_t eq = pair.find('=');
    // A pair without "=" has no value to hide and is copied whole.
    if (eq != std::string_view::npos && isSecretParameter(pair.substr(0, eq))) {
      // The name is copied as sent, not decoded: "%63ode=x" becomes "%63ode=REDACTED".
      out.append(pair.substr(0, eq + 1)).append(kRedacted);
    } else {
      out.append(pair);
    }
    // Tested after the pair is copied, so an empty query passes through once and a final "&" is
    // kept: "a=1&" ends in an empty pair.
    if (amp == std::string_view::npos) break;
    out += '&';
    rawQuery.remove_prefix(amp + 1);
  }
  return out;
}

std::string redactTarget(std::string_view target) {
  std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string(target);
  return std::string(target.substr(0, question + 1)) + redactQuery(target.substr(question + 1));
}

bool isSecretHeader(std::string_view name) {
  for (std::string_view secret : kSecretHeaders) {
    if (core::equalsIgnoreCase(name, secret)) return true;
  }
  return false;
}

}  // namespace velbrook::web
