// XXH3 with its AVX2 loops: this file alone is compiled with AVX2 enabled
// (engine/CMakeLists.txt), and nothing here runs unless the processor has it.
#include "engine/content/HashAvx2.h"

#if defined(__x86_64__)
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tw::detail {

void hash64ResetAvx2(void* state) {
  XXH3_64bits_reset(static_cast<XXH3_state_t*>(state));
}
void hash64UpdateAvx2(void* state, const void* data, std::size_t size) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state), data, size);
}
uint64_t hash64DigestAvx2(const void* state) {
  return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state));
}
uint64_t hash64Avx2(const void* data, std::size_t size) {
  return XXH3_64bits(data, size);
}

}  // namespace tw::detail
#endif
