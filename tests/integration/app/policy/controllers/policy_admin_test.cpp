/*
 * Checks the admin API for the three policy tables, CORS whitelist, CORS blacklist and rate
 * limits, and then the effect of their rows on requests. The kResources table describes each
 * endpoint, so one loop can run the same create, update, list and delete steps over all of them,
 * with bodyWith filling in the unique value. PolicyInForce adds an engine of its own with the CORS
 * and rate-limit steps: its tests change rows through asAdmin and watch the result through send,
 * and the two sides meet only in the database.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/policy/controllers/cors.hpp"
#include "app/policy/controllers/rate_limit.hpp"
#include "support/content_fixture.hpp"

namespace velbrook::routes {
namespace {

namespace policy = app::policy;

// One of the three policy tables as the API administers it.
struct PolicyResource {
  // Serves listing and creating as it stands; updates and deletes append "/" and the row's id.
  std::string path;
  std::string body;     // a valid body with every field; "{key}" stands for its unique value
  std::string minimal;  // a valid body with the required fields only
  std::string key;      // the unique key's JSON key
  std::string noun;     // as in the texts: "cors whitelist"
  std::string empty;    // the validation text of the body "{}"
};

// One line of validation text for a missing field: record "R" and field "Name" give "Key: 'R.Name'
// Error:Field validation for 'Name' failed on the 'required' tag".
std::string requiredLine(const std::string& record, const std::string& field) {
  return "Key: '" + record + "." + field + "' Error:Field validation for '" + field +
         "' failed on the 'required' tag";
}

// The order matters: the PolicyInForce tests pick the blacklist as entry 1 and the rate limits as
// entry 2. In the last entry "\\n" is a backslash and an n, the way a line break is written inside
// a JSON string, because the text is compared with the raw answer.
const PolicyResource kResources[] = {
    {"/api/v1/settings/cors/whitelist",
     R"({"origin":"{key}","description":"ours","created_by":"ops"})", R"({"origin":"b"})", "origin",
     "cors whitelist", requiredLine("UpsertCorsWhitelistRequest", "Origin")},
    {"/api/v1/settings/cors/blacklist", R"({"origin":"{key}","reason":"abuse","created_by":"ops"})",
     R"({"origin":"b"})", "origin", "cors blacklist",
     requiredLine("UpsertCorsBlacklistRequest", "Origin")},
    {"/api/v1/settings/rate-limits",
     R"({"name":"{key}","description":"d","max_requests":3,"window_seconds":60,"updated_by":"ops"})",
     R"({"name":"b","max_requests":1,"window_seconds":1})", "name", "rate limit",
     requiredLine("UpsertRateLimitRequest", "Name") + "\\n" +
         requiredLine("UpsertRateLimitRequest", "MaxRequests") + "\\n" +
         requiredLine("UpsertRateLimitRequest", "WindowSeconds")},
};

// The value is pasted in unescaped, so it must not hold quotes or backslashes. `extra` lands
// behind the body's own members and may repeat one of them: "max_requests":100 then follows
// "max_requests":3, and the later one counts.
std::string bodyWith(const PolicyResource& resource, const std::string& value,
                     const std::string& extra = {}) {
  std::string body = resource.body;
  // Replaces the 5 characters of "{key}"; a body without that mark would make replace throw, as
  // find returns npos.
  body.replace(body.find("{key}"), 5, value);
  // The last character is the closing brace, so the addition goes just in front of it.
  if (!extra.empty()) body.insert(body.size() - 1, "," + extra);
  return body;
}

// Tests here rely on starting with all three tables empty: the listing test expects "[]" before
// its first insert, and fixed values such as "live" must still be free.
class PolicyAdministration : public ContentTest {
 protected:
  PolicyAdministration()
      : ContentTest({"cors_whitelists", "cors_blacklists", "rate_limit_settings"}) {}

  // Creates through the API; the new id.
  std::string created(const PolicyResource& resource, const std::string& value,
                      const std::string& extra = {}) {
    web::Context reply = asAdmin("POST", resource.path, bodyWith(resource, value, extra));
    // ASSERT_EQ would not compile in a function that returns a value, so a failure is only
    // recorded and the test goes on.
    EXPECT_EQ(reply.status(), 201) << reply.responseBody();
    // After a failed create the id is "0", which the API refuses as invalid, so later steps cannot
    // touch some other row by accident.
    return reply.status() == 201 ? std::to_string(parsed(reply).at("ID").as_int64()) : "0";
  }
};

TEST_F(PolicyAdministration, ListsInactiveButNotDeletedRowsAndStoresValuesAsSent) {
  for (const PolicyResource& r : kResources) {
    EXPECT_EQ(asUser("GET", r.path).responseBody(), "[]") << r.path;
    // Upper case, a trailing slash and outer spaces would each reveal a value that is trimmed or
    // normalised before it is stored.
    const std::string odd = r.key == "origin" ? "HTTPS://Shop.Example/ " : " Api/V1/x ";
    web::Context reply = asAdmin("POST", r.path, bodyWith(r, odd, R"("is_active":false)"));
    ASSERT_EQ(reply.status(), 201) << reply.responseBody();
    EXPECT_EQ(parsed(reply).at(r.key).as_string(), odd) << r.path;
    // A new row is active even though the body asked for false; only an update can switch it off.
    EXPECT_EQ(parsed(reply).at("is_active").as_bool(), true) << r.path;
    const std::string id = std::to_string(parsed(reply).at("ID").as_int64());

    // An update replaces every column: what the body leaves out is cleared.
    web::Context updated = asAdmin("PUT", r.path + "/" + id, r.minimal);
    ASSERT_EQ(updated.status(), 200) << updated.responseBody();
    const auto after = parsed(updated).as_object();
    // The minimal body has no is_active, and a missing flag is stored as false, so this update
    // also deactivates the row.
    EXPECT_EQ(after.at("is_active").as_bool(), false) << r.path;
    // The cleared names vanish from the answer altogether, whereas a cleared description or reason
    // stays as an empty string.
    EXPECT_FALSE(after.contains("created_by") || after.contains("updated_by")) << r.path;
    for (const char* text : {"description", "reason"}) {
      if (after.contains(text)) {
        EXPECT_EQ(after.at(text).as_string(), "") << r.path;
      }
    }
    // The row is inactive by now and must still be listed.
    EXPECT_EQ(parsed(asUser("GET", r.path)).as_array().size(), 1u) << r.path;

    const std::string gone = created(r, "c");
    EXPECT_EQ(asAdmin("DELETE", r.path + "/" + gone).responseBody(), message(r.noun + " deleted"));
    const auto list = parsed(asUser("GET", r.path)).as_array();
    // Stops here on a wrong size, since at(0) on an empty list would throw.
    ASSERT_EQ(list.size(), 1u) << r.path;
    EXPECT_EQ(list.at(0).at(r.key).as_string(), "b");
  }
}

// A deleted row keeps its unique value occupied, so neither creating nor renaming may take a value
// that was ever used in the table.
TEST_F(PolicyAdministration, DuplicatesConflictEvenWithDeletedRows) {
  for (const PolicyResource& r : kResources) {
    const std::string live = created(r, "live");
    const std::string gone = created(r, "gone");
    ASSERT_EQ(asAdmin("DELETE", r.path + "/" + gone).status(), 200);
    for (const char* value : {"live", "gone"}) {
      web::Context reply = asAdmin("POST", r.path, bodyWith(r, value));
      EXPECT_EQ(reply.status(), 409) << r.path << " " << value;
      EXPECT_EQ(reply.responseBody(), error("failed to create " + r.noun));
    }
    const std::string other = created(r, "other");
    // The row itself is valid and found; only the new value, held by "live", causes the conflict.
    web::Context clash = asAdmin("PUT", r.path + "/" + other, bodyWith(r, "live"));
    EXPECT_EQ(clash.status(), 409) << r.path;
    EXPECT_EQ(clash.responseBody(), error("failed to update " + r.noun));
  }
}

TEST_F(PolicyAdministration, Refusals) {
  for (const PolicyResource& r : kResources) {
    const std::string notFound = error(r.noun + " not found");
    const std::string id = created(r, "kept");
    // The ids cover zero, a non-number and 18446744073709551616, which is 2^64 and so one more
    // than 64 unsigned bits can hold. The "{}" body goes to an existing row, so only its content
    // can be at fault, and the update of 424242 carries a valid body, so only the missing row can
    // be.
    const struct {
      std::string method;
      std::string target;
      std::string body;
      int status;
      std::string answer;
    } cases[] = {
        {"PUT", r.path + "/0", "", 400, error("invalid id")},
        {"DELETE", r.path + "/x1", "", 400, error("invalid id")},
        {"PUT", r.path + "/18446744073709551616", "{}", 400, error("invalid id")},
        {"PUT", r.path + "/" + id, "{}", 400, error(r.empty)},
        {"PUT", r.path + "/424242", bodyWith(r, "new"), 404, notFound},
        {"DELETE", r.path + "/424242", "", 404, notFound},
    };
    for (const auto& c : cases) {
      web::Context reply = asAdmin(c.method, c.target, c.body);
      EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.target;
      EXPECT_EQ(reply.responseBody(), c.answer) << c.method << " " << c.target;
    }
  }
}

TEST_F(PolicyAdministration, RateLimitBoundsAreRequired) {
  const std::string path = "/api/v1/settings/rate-limits";
  // Left open after the quote so that each case can add the name of the failed check.
  const std::string maxRequests =
      "Key: 'UpsertRateLimitRequest.MaxRequests' Error:Field validation for 'MaxRequests' failed "
      "on the '";
  // Zero counts as missing and fails "required", exactly like a body without the field; -3 is
  // present and gets as far as "min". The name of 101 characters is one that "max" refuses.
  const struct {
    std::string body;
    std::string answer;
  } cases[] = {
      {R"({"name":"r","max_requests":0,"window_seconds":1})", maxRequests + "required' tag"},
      {R"({"name":"r","max_requests":-3,"window_seconds":1})", maxRequests + "min' tag"},
      {R"({"name":"r","window_seconds":1})", maxRequests + "required' tag"},
      {R"({"name":")" + std::string(101, 'n') + R"(","max_requests":1,"window_seconds":1})",
       "Key: 'UpsertRateLimitRequest.Name' Error:Field validation for 'Name' failed on the 'max' "
       "tag"},
      {R"({"name":"r","max_requests":1,"window_seconds":0})",
       "Key: 'UpsertRateLimitRequest.WindowSeconds' Error:Field validation for 'WindowSeconds' "
       "failed on the 'required' tag"},
  };
  for (const auto& c : cases) {
    web::Context reply = asAdmin("POST", path, c.body);
    EXPECT_EQ(reply.status(), 400) << c.body;
    EXPECT_EQ(reply.responseBody(), error(c.answer)) << c.body;
  }
}

// The service's global policy steps in front of the route table: changes made through the API
// govern the very next request.
class PolicyInForce : public PolicyAdministration {
 protected:
  PolicyInForce() {
    // Without a handle the engine stays empty, and db() is not used to build any step.
    if (!handle) return;
    // The steps go in before the routes, CORS first, and both report through the same refusals_
    // object.
    policed_.use(policy::DynamicCORS(db(), refusals_));
    policed_.use(policy::DynamicRateLimit(db(), *counters_, refusals_));
    routes::Setup(policed_, db(), mailer_, background_);
  }

  // The fixed client address puts all requests of a test into the same bucket of a rule.
  web::Context send(const std::string& target, web::Headers headers = {}) const {
    return policed_.serve(web::Request{"GET", target, std::move(headers), {}, "192.0.2.77"});
  }

  std::shared_ptr<policy::RateLimitCounters> counters_ = policy::rateLimitCountersFromEnv();
  policy::Refusals refusals_;
  // Declared last and therefore destroyed first, so the steps inside it are gone before the
  // counters and refusals they were given.
  web::Engine policed_;
};

TEST_F(PolicyInForce, BlockingAnOriginAndDeactivatingItTakeEffectAtOnce) {
  const web::Headers origin{{"Origin", "https://evil.example"}};
  // An origin that is on no list passes, which shows that the later 403 comes from the new row.
  EXPECT_EQ(send("/api/v1/settings/heroes", origin).status(), 200);
  const std::string path = "/api/v1/settings/cors/blacklist";
  const std::string id = created(kResources[1], "https://evil.example");
  web::Context blocked = send("/api/v1/settings/heroes", origin);
  EXPECT_EQ(blocked.status(), 403);
  EXPECT_EQ(blocked.responseBody(), error("origin is blocked"));

  // Leaving out is_active turns the row off, as for any update, and the origin passes again on the
  // next request.
  ASSERT_EQ(asAdmin("PUT", path + "/" + id, R"({"origin":"https://evil.example"})").status(), 200);
  EXPECT_EQ(send("/api/v1/settings/heroes", origin).status(), 200);
}

TEST_F(PolicyInForce, ARuleOfItsOwnLimitsAtOnceAndDeactivatingItFallsBack) {
  // The fallback rule gets a limit of 100 in place of the body's 3, a number that cannot be
  // confused with the limit of 1 below.
  created(kResources[2], "api", R"("max_requests":100)");
  const std::string path = "/api/v1/settings/rate-limits";
  web::Context rule = asAdmin(
      "POST", path, R"({"name":"api/v1/settings/heroes","max_requests":1,"window_seconds":60})");
  ASSERT_EQ(rule.status(), 201) << rule.responseBody();
  EXPECT_EQ(send("/api/v1/settings/heroes").status(), 200);
  web::Context limited = send("/api/v1/settings/heroes");
  EXPECT_EQ(limited.status(), 429);
  EXPECT_EQ(parsed(limited).at("rule_name").as_string(), "api/v1/settings/heroes");
  EXPECT_EQ(parsed(limited).at("limit").as_int64(), 1);

  const std::string id = std::to_string(parsed(rule).at("ID").as_int64());
  // Name and limits are unchanged; the missing is_active alone takes the rule out of force.
  ASSERT_EQ(asAdmin("PUT", path + "/" + id,
                    R"({"name":"api/v1/settings/heroes","max_requests":1,"window_seconds":60})")
                .status(),
            200);
  web::Context fallback = send("/api/v1/settings/heroes");
  EXPECT_EQ(fallback.status(), 200);
  // The limit of 100 belongs to "api", so the request was counted there and not let through
  // uncounted.
  EXPECT_EQ(fallback.responseHeader("X-RateLimit-Limit"), "100");
}

}  // namespace
}  // namespace velbrook::routes
