#pragma once
// Where scenes, templates and assets come from: a folder now, content
// bundles later.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class ContentSource {
 public:
  virtual ~ContentSource() = default;
  // Names this source in log lines (a folder or a bundle file).
  virtual std::string label() const = 0;
  virtual std::vector<std::string> sceneNames() const = 0;
  virtual bool hasScene(std::string_view name) const = 0;
  // The scene's text and the file name to report errors against.
  virtual std::optional<std::string> readScene(std::string_view name) const = 0;
  virtual std::string sceneFile(std::string_view name) const = 0;
  virtual std::optional<std::string> readTemplate(std::string_view name) const = 0;
  virtual std::string templateFile(std::string_view name) const = 0;
  // Raw bytes of an asset file by path relative to the source.
  virtual std::optional<std::string> readFile(std::string_view path) const = 0;
};

// Largest file a content folder's reader takes (a bundle's largest download
// by default): a FIFO, a device or a bigger file under a listed name reads
// as missing.
inline constexpr uint64_t kMaxContentFileBytes = 256ull << 20;

// A content folder: scenes/NAME.json, templates/NAME.json, assets.json and
// the files it names; build.json lists the build's scenes in order.
class FolderSource : public ContentSource {
 public:
  explicit FolderSource(std::filesystem::path root);
  std::string label() const override { return root_.string(); }
  std::vector<std::string> sceneNames() const override;
  bool hasScene(std::string_view name) const override;
  std::optional<std::string> readScene(std::string_view name) const override;
  std::string sceneFile(std::string_view name) const override;
  std::optional<std::string> readTemplate(std::string_view name) const override;
  std::string templateFile(std::string_view name) const override;
  std::optional<std::string> readFile(std::string_view path) const override;
  // The build list of build.json, or empty.
  std::vector<std::string> buildList() const;
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Names of scenes, templates and asset paths may not climb out of a source.
bool isSafeContentName(std::string_view name);

}  // namespace tw
