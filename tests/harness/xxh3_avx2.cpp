// XXH3 built for processors with AVX2 (this file alone is compiled with -mavx2); run.cpp
// calls it only where the processor has AVX2.  The sum is the same on every path.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "harness/xxh3_avx2.h"

namespace harness {

std::uint64_t xxh3_avx2(const void* bytes, std::size_t length) { return XXH3_64bits(bytes, length); }

}  // namespace harness
