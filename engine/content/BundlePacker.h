#pragma once
// Picks scenes from a content folder, with every template they place or
// refer to (transitively) and every asset they name, and lays them out as a
// bundle. Templates and assets whose names carry one of the prefixes come
// along too, since code may spawn or load them by name; a selection may also
// ask for all of them.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/BundleFormat.h"

namespace tw {

struct PackSelection {
  std::filesystem::path contentFolder;
  std::vector<std::string> scenes;    // by exact name
  std::vector<std::string> prefixes;  // every scene whose name starts with one
  // Every template or every asset of the folder, used or not: for content
  // that looks templates up by name in code, or assets that load other
  // assets by name (a controller's clips), which no reference shows.
  bool allTemplates = false;
  bool allAssets = false;
};

struct PackReport {
  std::vector<std::string> scenes;
  std::vector<std::string> templates;
  std::vector<std::string> assetFiles;
};

// Fills `out`; false and *err for a named scene that is missing, a file that
// is not valid JSON, a template or asset reference the folder cannot satisfy.
bool packBundle(const PackSelection& selection, BundleWriter& out, PackReport& report,
                std::string& err);

}  // namespace tw
