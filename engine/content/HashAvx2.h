#pragma once
// XXH3-64 built for AVX2 (HashAvx2.cpp, compiled with AVX2 enabled), called
// only where the processor has it. The state is XXH3's own, passed through.
#include <cstddef>
#include <cstdint>

namespace tw::detail {

#if defined(__x86_64__)
void hash64ResetAvx2(void* state);
void hash64UpdateAvx2(void* state, const void* data, std::size_t size);
uint64_t hash64DigestAvx2(const void* state);
uint64_t hash64Avx2(const void* data, std::size_t size);
#endif

}  // namespace tw::detail
