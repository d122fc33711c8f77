#pragma once
// What SDL and the display's drivers allocate while they start is theirs to
// keep until the process ends (D-Bus connections, driver state); a sanitizer
// build's leak check must not count it as the app's. Held while a window
// opens, wherever that is (the app, a test that runs the app in its process).
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tw {

struct DriverAllocations {
#if defined(__SANITIZE_ADDRESS__)
  DriverAllocations() {
    __lsan_disable();
  }
  ~DriverAllocations() {
    __lsan_enable();
  }
#endif
};

}  // namespace tw
