#include "engine/core/InputRecord.h"

namespace tw {

namespace {
InputRecord* gActive = nullptr;
}

InputRecord* InputRecord::active() {
  return gActive;
}
void InputRecord::setActive(InputRecord* record) {
  gActive = record;
}

}  // namespace tw
