// The JSON writer on the service's own records, shaped like bench/seed.sql's: the heroes list of
// the policy path, a page of products with their categories and tags, and text full of escapes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "app/settings/models/setting.hpp"
#include "app/shop/models/shop.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"

namespace {

using namespace velbrook;

// A stored time with milliseconds, as the seed's NOW(3) gives them.
core::Time seedTime() {
  return core::Time(std::chrono::milliseconds(1'781'574'300'552));
}

template <class T>
void stamp(T& record, std::uint64_t id) {
  record.ID = id;
  record.CreatedAt = seedTime();
  record.UpdatedAt = seedTime();
}

std::vector<app::settings::Hero> heroes() {
  std::vector<app::settings::Hero> list(10);
  for (std::size_t i = 0; i < list.size(); ++i) {
    app::settings::Hero& hero = list[i];
    stamp(hero, list.size() - i);
    hero.Color = "#336699";
    hero.Title = "Hero " + std::to_string(hero.ID);
    hero.Text1 = "Spring sale";
    hero.Image = "/img/hero.avif";
    hero.IsActive = true;
    hero.Width = 1920;
    hero.Height = 600;
    hero.Quality = 80;
    hero.Format = "avif";
  }
  return list;
}

// `count` products, each with 3 of 20 categories and 3 of 20 tags, as the seed links them.
std::vector<app::shop::Product> products(std::size_t count) {
  std::vector<app::shop::ProductCategory> categories(20);
  std::vector<app::shop::ProductTag> tags(20);
  for (std::size_t i = 0; i < 20; ++i) {
    stamp(categories[i], i + 1);
    categories[i].Title = "Category " + std::to_string(i + 1);
    categories[i].Slug = "category-" + std::to_string(i + 1);
    categories[i].Description = "Things";
    stamp(tags[i], i + 1);
    tags[i].Name = "tag-" + std::to_string(i + 1);
  }
  std::vector<app::shop::Product> list(count);
  for (std::size_t i = 0; i < count; ++i) {
    app::shop::Product& product = list[i];
    std::size_t id = i + 1;
    stamp(product, id);
    product.Title = "Product " + std::to_string(id);
    product.Images = "/img/p.avif";
    product.Price = 9.99 + static_cast<double>(id % 100);
    product.Width = 800;
    product.Height = 800;
    product.Quality = 75;
    product.Format = "avif";
    product.Content = "A fine product.";
    product.Slug = "product-" + std::to_string(id);
    for (std::size_t k = 0; k < 3; ++k) {
      product.Categories.push_back(categories[(id + k) % 20]);
      product.Tags.push_back(tags[(id + k * 7) % 20]);
    }
  }
  return list;
}

// Each run writes into the same buffer, as an answer body that keeps its capacity would.
template <class T>
void writeList(benchmark::State& state, const std::vector<T>& records) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    json::Writer writer(out);
    json::writeRecords(writer, records);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}

void HeroesList(benchmark::State& state) {
  writeList(state, heroes());
}
BENCHMARK(HeroesList);

void ProductsWithRelations(benchmark::State& state) {
  writeList(state, products(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(ProductsWithRelations)->Arg(100)->Arg(5000);

// Quotes, backslashes, markup, control characters and multi-byte UTF-8 in a post-sized text.
void EscapedText(benchmark::State& state) {
  std::string text;
  while (text.size() < 4096) {
    text +=
        "<p class=\"lead\">Caf\xC3\xA9 & cr\xC3\xA8me \xE2\x80\xA8 tab\there \\ "
        "plain words that need no escaping at all, more of them.</p>\n";
  }
  std::string out;
  for (auto _ : state) {
    out.clear();
    json::Writer writer(out);
    writer.string(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(EscapedText);

}  // namespace
