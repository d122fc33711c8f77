// Builds without a Java development kit have no JNI host.
#ifndef TWINFORM_HAVE_JNI
#include "engine/core/Log.h"
#include "engine/platform/HostLayer.h"

namespace tw {

std::unique_ptr<HostBackend> makeJniHost(std::string) {
  Log::error("this build has no Java host support");
  return nullptr;
}

}  // namespace tw
#endif
