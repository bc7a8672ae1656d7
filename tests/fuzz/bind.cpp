// Request binding and validation with every request record on arbitrary bodies. A body that
// binds must, written back with the JSON writer, bind again to the same record.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/accounts/controllers/requests.hpp"
#include "app/blog/controllers/requests.hpp"
#include "app/policy/controllers/requests.hpp"
#include "app/settings/controllers/requests.hpp"
#include "app/shop/controllers/requests.hpp"
#include "fuzz/check.hpp"
#include "json/bind.hpp"
#include "json/overloaded.hpp"
#include "json/writer.hpp"

using namespace velbrook;

namespace {

// The record's fields under their JSON keys.
template <class R>
std::string written(const R& record) {
  std::string out;
  json::Writer writer(out);
  writer.beginObject();
  const auto& model = R::model();
  for (const auto& field : model.fields) {
    writer.key(field.key);
    // For a list of ids both lambdas match, and the non-generic one wins the overload; every other
    // field type goes to the generic one.
    model.visitValue(
        record, field,
        json::Overloaded{
            [&](const std::optional<std::vector<std::uint64_t>>* ids) -> json::Writer& {
              // An absent list becomes null and an empty one [], which keeps the two apart for the
              // comparison after rebinding.
              if (!*ids) return writer.null();
              writer.beginArray();
              for (std::uint64_t id : **ids)
                writer.number(id);
              return writer.endArray();
            },
            [&](const auto* value) -> json::Writer& { return writer.value(*value); },
        });
  }
  writer.endObject();
  return out;
}

// A bound field's value, so that two records compare field by field through one visit each.
using Value = std::variant<std::string, bool, std::int64_t, std::uint64_t, double,
                           std::optional<std::uint64_t>, std::optional<std::vector<std::uint64_t>>>;

// Values come out in the order of model.fields, so the same index in two results of one R means
// the same field.
template <class R>
std::vector<Value> values(const R& record) {
  std::vector<Value> out;
  const auto& model = R::model();
  for (const auto& field : model.fields)
    model.visitValue(record, field, [&](const auto* value) { out.emplace_back(*value); });
  return out;
}

// Doubles get a tolerance because the trip through text may shift the last digits: near 1.0 a
// difference of 1e-14 passes and 1e-10 fails. Everything else must match exactly, including
// whether an optional is set.
bool same(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a)) return fuzz::nearlyEqual(*x, std::get<double>(b));
  return a == b;
}

// Binds, writes and binds again, then compares the two records rather than the texts, so key
// order, spacing or unknown keys in the input body don't matter.
template <class R>
void bindOne(std::string_view body) {
  core::Result<R> bound = json::bindBody<R>(body);
  if (!bound) {
    // Arbitrary bytes are mostly refused, which is a normal outcome here; the refusal only has to
    // carry a message.
    fuzz::check(!bound.error().message.empty(), "a refusal without a text");
    return;
  }
  std::string again = written(*bound);
  core::Result<R> rebound = json::bindBody<R>(again);
  // A failed check aborts the process, so *rebound is read below only when it holds a record.
  fuzz::check(rebound.has_value(), "a bound record written back is refused");
  std::vector<Value> first = values(*bound);
  std::vector<Value> second = values(*rebound);
  // Both vectors have one value per field of the same model, so first.size() bounds second too.
  for (std::size_t i = 0; i < first.size(); ++i)
    fuzz::check(same(first[i], second[i]), "a bound record written back binds otherwise");
}

// The comma fold tries the record types one after another, left to right, on the same body; a
// refusal by one doesn't stop the rest.
template <class... Records>
void bindAll(std::string_view body) {
  (bindOne<Records>(body), ...);
}

}  // namespace

// The body is a view of the fuzzer's buffer, with no copy and no terminating zero, so its length
// comes from size alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  // One line per request record.
  bindAll<app::accounts::RegisterRequest, app::accounts::LoginRequest,
          app::accounts::RefreshRequest, app::accounts::EmailRequest,
          app::accounts::ResetPasswordRequest, app::accounts::ChangePasswordRequest,
          app::settings::UpsertSettingRequest, app::settings::UpsertHeroRequest,
          app::policy::UpsertCorsWhitelistRequest, app::policy::UpsertCorsBlacklistRequest,
          app::policy::UpsertRateLimitRequest, app::blog::UpsertCategoryRequest,
          app::blog::UpsertTagRequest, app::blog::UpsertPostRequest,
          app::shop::UpsertProductCategoryRequest, app::shop::UpsertProductTagRequest,
          app::shop::UpsertProductRequest, app::shop::UpsertCartItemRequest>(body);
  return 0;
}
