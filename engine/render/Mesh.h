#pragma once
// Triangle meshes: built-in primitives and meshes read from glTF files.
//
// Space is the runtime's (left-handed, Y up); a triangle's front is the side
// from which its corners run clockwise, and its outward normal is
// cross(b − a, c − a). glTF files (right-handed, counter-clockwise fronts) are
// mirrored on x when read, so a model that faces +z in its file faces +z here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/math/Vector.h"
#include "engine/render/Material.h"

namespace tw {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
};

// A range of indices drawn with one material.
struct SubMesh {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  // Into the mesh's own materials (the look the file gives it), or −1.
  int material = -1;
};

class Mesh : public Asset {
 public:
  static constexpr const char* kAssetKind = "Mesh";
  // Larger files are refused rather than read into huge allocations.
  static constexpr size_t kMaxVertices = 1 << 22;
  // Nodes a glTF file may hold; they must form a tree, so this also bounds
  // the nodes the file expands to.
  static constexpr size_t kMaxNodes = 1 << 16;

  using Asset::Asset;

  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<SubMesh> submeshes;
  // Materials the file names, used where a renderer sets none.
  std::vector<std::shared_ptr<Material>> materials;
  Vec3 boundsMin{};
  Vec3 boundsMax{};

  // Recomputes the bounds from the vertices.
  void computeBounds();

  // "box" (1 × 1 × 1), "sphere" (diameter 1), "capsule" (radius 0.5, height
  // 2), "cylinder" (radius 0.5, height 2), "cone" (base radius 0.5 at y −0.5,
  // tip at y 0.5), "plane" (1 × 1 on x and z, facing up) and "quad" (1 × 1 on
  // x and y, facing −z): all centred on the origin, made once and shared.
  // Null for any other name.
  static std::shared_ptr<const Mesh> primitive(std::string_view name);
  static const std::vector<std::string>& primitiveNames();

  // Reads a glTF file (JSON .gltf or binary .glb, told apart by the first
  // bytes). `readFile` fetches the buffers and images a .gltf names, by path
  // relative to the content source; `path` is the file's own path there.
  // Every triangle primitive of the file's scene goes into one mesh, with the
  // nodes' transforms applied, one submesh per primitive.
  using FileReader = std::function<std::optional<std::string>(const std::string& path)>;
  static std::shared_ptr<Mesh> fromGltf(std::string_view name, const std::string& path,
                                        std::string_view bytes, const FileReader& readFile,
                                        std::string& err);
};

}  // namespace tw
