#pragma once
// The app's configuration: text values by key (store and policy pages,
// content addresses, network and runner limits). Layered: the shipped
// assets/settings.json first, then any further files, then command-line
// overrides "KEY=VALUE"; a later layer wins key by key.
//
// Keys that start with '_' in a file are notes for people ("_doc") and are
// not loaded.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tw {

class AppSettings {
 public:
  // The settings file that ships with the app's content.
  static std::filesystem::path shippedFile();
  // Largest settings file read (engine/core/BoundedFile.h).
  static constexpr uint64_t kMaxFileBytes = 1 << 20;

  // Merges a JSON object of key -> string, number or bool (non-strings are
  // kept as their JSON text). A missing file returns false without a word; a
  // malformed one logs one error line, returns false and changes nothing.
  bool loadFile(const std::filesystem::path& file);
  // "KEY=VALUE" (the value may be empty and may hold '='). On a malformed
  // pair returns false and describes it in *err, or logs it when err is null.
  bool applyOverride(std::string_view keyValue, std::string* err = nullptr);

  std::string get(std::string_view key, std::string_view def = {}) const;
  // Values that do not read as a number / a bool give def, with one warning
  // per key so a typo in a setting does not pass unnoticed.
  double getNumber(std::string_view key, double def) const;
  // A number from min to max; one outside that range gives def too, with one
  // warning, so that a limit can never be switched off or overflow by a typo.
  double getNumberIn(std::string_view key, double def, double min, double max) const;
  bool getBool(std::string_view key, bool def) const;
  void set(std::string_view key, std::string_view value);
  bool has(std::string_view key) const;

  const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

 private:
  void warnOnce(std::string_view key, std::string_view expected) const;

  std::map<std::string, std::string, std::less<>> values_;
  mutable std::set<std::string, std::less<>> warned_;
};

}  // namespace tw
