#include "engine/core/WorkNews.h"

namespace tw {

namespace {
WorkRecord* gWorkRecord = nullptr;
WorkScript* gWorkScript = nullptr;
}  // namespace

WorkRecord* WorkRecord::active() {
  return gWorkRecord;
}
void WorkRecord::setActive(WorkRecord* record) {
  gWorkRecord = record;
}

WorkScript* WorkScript::active() {
  return gWorkScript;
}
void WorkScript::setActive(WorkScript* script) {
  gWorkScript = script;
}

std::string workName(WorkKind kind, uint32_t id, std::string_view what) {
  return (kind == WorkKind::Web ? "download " : "bundle read ") + std::to_string(id) + " of " +
         std::string(what);
}

std::string_view workAddressName(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

}  // namespace tw
