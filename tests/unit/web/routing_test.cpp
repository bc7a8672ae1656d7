/*
 * Checks how a request finds its route and which steps run for it, mostly through Engine::serve()
 * without a socket. Global middleware runs first, then the steps of the outer and inner groups,
 * then the handler. The steps leave their names in the trace value of the Context and the handlers
 * write it out, so one body shows both the match and the order. Other tests cover next() and
 * abort(), faults, registration errors, the PathMatcher by itself and the accessors of Context.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "unit/web/engine_calls.hpp"
#include "web/engine.hpp"
#include "web/path_matcher.hpp"

namespace velbrook::web {
namespace {

using test::request;
using test::step;

// Makes a handler that writes the trace so far, the given name, the matched pattern and each
// parameter that is not empty. The name is captured by copy because the handler is called long
// after this function has returned.
Handler answer(std::string name) {
  return [name](Context& ctx) {
    std::string text = ctx.getString("trace") + name + " " + ctx.fullPath();
    for (const char* key : {"id", "itemId", "any"}) {
      if (!ctx.param(key).empty()) text += " " + std::string(key) + "=" + ctx.param(key);
    }
    ctx.respond(200, "text/plain", text);
  };
}

// Sets up routes that compete or overlap: a catch-all, a literal beside a parameter, and groups
// that share one prefix but not their middleware.
class RoutingTest : public ::testing::Test {
 protected:
  RoutingTest() {
    engine.use(step("global"));
    engine.GET("/swagger/*any", answer("docs"));
    RouteGroup auth = engine.group("/api/v1/auth");
    auth.POST("/login", answer("login"));
    RouteGroup api = engine.group("/api/v1");
    api.GET("/blog/posts", answer("posts"));
    api.GET("/blog/posts/:id", answer("post"));
    // Shares its last segment with ":id" above and is registered later, yet /blog/posts/latest has
    // to come here: the literal wins over the parameter.
    api.GET("/blog/posts/latest", answer("latest"));
    // Has the same prefix as the api group, but its step belongs to this group alone, so the blog
    // routes above run without "auth;".
    RouteGroup user = engine.group("/api/v1", step("auth"));
    user.GET("/me", answer("me"));
    user.PUT("/shop/cart/items/:itemId", answer("item"));
    // An empty prefix adds a step without changing the path. The group inherits from user, so its
    // chain is global, auth, admin.
    RouteGroup admin = user.group("", step("admin"));
    admin.PUT("/blog/posts/:id", answer("update"));
  }

  Engine engine;
};

TEST_F(RoutingTest, MatchesRoutesWithParametersAndGroupMiddlewareInOrder) {
  struct Case {
    std::string method;
    std::string target;
    std::string body;
  };
  // The catch-all keeps its leading slash, so /swagger/ gives any=/ and not an empty value.
  // Parameters arrive percent-decoded, and the query takes no part in the match.
  const Case cases[] = {
      {"GET", "/swagger/index.html", "global;docs /swagger/*any any=/index.html"},
      {"GET", "/swagger/", "global;docs /swagger/*any any=/"},
      {"GET", "/swagger/a/b?x=1", "global;docs /swagger/*any any=/a/b"},
      {"POST", "/api/v1/auth/login", "global;login /api/v1/auth/login"},
      {"GET", "/api/v1/blog/posts", "global;posts /api/v1/blog/posts"},
      {"GET", "/api/v1/blog/posts/42", "global;post /api/v1/blog/posts/:id id=42"},
      {"GET", "/api/v1/blog/posts/a%20b", "global;post /api/v1/blog/posts/:id id=a b"},
      {"GET", "/api/v1/blog/posts/latest", "global;latest /api/v1/blog/posts/latest"},
      {"GET", "/api/v1/me", "global;auth;me /api/v1/me"},
      {"PUT", "/api/v1/shop/cart/items/7",
       "global;auth;item /api/v1/shop/cart/items/:itemId itemId=7"},
      {"PUT", "/api/v1/blog/posts/9", "global;auth;admin;update /api/v1/blog/posts/:id id=9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Context ctx = engine.serve(request(c.method, c.target));
    EXPECT_EQ(ctx.status(), 200);
    EXPECT_EQ(ctx.responseBody(), c.body);
  }
}

TEST_F(RoutingTest, UnmatchedRequestsRunGlobalMiddlewareThenGetPlainNotFound) {
  const std::pair<std::string, std::string> cases[] = {
      {"GET", "/nothing"},
      {"DELETE", "/api/v1/me"},           // known path, other method
      {"HEAD", "/api/v1/blog/posts"},     // no automatic HEAD
      {"OPTIONS", "/api/v1/blog/posts"},  // no automatic OPTIONS
      {"GET", "/API/v1/me"},              // case-sensitive, no repair
      {"GET", "/api/v1//me"},             // doubled slash, no repair
      {"GET", "/api/v1/blog/posts/1/x"},
      {"POST", "/swagger/x"},
  };
  for (const auto& [method, target] : cases) {
    SCOPED_TRACE(method + " " + target);
    Context ctx = engine.serve(request(method, target));
    EXPECT_EQ(ctx.status(), 404);
    EXPECT_EQ(ctx.responseBody(), "404 page not found");
    EXPECT_EQ(ctx.responseHeader("Content-Type"), "text/plain");
    // Steps of a group run only for its routes: DELETE /api/v1/me lies under the prefix of the
    // auth group and still leaves no "auth;" here.
    EXPECT_EQ(ctx.getString("trace"), "global;");
    EXPECT_EQ(ctx.fullPath(), "");
  }
}

TEST_F(RoutingTest, TrailingSlashRedirectRunsNoMiddleware) {
  struct Case {
    std::string method;
    std::string target;
    Headers headers;
    int status;
    std::string location;
  };
  // GET gets 301 and the other methods 307, which has the client repeat the method and body. The
  // query is kept. X-Forwarded-Prefix is cleaned before it goes in front: "site//a/./b/../"
  // becomes /site/a, and the two slashes of "//evil.example" shrink to one, since a Location that
  // starts with two would name another host.
  const Case cases[] = {
      {"GET", "/api/v1/me/", {}, 301, "/api/v1/me"},
      {"GET", "/api/v1/blog/posts/42/?page=2", {}, 301, "/api/v1/blog/posts/42?page=2"},
      {"GET", "/swagger", {}, 301, "/swagger/"},
      {"POST", "/api/v1/auth/login/", {}, 307, "/api/v1/auth/login"},
      {"PUT", "/api/v1/blog/posts/9/", {}, 307, "/api/v1/blog/posts/9"},
      {"GET", "/api/v1/me/", {{"X-Forwarded-Prefix", "/site"}}, 301, "/site/api/v1/me"},
      {"GET", "/api/v1/me/", {{"X-Forwarded-Prefix", "site//a/./b/../"}}, 301, "/site/a/api/v1/me"},
      {"GET",
       "/api/v1/me/",
       {{"X-Forwarded-Prefix", "//evil.example"}},
       301,
       "/evil.example/api/v1/me"},
      {"GET", "/api/v1/me/", {{"X-Forwarded-Prefix", "/"}}, 301, "/api/v1/me"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Context ctx = engine.serve(request(c.method, c.target, c.headers));
    EXPECT_EQ(ctx.status(), c.status);
    EXPECT_EQ(ctx.responseHeader("Location"), c.location);
    // get() returns null for a key that was not set, so not even the global step ran, unlike for
    // the 404 answers above.
    EXPECT_EQ(ctx.get("trace"), nullptr);
  }
  // Only GET carries the little HTML body.
  EXPECT_EQ(engine.serve(request("GET", "/api/v1/me/")).responseBody(),
            "<a href=\"/api/v1/me\">Moved Permanently</a>.\n\n");
  EXPECT_EQ(engine.serve(request("POST", "/api/v1/auth/login/")).responseBody(), "");
  // The other method's route does not count.
  EXPECT_EQ(engine.serve(request("POST", "/api/v1/me/")).status(), 404);
}

TEST(EngineChainTest, GlobalMiddlewareSeesTheMatchedRouteAndCanAnswer) {
  Engine engine;
  // The route is matched before the chain starts, so a global step can already read the pattern
  // and the parameters. It also runs when nothing matched, which lets it answer an OPTIONS request
  // that has no route.
  engine.use([](Context& ctx) {
    ctx.set("seen", ctx.fullPath() + " id=" + ctx.param("id"));
    if (ctx.method() == "OPTIONS") {
      ctx.respond(204, "", {});
      ctx.abort();
    }
  });
  engine.GET("/items/:id", [](Context& ctx) { ctx.respond(200, "text/plain", "item"); });

  Context matched = engine.serve(request("GET", "/items/5"));
  EXPECT_EQ(matched.getString("seen"), "/items/:id id=5");
  EXPECT_EQ(matched.responseBody(), "item");

  Context preflight = engine.serve(request("OPTIONS", "/anything"));
  EXPECT_EQ(preflight.status(), 204);
  EXPECT_EQ(preflight.responseBody(), "");
  // Without a match both the pattern and the parameter read as empty.
  EXPECT_EQ(preflight.getString("seen"), " id=");
}

TEST(EngineChainTest, NextRunsTheRestInPlaceAndAbortStopsLaterSteps) {
  Engine engine;
  engine.use([](Context& ctx) {
    ctx.set("log", ctx.getString("log") + "before;");
    // Runs the remaining steps and the handler and returns when they are done, so the status read
    // on the next line is the final one.
    ctx.next();
    ctx.set("log", ctx.getString("log") + "after " + std::to_string(ctx.status()) + ";");
  });
  engine.use(step("plain"));  // returns without next(): the chain goes on by itself
  // Answering does not end the chain, which goes on when a step returns; abort() is what keeps the
  // handler from running.
  RouteGroup guarded = engine.group("/", [](Context& ctx) {
    if (ctx.header("Authorization").empty()) {
      ctx.respond(401, "text/plain", "no");
      ctx.abort();
    }
  });
  guarded.GET("/secret", [](Context& ctx) {
    ctx.set("log", ctx.getString("log") + "handler;");
    ctx.respond(200, "text/plain", "yes");
  });

  Context denied = engine.serve(request("GET", "/secret"));
  EXPECT_EQ(denied.status(), 401);
  EXPECT_TRUE(denied.aborted());
  // The handler is skipped, but the outer step was waiting in next() and still finishes, and it
  // sees the 401.
  EXPECT_EQ(denied.getString("log"), "before;after 401;");
  EXPECT_EQ(denied.getString("trace"), "plain;");

  // The lower-case name is found by header("Authorization"), as names are compared without regard
  // to case.
  Context allowed = engine.serve(request("GET", "/secret", {{"authorization", "x"}}));
  EXPECT_EQ(allowed.status(), 200);
  EXPECT_EQ(allowed.getString("log"), "before;handler;after 200;");
}

TEST(EngineChainTest, ExceptionWithoutRecoveryStillAnswers500) {
  Engine engine;
  // With no recovery() step to catch it, serve() itself turns the exception into an empty 500 and
  // does not pass it on to its caller.
  engine.GET("/boom", [](Context&) { throw std::runtime_error("boom"); });
  Context ctx = engine.serve(request("GET", "/boom"));
  EXPECT_EQ(ctx.status(), 500);
  EXPECT_EQ(ctx.responseBody(), "");
}

TEST(EngineChainTest, BadTargetIsRejectedBeforeAnyMiddleware) {
  Engine engine;
  engine.use(step("global"));
  // An escape that is not hexadecimal, one that is cut short, and a path without its leading
  // slash.
  for (const char* target : {"/a%zz", "/a%2", "no-slash"}) {
    SCOPED_TRACE(target);
    Context ctx = engine.serve(request("GET", target));
    EXPECT_EQ(ctx.status(), 400);
    EXPECT_EQ(ctx.get("trace"), nullptr);
  }
}

TEST(EngineRegistrationTest, RejectsMalformedAndConflictingRoutes) {
  Engine engine;
  engine.GET("/a/:id", answer("a"));
  // Refused in turn: a pattern registered twice, a second parameter name for a segment already
  // called id, a catch-all that is not last, and a parameter without a name.
  EXPECT_THROW(engine.GET("/a/:id", answer("again")), std::invalid_argument);
  EXPECT_THROW(engine.GET("/a/:other/x", answer("x")), std::invalid_argument);
  EXPECT_THROW(engine.GET("/b/*rest/more", answer("b")), std::invalid_argument);
  EXPECT_THROW(engine.GET("/c/:", answer("c")), std::invalid_argument);
  // Conflicts are judged per method, so a pattern taken for GET is still free for POST.
  EXPECT_NO_THROW(engine.POST("/a/:id", answer("other method")));
}

// Found by fuzzing: a path without its leading "/" matched as if its first character were one.
TEST(RouterTest, MatchesOnlyRootedPaths) {
  PathMatcher router;
  router.add("GET", "/api/items/:id", {});
  Params params;
  ASSERT_NE(router.match("GET", "/api/items/9", params), nullptr);
  // The first path is as long as the one that matches and differs only in its first character.
  for (std::string_view path : {"xapi/items/9", "api/items/9", ""}) {
    // Fresh for each path, so the check below shows that a failed match leaves no parameters
    // behind.
    Params none;
    EXPECT_EQ(router.match("GET", path, none), nullptr) << path;
    EXPECT_TRUE(none.empty()) << path;
  }
}

TEST(ContextTest, ReadsQueryHeadersAndValues) {
  // With nobody trusted as a proxy, clientIP() is the peer address given in the Request.
  TrustedProxies nobody;
  Context ctx(Request{"GET",
                      "/p?a=1&a=2&q=x+y%21&empty=&broken=%zz",
                      {{"X-Multi", "one"}, {"x-multi", "two"}, {"Host", "h"}},
                      "body",
                      "192.0.2.9",
                      11},
              nobody);
  EXPECT_EQ(ctx.path(), "/p");
  // The first of two values with the same name wins.
  EXPECT_EQ(ctx.query("a"), "1");
  EXPECT_EQ(ctx.query("q"), "x y!");
  // getQuery() tells an empty value from a missing one; a value with a broken escape, such as %zz,
  // counts as missing.
  EXPECT_EQ(ctx.getQuery("empty"), std::optional<std::string>(""));
  EXPECT_EQ(ctx.getQuery("missing"), std::nullopt);
  EXPECT_EQ(ctx.getQuery("broken"), std::nullopt);
  EXPECT_EQ(ctx.header("X-MULTI"), "one,two");
  EXPECT_EQ(ctx.header("absent"), "");
  EXPECT_EQ(ctx.body(), "body");
  EXPECT_EQ(ctx.clientIP(), "192.0.2.9");

  ctx.set("user_id", std::uint64_t{7});
  ctx.set("email", std::string("a@b.c"));
  ctx.set("origin_whitelisted", true);
  EXPECT_EQ(ctx.getUint("user_id"), 7u);
  EXPECT_EQ(ctx.getUint("email"), 0u);  // wrong type reads as zero
  EXPECT_EQ(ctx.getString("email"), "a@b.c");
  EXPECT_TRUE(ctx.getBool("origin_whitelisted"));
  EXPECT_FALSE(ctx.getBool("absent"));

  // addHeader() keeps earlier values and setHeader() replaces them whatever the case of the name,
  // so two cookies and one X-One make 3.
  ctx.addHeader("Set-Cookie", "a=1");
  ctx.addHeader("Set-Cookie", "b=2");
  ctx.setHeader("X-One", "1");
  ctx.setHeader("x-one", "2");
  EXPECT_EQ(ctx.responseHeaders().size(), 3u);
  EXPECT_EQ(ctx.responseHeader("X-ONE"), "2");
  EXPECT_FALSE(ctx.written());
  // Sets the status and content type and returns the body by reference, for the caller to append
  // to.
  ctx.beginResponse(201, "application/json") += "{}";
  EXPECT_TRUE(ctx.written());
  EXPECT_EQ(ctx.status(), 201);
  EXPECT_EQ(ctx.responseBody(), "{}");
}

}  // namespace
}  // namespace velbrook::web
