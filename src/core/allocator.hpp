#pragma once

namespace velbrook::core {

// Sets the C library's allocator up for answers of megabytes; see allocator.cpp. Leaves it as
// it is when the operator sets either threshold through GLIBC_TUNABLES.
void tuneAllocator();

}  // namespace velbrook::core
