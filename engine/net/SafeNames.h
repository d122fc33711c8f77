#pragma once
// Rules for names and addresses that come from outside (a downloaded content
// list, a scene, a script): where a cached file may be written and which
// addresses may be fetched.
#include <filesystem>
#include <string>
#include <string_view>

namespace tw {

// A plain file name for the cache folder: not empty, not "." or "..", no "/"
// or "\\", no NUL or other control character, at most 255 bytes.
bool isSafeCacheName(std::string_view name, std::string* why = nullptr);

// folder/name when `name` is a safe cache name that also resolves inside
// `folder` (an existing symbolic link of that name pointing elsewhere is
// refused); otherwise an empty path and the reason in *err.
std::filesystem::path safeCachePath(const std::filesystem::path& folder, std::string_view name,
                                    std::string* err = nullptr);

// Addresses the game downloads, wherever they were read (a downloaded list,
// a setting, a scene field), may only be http:// or https:// with a host,
// and hold no spaces or control characters.
bool isAllowedListAddress(std::string_view url);

}  // namespace tw
