#include "engine/replay/BuildId.h"

#ifndef TWINFORM_BUILD_ID
#define TWINFORM_BUILD_ID "unknown"
#endif

namespace tw {

std::string_view buildId() {
  return TWINFORM_BUILD_ID;
}

}  // namespace tw
