/*
 * Declares, as compile-time constants, the sort keys and filters of the category, tag and product
 * lists. An entry ties the name a client sends to member pointers or a relation of the model, so
 * renaming a member breaks the build here instead of leaving a stale name behind.
 */
#pragma once

// What the shop's lists accept besides the whole list: read by the handlers and shown in the
// API document.

#include "app/common/listing.hpp"
#include "app/shop/models/shop.hpp"
#include "db/relation.hpp"

namespace velbrook::app::shop {

inline constexpr Listing<ProductCategory> kCategoryListing{
    .sortable = {{{"title", &ProductCategory::Title}}},
    .filters = {{{.param = "slug",
                  .description = "the category with this slug",
                  .member = &ProductCategory::Slug}}},
};

// Tags can be sorted by name and declare no filter.
inline constexpr Listing<ProductTag> kTagListing{.sortable = {{{"name", &ProductTag::Name}}}};

// The kind of test decides what an entry names: a member for a column, a relation for LinkedTo, a
// list of members for Matches. Both price filters use Product::Price and include their bounds, so
// price_min=10 with price_max=20 covers 10 and 20 themselves.
inline constexpr Listing<Product> kProductListing{
    .sortable = {{{"title", &Product::Title}, {"price", &Product::Price}}},
    .filters = {{
        {.param = "slug", .description = "the product with this slug", .member = &Product::Slug},
        {.param = "category_id",
         .description = "products in this live category",
         .test = db::Test::LinkedTo,
         .relation = db::relation(&Product::Categories)},
        {.param = "tag_id",
         .description = "products with this live tag",
         .test = db::Test::LinkedTo,
         .relation = db::relation(&Product::Tags)},
        {.param = "price_min",
         .description = "lowest price, included",
         .test = db::Test::AtLeast,
         .member = &Product::Price},
        {.param = "price_max",
         .description = "highest price, included",
         .test = db::Test::AtMost,
         .member = &Product::Price},
        {.param = "q",
         .description = "words in the title or content (at least 3 characters)",
         .test = db::Test::Matches,
         .index = {&Product::Title, &Product::Content}},
    }},
};

}  // namespace velbrook::app::shop
