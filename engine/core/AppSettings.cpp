#include "engine/core/AppSettings.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "engine/core/BoundedFile.h"
#include "engine/core/Log.h"

namespace tw {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool validKey(std::string_view key) {
  if (key.empty()) return false;
  for (unsigned char c : key)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

std::filesystem::path AppSettings::shippedFile() {
#ifdef TWINFORM_ASSETS_DIR
  return std::filesystem::path(TWINFORM_ASSETS_DIR) / "settings.json";
#else
  return std::filesystem::path("assets") / "settings.json";
#endif
}

bool AppSettings::loadFile(const std::filesystem::path& file) {
  const std::string name = file.string();
  auto reject = [&](const std::string& why) {
    Log::error("AppSettings: " + name + ": " + why + "; the file is ignored");
    return false;
  };

  BoundedFileError error;
  std::optional<std::string> text = readBoundedFile(file, kMaxFileBytes, error);
  if (!text) return error.missing ? false : reject(error.why);

  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    return reject(e.what());
  }
  if (!doc.is_object()) return reject("expected an object of key -> value");

  // Checked whole before anything is taken, so a bad file leaves the values
  // from earlier layers as they were.
  std::vector<std::pair<std::string, std::string>> loaded;
  for (auto& [key, value] : doc.items()) {
    if (!key.empty() && key.front() == '_') continue;
    if (!validKey(key)) return reject("bad key \"" + key + "\"");
    if (value.is_string()) {
      loaded.emplace_back(key, value.get<std::string>());
    } else if (value.is_boolean()) {
      loaded.emplace_back(key, value.get<bool>() ? "true" : "false");
    } else if (value.is_number()) {
      loaded.emplace_back(key, value.dump());
    } else {
      return reject("\"" + key + "\" must be a string, number or bool, not " +
                    std::string(value.type_name()));
    }
  }
  for (auto& [key, value] : loaded) set(key, value);
  return true;
}

bool AppSettings::applyOverride(std::string_view keyValue, std::string* err) {
  size_t eq = keyValue.find('=');
  std::string_view key = keyValue.substr(0, eq);
  if (eq == std::string_view::npos || !validKey(key)) {
    std::string why = "setting override \"" + std::string(keyValue) + "\" is not KEY=VALUE";
    if (err)
      *err = why;
    else
      Log::error("AppSettings: " + why);
    return false;
  }
  set(key, keyValue.substr(eq + 1));
  return true;
}

std::string AppSettings::get(std::string_view key, std::string_view def) const {
  auto it = values_.find(key);
  return it != values_.end() ? it->second : std::string(def);
}

double AppSettings::getNumber(std::string_view key, double def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  std::string_view text = trim(it->second);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    warnOnce(key, "a number");
    return def;
  }
  return value;
}

double AppSettings::getNumberIn(std::string_view key, double def, double min, double max) const {
  double value = getNumber(key, def);
  if (value >= min && value <= max) return value;
  auto text = [](double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    std::ostringstream s;
    s << v;
    return s.str();
  };
  warnOnce(key, "a number from " + text(min) + " to " + text(max));
  return def;
}

bool AppSettings::getBool(std::string_view key, bool def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  std::string_view text = trim(it->second);
  for (const char* yes : {"true", "1", "yes", "on"})
    if (equalsNoCase(text, yes)) return true;
  for (const char* no : {"false", "0", "no", "off"})
    if (equalsNoCase(text, no)) return false;
  warnOnce(key, "true or false");
  return def;
}

void AppSettings::set(std::string_view key, std::string_view value) {
  auto it = values_.find(key);
  if (it != values_.end())
    it->second.assign(value);
  else
    values_.emplace(std::string(key), std::string(value));
  if (auto w = warned_.find(key); w != warned_.end()) warned_.erase(w);
}

bool AppSettings::has(std::string_view key) const {
  return values_.find(key) != values_.end();
}

void AppSettings::warnOnce(std::string_view key, std::string_view expected) const {
  if (warned_.find(key) != warned_.end()) return;
  warned_.emplace(key);
  Log::warning("AppSettings: \"" + std::string(key) + "\" is \"" + get(key) + "\", not " +
               std::string(expected) + "; using the default");
}

}  // namespace tw
