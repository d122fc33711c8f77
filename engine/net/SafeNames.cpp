/*
 * Vets names and addresses taken from a content list before they reach the disk or the network.
 * safeCachePath first has isSafeCacheName judge the text alone, then resolves folder and file on
 * disk and compares the two. A refusal comes back as false or an empty path, with the reason in
 * the string the caller may pass. isAllowedListAddress works on the text only and looks nothing
 * up.
 */
#include "engine/net/SafeNames.h"

namespace tw {
namespace fs = std::filesystem;

bool isSafeCacheName(std::string_view name, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (name.empty()) return refuse("the name is empty");
  if (name == "." || name == "..") return refuse("the name is a folder reference");
  if (name.size() > 255) return refuse("the name is longer than 255 bytes");
  for (char c : name) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character without this cast.
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') return refuse("the name holds a path separator");
    if (u < 0x20 || u == 0x7f) return refuse("the name holds a control character");
  }
  return true;
}

fs::path safeCachePath(const fs::path& folder, std::string_view name, std::string* err) {
  std::string why;
  auto refuse = [&](const std::string& reason) {
    if (err) *err = "cache file name \"" + std::string(name) + "\" refused: " + reason;
    return fs::path();
  };
  if (!isSafeCacheName(name, &why)) {
    // Control characters would garble the log line that reports them.
    std::string shown;
    for (char c : name) {
      auto u = static_cast<unsigned char>(c);
      shown += (u < 0x20 || u == 0x7f) ? std::string("?") : std::string(1, c);
    }
    if (err) *err = "cache file name \"" + shown + "\" refused: " + why;
    return {};
  }
  fs::path full = folder / std::string(name);
  std::error_code ec;
  // The folder is resolved too, so that a link within its own path does not make a good file look
  // as if it lay outside.
  fs::path realFolder = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return refuse("the cache folder " + folder.string() + " cannot be resolved");
  // Links of that name are followed here: weakly_canonical takes a link to a
  // missing file for a plain missing name and would let it point anywhere.
  fs::path target = fs::absolute(full, ec);
  for (int hops = 0; !ec; ++hops) {
    if (fs::symlink_status(target, ec).type() != fs::file_type::symlink) break;
    // Two links that name each other would loop here for good; 40 are followed and the next is
    // refused.
    if (hops == 40) return refuse("its symbolic links do not end");
    fs::path link = fs::read_symlink(target, ec);
    if (ec) return refuse("it cannot be resolved");
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  // Looking up a name that is not cached yet may leave a "not found" error in ec, which is no
  // reason to refuse it.
  ec.clear();
  fs::path realFull = fs::weakly_canonical(target, ec);
  if (ec) return refuse("it cannot be resolved");
  if (realFull.parent_path() != realFolder) return refuse("it resolves outside " + folder.string());
  return full;
}

bool isAllowedListAddress(std::string_view url) {
  std::string_view rest;
  auto startsNoCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    rest = url.substr(prefix.size());
    return true;
  };
  if (!startsNoCase("http://") && !startsNoCase("https://")) return false;
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '\\') return false;
  }
  // A host must follow; "http:///x" and "http://?x" have none.
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  return !host.empty() && host.front() != ':';
}

}  // namespace tw
