#include "core/allocator.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace velbrook::core {

namespace {

constexpr int kHeapBlockLimit = 32 << 20;  // the largest glibc accepts
constexpr int kKeptFreeTop = 64 << 20;

}  // namespace

// A long list answer takes blocks of megabytes (its JSON, the related records) and frees them
// when it is sent. With glibc's adaptive defaults, whether those blocks come from the heap and
// whether the freed heap is handed back to the system depends on the sizes seen before: after
// some sequences every such answer gave its memory back and faulted it in again, page by page
// (thousands of page faults per answer). Fixed limits keep blocks up to 32 MiB in the heap and
// up to 64 MiB free at its top for the next answer.
void tuneAllocator() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables && (std::strstr(tunables, "malloc.mmap_threshold") ||
                   std::strstr(tunables, "malloc.trim_threshold"))) {
    return;
  }
  mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeTop);
}

}  // namespace velbrook::core
