#pragma once
#include <string_view>

namespace tw {

// The build that made this program (the source's commit when it was
// configured), written into recordings and named when one no longer matches.
std::string_view buildId();

}  // namespace tw
