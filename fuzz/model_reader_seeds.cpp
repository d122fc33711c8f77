// fuzz_model_reader_seeds DIR: writes small glTF models (JSON and binary,
// with embedded and named buffers, nodes in a tree, a material with a
// texture) into DIR, the starting corpus of the model reader's fuzz target.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

std::string base64(const std::string& in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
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

// Three corners and their indices: 36 bytes of floats, 6 of shorts, padded.
std::string triangleBuffer() {
  std::string buf(44, '\0');
  float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  uint16_t idx[3] = {0, 1, 2};
  std::memcpy(buf.data(), pos, 36);
  std::memcpy(buf.data() + 36, idx, 6);
  return buf;
}

std::string gltf(const std::string& bufferUri, const std::string& extra = "") {
  std::string uri = bufferUri.empty() ? "" : R"(, "uri": ")" + bufferUri + "\"";
  return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
    "nodes": [{"children": [1], "rotation": [0, 0.7071, 0, 0.7071]},
              {"mesh": 0, "translation": [2, 0, 0], "scale": [1, 2, 1]}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
    "materials": [{"name": "paint", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
    "buffers": [{"byteLength": 44)" +
         uri + R"(}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                    {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                   "min": [0, 0, 0], "max": [1, 1, 0]},
                  {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}])" +
         extra + "}";
}

void put32(std::string& b, size_t at, size_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The binary form: a JSON chunk, then the buffer as its BIN chunk.
std::string glb(std::string json, std::string bin) {
  json.resize((json.size() + 3) / 4 * 4, ' ');
  bin.resize((bin.size() + 3) / 4 * 4, '\0');
  std::string b(12, '\0');
  b.replace(0, 4, "glTF");
  put32(b, 4, 2);
  put32(b, 8, 12 + 8 + json.size() + 8 + bin.size());
  std::string head(8, '\0');
  put32(head, 0, json.size());
  head.replace(4, 4, "JSON");
  std::string binHead(8, '\0');
  put32(binHead, 0, bin.size());
  binHead.replace(4, 4, std::string("BIN\0", 4));
  return b + head + json + binHead + bin;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_model_reader_seeds DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::string embedded = "data:application/octet-stream;base64," + base64(triangleBuffer());
  const std::pair<const char*, std::string> seeds[] = {
      {"embedded.gltf", gltf(embedded)},
      {"named.gltf", gltf("buffer.bin")},
      {"extras.gltf", gltf(embedded, R"(, "extras": {"a": [1, [2, {"b": null}]]})")},
      {"binary.glb", glb(gltf(""), triangleBuffer())},
      {"no-scene.gltf", R"({"asset": {"version": "2.0"}, "nodes": [{"children": [1]}, {}]})"},
  };
  for (const auto& [name, bytes] : seeds)
    std::ofstream(dir / (std::string("seed-") + name), std::ios::binary) << bytes;
  return 0;
}
