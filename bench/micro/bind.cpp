// The binder on a blog post as an editor sends it, on the same body failing validation, and on
// one that is not JSON.

#include <benchmark/benchmark.h>

#include <string>

#include "app/blog/controllers/requests.hpp"
#include "json/bind.hpp"

namespace {

using velbrook::app::blog::UpsertPostRequest;
using velbrook::json::bindBody;

std::string postBody(const std::string& title) {
  std::string content;
  while (content.size() < 2048) {
    content +=
        "<p>A paragraph of the post, with \\\"quotes\\\", caf\\u00e9 and a line break.\\n</p>";
  }
  return R"({"title":")" + title +
         R"(","images":"/img/a.avif","images_mid":"/img/a-mid.avif","images_min":"/img/a-min.avif",)"
         R"("width":1920,"height":1080,"quality":80,"format":"avif","content":")" +
         content + R"(","slug":"a-post","category_ids":[1,2,3],"tag_ids":[4,5,6,7]})";
}

void bindEach(benchmark::State& state, const std::string& body, bool valid) {
  if (bindBody<UpsertPostRequest>(body).has_value() != valid) {
    state.SkipWithError(valid ? "the body did not bind" : "the body bound");
    return;
  }
  for (auto _ : state) {
    auto request = bindBody<UpsertPostRequest>(body);
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BindPost(benchmark::State& state) {
  bindEach(state, postBody("A post"), true);
}
BENCHMARK(BindPost);

// A title over its 254 characters: the failure text is built.
void BindPostInvalid(benchmark::State& state) {
  bindEach(state, postBody(std::string(300, 'x')), false);
}
BENCHMARK(BindPostInvalid);

void BindNotJson(benchmark::State& state) {
  bindEach(state, R"({"title":"A post","content":"unterminated)", false);
}
BENCHMARK(BindNotJson);

}  // namespace
