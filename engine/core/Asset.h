#pragma once
// Shared, immutable data loaded from a content source: sprites, sound clips,
// animation controllers. Components hold them through AssetRef.
#include <memory>
#include <string>

namespace tw {

class Asset {
 public:
  explicit Asset(std::string name) : name_(std::move(name)) {}
  virtual ~Asset() = default;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// A sprite: an image by name. Its pixels are read by the drawing layer.
class Sprite : public Asset {
 public:
  static constexpr const char* kAssetKind = "Sprite";
  using Asset::Asset;
};

template <class A>
struct AssetRef {
  std::shared_ptr<A> ptr;

  AssetRef() = default;
  AssetRef(std::shared_ptr<A> p) : ptr(std::move(p)) {}
  A* get() const { return ptr.get(); }
  A* operator->() const { return ptr.get(); }
  explicit operator bool() const { return ptr != nullptr; }
  bool operator==(const AssetRef& o) const { return ptr == o.ptr; }
  const std::string& name() const {
    static const std::string empty;
    return ptr ? ptr->name() : empty;
  }
};

}  // namespace tw
