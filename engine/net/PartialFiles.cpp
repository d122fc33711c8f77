/*
 * Names temporary download files and sweeps up those left by dead processes. partialFilePath puts
 * the process id into the name, and partialOwner reads it back so that removeStalePartials can ask
 * the system whether that process still runs.
 */
#include "engine/net/PartialFiles.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "engine/core/Log.h"

namespace tw {
namespace {

// The process id in ".NAME.part-PID-N", or 0 when the name is not such a name.
pid_t partialOwner(const std::string& name) {
  // The last ".part-" counts, since the target's own name may contain one: ".a.part-b.part-12-3"
  // gives the rest "12-3" and the owner 12.
  size_t at = name.rfind(".part-");
  if (name.empty() || name[0] != '.' || at == std::string::npos || at == 0) return 0;
  std::string_view rest = std::string_view(name).substr(at + 6);
  size_t dash = rest.find('-');
  // At most nine digits before the dash keep std::stol and pid_t from overflowing.
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size()) return 0;
  for (size_t i = 0; i < rest.size(); ++i)
    if (i != dash && (rest[i] < '0' || rest[i] > '9')) return 0;
  long pid = std::stol(std::string(rest.substr(0, dash)));
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

std::filesystem::path partialFilePath(const std::filesystem::path& target, unsigned n) {
  return target.parent_path() / ("." + target.filename().string() + ".part-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(n));
}

int removeStalePartials(const std::filesystem::path& folder) {
  std::error_code ec;
  int removed = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    pid_t owner = partialOwner(it->path().filename().string());
    if (owner == 0 || owner == ::getpid()) continue;
    // A live process may still be writing it (EPERM: alive, not ours to signal).
    if (::kill(owner, 0) == 0 || errno == EPERM) continue;
    // A separate error code, because the loop ends once ec is set; one file that cannot be removed
    // must not stop the sweep.
    std::error_code rm;
    if (std::filesystem::remove(it->path(), rm)) ++removed;
  }
  if (removed > 0)
    Log::info("removed " + std::to_string(removed) + " partial download" +
              (removed == 1 ? "" : "s") + " left in " + folder.string() + " by runs that ended");
  return removed;
}

}  // namespace tw
