// XXH3 for processors with AVX2 (x86-64 builds only): the same sum as XXH3_64bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harness {

std::uint64_t xxh3_avx2(const void* bytes, std::size_t length);

}  // namespace harness
