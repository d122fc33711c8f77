// The model reader on arbitrary bytes, as a bundle's .gltf or .glb arrives:
// inputs that start with "glTF" take the binary path, the rest the JSON one.
// Each must give a mesh whose indices all point at its vertices, or a
// reason; never a crash, a read outside the input, a stack overflow or a
// walk without end.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/ImageBudget.h"
#include "engine/core/Log.h"
#include "engine/render/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (tw::Log::setStderr(false), true);
  (void)quiet;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A model's images decode inside a small budget, so the fuzzer's memory
  // bound is never what stops an input.
  tw::ImageBudget::Scope budget(4 << 20, 16 << 20);
  // Buffers and images named by a path: one small file is there, so a
  // mutated name reaches both outcomes.
  tw::Mesh::FileReader read = [](const std::string& path) -> std::optional<std::string> {
    if (path == "models/buffer.bin") return std::string(64, '\1');
    return std::nullopt;
  };
  std::string err;
  auto mesh = tw::Mesh::fromGltf("fuzz", "models/fuzz.gltf", bytes, read, err);
  if (mesh) {
    for (uint32_t i : mesh->indices)
      if (i >= mesh->vertices.size()) __builtin_trap();
    for (const auto& s : mesh->submeshes)
      if (uint64_t(s.firstIndex) + s.indexCount > mesh->indices.size()) __builtin_trap();
  } else if (err.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
