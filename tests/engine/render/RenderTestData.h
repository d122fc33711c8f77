#pragma once
// Small files for the drawing and content tests: a glTF triangle, a .glb.
#include <cstdint>
#include <cstring>
#include <string>

namespace tw::test {

inline std::string base64(const std::string& in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 is unsigned and would wrap for inputs shorter than
  // two bytes.
  for (; i + 2 < in.size(); i += 3) {
    // The casts keep bytes of 0x80 and above from being sign-extended over their neighbours.
    uint32_t v = uint8_t(in[i]) << 16 | uint8_t(in[i + 1]) << 8 | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += k[(v >> s) & 63];
  }
  if (i + 1 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += k[(v >> 18) & 63], out += k[(v >> 12) & 63], out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16 | uint8_t(in[i + 1]) << 8;
    out += k[(v >> 18) & 63], out += k[(v >> 12) & 63], out += k[(v >> 6) & 63], out += "=";
  }
  return out;
}

// A binary glTF (.glb): its header and a JSON chunk, then `rest` (a BIN
// chunk, or nothing).
inline std::string glbOf(std::string json, const std::string& rest = "") {
  json.resize((json.size() + 3) / 4 * 4, ' ');  // chunks are 4-byte aligned
  auto u32 = [](std::string& b, size_t at, size_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  std::string b(20, '\0');
  b.replace(0, 4, "glTF");
  u32(b, 4, 2);
  u32(b, 8, 20 + json.size() + rest.size());
  u32(b, 12, json.size());
  b.replace(16, 4, "JSON");
  return b + json + rest;
}

// One triangle facing +z in glTF's right-handed space, moved by its node.
// Index 0 of `indices` can be broken by the caller.
inline std::string triangleGltf(uint16_t badIndex = 0, const std::string& uri = "",
                                int accessorCount = 3) {
  // 36 bytes of positions, 6 of indices and 2 left zero; 44 bytes are 14 triples and a tail of 2,
  // so 60 characters ending in one "=".
  std::string buf(44, '\0');
  float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  uint16_t idx[3] = {badIndex, 1, 2};
  std::memcpy(buf.data(), pos, 36);
  std::memcpy(buf.data() + 36, idx, 6);
  std::string u = uri.empty() ? "data:application/octet-stream;base64," + base64(buf) : uri;
  // accessorCount changes only the position count: 4 would need 48 bytes from a view of 36.
  return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
    "nodes": [{"mesh": 0, "translation": [2, 0, 0]}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
    "materials": [{"name": "paint", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
    "buffers": [{"byteLength": 44, "uri": ")" +
         u + R"("}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                    {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" +
         std::to_string(accessorCount) + R"(, "type": "VEC3",
                   "min": [0, 0, 0], "max": [1, 1, 0]},
                  {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}]})";
}

}  // namespace tw::test
