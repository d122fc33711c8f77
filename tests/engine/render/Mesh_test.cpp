// Primitive meshes and meshes read from glTF files: shape, winding and the
// refusal of broken files.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/Mesh.h"
#include "engine/render/RenderTestData.h"

namespace tw::test {
namespace {

// Every triangle's front (cross(b − a, c − a)) faces the way its corners'
// normals do, every index is in range and the normals are unit length.
void expectWellFormed(const Mesh& m, const std::string& what) {
  // A failed ASSERT leaves only this helper, so the calling test goes on with its own checks.
  ASSERT_FALSE(m.indices.empty()) << what;
  ASSERT_EQ(m.indices.size() % 3, 0u) << what;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    // Checked before the corners are read, since an index out of range would read past the
    // vertices.
    for (int k = 0; k < 3; ++k) ASSERT_LT(m.indices[i + k], m.vertices.size()) << what;
    const MeshVertex& a = m.vertices[m.indices[i]];
    const MeshVertex& b = m.vertices[m.indices[i + 1]];
    const MeshVertex& c = m.vertices[m.indices[i + 2]];
    // Only the sign of the dot product matters, so nothing is normalised. The three normals are
    // added up because those of a curved surface differ from corner to corner. A triangle without
    // area gives 0 and fails too.
    Vec3 face = Vec3::cross(b.position - a.position, c.position - a.position);
    EXPECT_GT(Vec3::dot(face, a.normal + b.normal + c.normal), 0) << what << " triangle " << i / 3;
  }
  for (const MeshVertex& v : m.vertices) EXPECT_NEAR(v.normal.length(), 1, 1e-4) << what;
}

TEST(MeshTest, PrimitivesHaveTheirSizeAndOutwardFronts) {
  struct Case {
    // The expected corners are in the mesh's own space. Capsule and cylinder are 2 high and the
    // other closed shapes 1; plane is flat in y and quad in z.
    const char* name;
    Vec3 min, max;
  } cases[] = {
      {"box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {"capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
      {"cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
      {"cone", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {"plane", {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}},
      {"quad", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
  };
  for (const Case& c : cases) {
    auto m = Mesh::primitive(c.name);
    ASSERT_NE(m, nullptr) << c.name;
    expectWellFormed(*m, c.name);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(m->boundsMin[k], c.min[k], 1e-3) << c.name << " axis " << k;
      EXPECT_NEAR(m->boundsMax[k], c.max[k], 1e-3) << c.name << " axis " << k;
    }
    ASSERT_EQ(m->submeshes.size(), 1u);
    // The one submesh has to cover all the indices, or part of the shape would be left undrawn.
    EXPECT_EQ(m->submeshes[0].indexCount, m->indices.size());
    // Closed shapes: normals point away from the centre.
    if (std::string(c.name) != "plane" && std::string(c.name) != "quad") {
      // The shapes are centred on the origin, so a vertex's position is also its direction from
      // the centre. The small negative bound leaves room for rounding.
      for (const MeshVertex& v : m->vertices)
        EXPECT_GE(Vec3::dot(v.normal, v.position), -1e-4) << c.name;
    }
  }
  // Compares pointers, not contents: two requests must give the same mesh object.
  EXPECT_EQ(Mesh::primitive("box"), Mesh::primitive("box"));  // made once
  EXPECT_EQ(Mesh::primitive("teapot"), nullptr);
  EXPECT_EQ(Mesh::primitive("plane")->vertices[0].normal, Vec3::up());
  EXPECT_EQ(Mesh::primitive("quad")->vertices[0].normal, Vec3::back());
}

// A reader that finds nothing, for files that carry their data inside; a mesh that did need
// another file would fail to load with it.
Mesh::FileReader noFiles() {
  return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

TEST(MeshTest, GltfTriangleIsMirroredIntoThisSpaceWithItsLook) {
  std::string err;
  auto m = Mesh::fromGltf("tri", "models/tri.gltf", triangleGltf(), noFiles(), err);
  ASSERT_NE(m, nullptr) << err;
  // Mirroring x alone would turn the triangle over: corners (0, 0), (1, 0), (0, 1) have a cross
  // product of +1 in z, and with x negated -1. This check therefore also shows that the winding
  // was reversed to match.
  expectWellFormed(*m, "tri");
  // x mirrored: the node's +2 becomes −2 and the triangle spans −3..−2.
  EXPECT_NEAR(m->boundsMin.x, -3, 1e-5);
  EXPECT_NEAR(m->boundsMax.x, -2, 1e-5);
  EXPECT_NEAR(m->boundsMax.y, 1, 1e-5);
  // It faced +z there (towards a viewer at +z) and still does.
  EXPECT_NEAR(m->vertices[0].normal.z, 1, 1e-5);
  ASSERT_EQ(m->submeshes.size(), 1u);
  ASSERT_EQ(m->materials.size(), 1u);
  EXPECT_EQ(m->materials[0]->color, (Color{1, 0, 0, 1}));
  // An index into the mesh's own materials, here the only one.
  EXPECT_EQ(m->submeshes[0].material, 0);
}

TEST(MeshTest, BrokenGltfFilesFailWithAReason) {
  struct Case {
    std::string text, why;
  } cases[] = {
      {"not json at all", "tri"},
      {triangleGltf(7), "index points past"},
      {triangleGltf(0, "", 9), "runs past"},
      {triangleGltf(0, "../../secret.bin"), "secret.bin"},
      {triangleGltf(0, "missing.bin"), "missing.bin"},
      {R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"children": [0]}]})",
       "node 0 is its own ancestor"},
  };
  // Names that climb out of the content never reach the source.
  Mesh::FileReader read = [](const std::string& p) -> std::optional<std::string> {
    EXPECT_EQ(p.find(".."), std::string::npos) << p;
    return std::nullopt;
  };
  for (const Case& c : cases) {
    std::string err;
    auto m = Mesh::fromGltf("tri", "models/tri.gltf", c.text, read, err);
    EXPECT_EQ(m, nullptr) << c.why;
    EXPECT_NE(err.find("Mesh tri"), std::string::npos) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
  }
}

// Files made to exhaust the reader: nesting that would overflow the glTF
// parser's stack, and node graphs whose walk never ends. Each is refused
// with its reason, quickly, before any mesh is built.
std::string nodesGltf(const std::string& nodes,
                      const std::string& scene = R"("scenes": [{"nodes": [0]}],)") {
  return R"({"asset": {"version": "2.0"}, )" + scene + R"( "nodes": )" + nodes + "}";
}

TEST(MeshTest, HostileGltfFilesAreRefusedBeforeTheyCostAnything) {
  std::string doubling = "[";
  for (int k = 0; k < 60; ++k)
    doubling += "{\"children\": [" + std::to_string(k + 1) + ", " + std::to_string(k + 1) + "]}, ";
  doubling += "{}]";
  std::string manyNodes = "[";
  for (size_t k = 0; k <= Mesh::kMaxNodes; ++k) manyNodes += k ? ", {}" : "{}";
  manyNodes += "]";
  const std::string deep = R"({"asset":{"version":"2.0"},"extras":)" + std::string(20000, '[');
  struct Case {
    const char* what;
    std::string bytes, why;
  } cases[] = {
      {"20,000 open brackets", deep, "nested deeper than 320"},
      {"20,000 brackets, closed", deep + std::string(20000, ']') + "}", "nested deeper than 320"},
      {"a .glb whose JSON nests 20,000 deep", glbOf(deep), "nested deeper than 320"},
      {"a .glb cut inside its header", glbOf("{}").substr(0, 16), "shorter than its header"},
      {"a .glb whose JSON chunk runs past its end", glbOf(triangleGltf()).substr(0, 100),
       "runs past its end"},
      {"sixty nodes that each list the next twice", nodesGltf(doubling), "not a tree"},
      {"a child shared by two parents",
       nodesGltf(R"([{"children": [1, 2]}, {"children": [2]}, {}])"),
       "node 2 is a child of node 0 and again of node 1"},
      {"a cycle below the root",
       nodesGltf(R"([{"children": [1]}, {"children": [2]}, {"children": [1]}])"), "not a tree"},
      {"a cycle without a scene", nodesGltf(R"([{"children": [1]}, {"children": [0]}])", ""),
       "its own ancestor"},
      {"a scene root listed twice", nodesGltf("[{}]", R"("scenes": [{"nodes": [0, 0]}],)"),
       "lists node 0 twice"},
      {"a scene root that is a child",
       nodesGltf(R"([{"children": [1]}, {}])", R"("scenes": [{"nodes": [0, 1]}],)"),
       "node 1, a child of node 0"},
      {"a child that does not exist", nodesGltf(R"([{"children": [5]}])"), "missing child 5"},
      {"more nodes than the bound", nodesGltf(manyNodes), "more than 65536"},
  };
  for (const Case& c : cases) {
    std::string err;
    auto m = Mesh::fromGltf("bomb", "models/bomb.gltf", c.bytes, noFiles(), err);
    EXPECT_EQ(m, nullptr) << c.what;
    EXPECT_NE(err.find("Mesh bomb"), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.what << ": " << err;
  }
  // The binary form of a good file still reads.
  std::string err;
  auto glb = Mesh::fromGltf("tri", "models/tri.glb", glbOf(triangleGltf()), noFiles(), err);
  ASSERT_NE(glb, nullptr) << err;
  EXPECT_EQ(glb->indices.size(), 3u);
}

TEST(MeshTest, GltfBuffersComeFromTheContentSource) {
  // Nine floats take 36 bytes and three 16-bit indices 6 more, 42 in all; the last two bytes stay
  // zero as padding.
  std::string buf(44, '\0');
  float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  uint16_t idx[3] = {0, 1, 2};
  std::memcpy(buf.data(), pos, 36);
  std::memcpy(buf.data() + 36, idx, 6);
  std::vector<std::string> asked;
  // Notes each path asked for and answers just one, so the mesh can load only if the name was put
  // together correctly.
  Mesh::FileReader read = [&](const std::string& p) -> std::optional<std::string> {
    asked.push_back(p);
    if (p == "models/tri.bin") return buf;
    return std::nullopt;
  };
  std::string err;
  // The file names its buffer "tri.bin", which is relative to the folder of models/tri.gltf and so
  // must be asked for as models/tri.bin.
  auto m = Mesh::fromGltf("tri", "models/tri.gltf", triangleGltf(0, "tri.bin"), read, err);
  ASSERT_NE(m, nullptr) << err;
  EXPECT_EQ(m->indices.size(), 3u);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "models/tri.bin");
}

}  // namespace
}  // namespace tw::test
