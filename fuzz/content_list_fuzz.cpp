// The content list parser and the cache-name rules on arbitrary text: a list
// comes from the network, so whatever it holds, every entry must carry an
// http or https address and every cache file name made of an address must be
// refused or name a file directly inside the cache folder.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/net/SafeNames.h"
#include "game/content/ContentPaths.h"
#include "game/content/DLC.h"

namespace {
namespace fs = std::filesystem;

const fs::path& folder() {
  static const fs::path dir = [] {
    tw::Log::setStderr(false);
    fs::path d = fs::temp_directory_path() / ("twinform-fuzz-cache-" + std::to_string(getpid()));
    fs::create_directories(d / "DLC");
    // A sibling the rules must never reach.
    fs::create_directories(d / "outside");
    return d / "DLC";
  }();
  return dir;
}

void checkName(const std::string& name) {
  fs::path p = tw::game::cacheFilePath(folder(), name, "fuzz");
  if (p.empty()) return;
  if (p.parent_path() != folder() || p.filename().string() != name) std::abort();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos)
    std::abort();
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) std::abort();
}

void checkAddress(std::string_view url) {
  checkName(tw::game::loaderFileName(url));
  checkName(tw::game::libraryFileName(url));
  checkName(tw::game::launchFileName(url, true));
  checkName(tw::game::launchFileName(url, false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const tw::game::ContentListEntry& e : tw::game::parseContentList(text)) {
    if (!tw::isAllowedListAddress(e.url)) std::abort();
    // Schemes are case-blind ("HTTPS://" is https).
    std::string scheme = e.url.substr(0, e.url.find(':'));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") std::abort();
    if (e.url.find("<url>") != std::string::npos || e.name.find("<url>") != std::string::npos)
      std::abort();
    if (e.name.find('\n') != std::string::npos || e.url.find('\n') != std::string::npos)
      std::abort();
    checkAddress(e.url);
  }
  // The settings' addresses go through the same rules without the list's checks.
  checkAddress(text);
  // Lines logged off the main thread would queue; this one drains them.
  tw::Log::drainQueued();
  return 0;
}
