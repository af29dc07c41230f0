// A count of the program's heap allocations: the benchmark executable replaces the global
// operator new with one that counts every call.
#pragma once

#include <cstddef>

namespace benchalloc {

// Allocations through any form of operator new since the program started.
std::size_t Count();

}  // namespace benchalloc
