#pragma once
// A loaded content bundle as a content source: its scenes open by name, its
// templates and assets load through the engine like a folder's. Holds the
// validated bytes in memory, so it never reads the file again.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/BundleFormat.h"
#include "engine/scene/ContentSource.h"

namespace tw {

class BundleSource : public ContentSource {
 public:
  BundleSource(std::filesystem::path file, BundleImage image);

  std::string label() const override { return file_.string(); }
  std::vector<std::string> sceneNames() const override { return sceneNames_; }
  bool hasScene(std::string_view name) const override;
  std::optional<std::string> readScene(std::string_view name) const override;
  std::string sceneFile(std::string_view name) const override;
  std::optional<std::string> readTemplate(std::string_view name) const override;
  std::string templateFile(std::string_view name) const override;
  std::optional<std::string> readFile(std::string_view path) const override;

  const std::filesystem::path& file() const { return file_; }
  // "scenes/NAME.json" for every scene, in name order.
  const std::vector<std::string>& scenePaths() const { return scenePaths_; }
  const BundleImage& image() const { return image_; }

 private:
  std::optional<std::string> entry(const std::string& name) const;

  std::filesystem::path file_;
  BundleImage image_;
  std::vector<std::string> scenePaths_;
  std::vector<std::string> sceneNames_;
};

}  // namespace tw
