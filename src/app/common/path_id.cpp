/*
 * Turns a path parameter into a record id, or writes the 400 answer itself, so a caller that gets
 * nothing must not answer again.
 */
#include "app/common/path_id.hpp"

#include <charconv>
#include <string>

#include "core/text.hpp"
#include "json/answer.hpp"

namespace velbrook::app {

std::optional<std::uint64_t> readPathID(web::Context& ctx, std::string_view name) {
  std::string raw = ctx.param(name);
  std::string_view text = core::trimSpace(raw);
  std::uint64_t id = 0;
  bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // 18446744073709551616 is all digits but sets ec to result_out_of_range, so it is refused, not
  // wrapped.
  if (!digitsOnly || ec != std::errc() || end != text.data() + text.size() || id == 0) {
    json::respondError(ctx, 400, "invalid id");
    return std::nullopt;
  }
  return id;
}

}  // namespace velbrook::app
