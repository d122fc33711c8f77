// Meshes from glTF 2.0 files (tinygltf parses; this file checks every index
// and range before reading, so a broken file fails with a reason, never reads
// outside its buffers).
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <tiny_gltf.h>

#include "engine/math/Matrix.h"
#include "engine/render/Mesh.h"
#include "engine/scene/ContentJson.h"
#include "engine/scene/ContentSource.h"

namespace tw {
namespace {

struct Reader {
  const tinygltf::Model& model;
  Mesh& mesh;
  std::string& err;
  std::unordered_map<int, std::shared_ptr<Texture>> textures;  // by glTF image
  std::unordered_map<int, int> materials;                      // glTF → mesh material

  // Zero stands for a type that is not read; view() turns it into an error.
  size_t componentSize(int type) const {
    switch (type) {
      case TINYGLTF_COMPONENT_TYPE_BYTE:
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
      case TINYGLTF_COMPONENT_TYPE_SHORT:
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
      case TINYGLTF_COMPONENT_TYPE_INT:
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
      case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
      default:
        return 0;
    }
  }

  // The bytes of an accessor's elements, checked against its buffer.
  struct View {
    // Points into the model's own buffer, so a view is good only while the model lives unchanged.
    const unsigned char* data = nullptr;
    // Bytes from the start of one element to the next; larger than the element when attributes are
    // interleaved.
    size_t stride = 0;
    size_t count = 0;
    int componentType = 0;
    int components = 0;
    bool normalized = false;
  };
  // Follows accessor, buffer view and buffer in turn, testing each index before it is used.
  // component() and index() do no range checks of their own, so their callers rely on a view that
  // passed here.
  bool view(int accessor, View& out, const char* what) {
    const std::string where = std::string(what) + " accessor " + std::to_string(accessor);
    // The comma sets err first and then returns false; the same form is used for the failures
    // below.
    if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size())
      return err = where + " does not exist", false;
    const tinygltf::Accessor& a = model.accessors[accessor];
    if (a.sparse.isSparse) return err = where + " is sparse, which is not read", false;
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= model.bufferViews.size())
      return err = where + " has no buffer view", false;
    const tinygltf::BufferView& bv = model.bufferViews[a.bufferView];
    if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= model.buffers.size())
      return err = where + " names a missing buffer", false;
    const auto& buf = model.buffers[bv.buffer].data;
    int comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    size_t cs = componentSize(a.componentType);
    if (comps <= 0 || cs == 0) return err = where + " has an unknown element type", false;
    size_t elem = cs * static_cast<size_t>(comps);
    // A stride of 0 means the elements are packed: three floats then advance by 12 bytes.
    size_t stride = bv.byteStride ? bv.byteStride : elem;
    if (stride < elem) return err = where + " has a stride shorter than its element", false;
    // The offset is tested first so that the subtraction cannot wrap below zero.
    if (bv.byteOffset > buf.size() || bv.byteLength > buf.size() - bv.byteOffset)
      return err = where + ": buffer view runs past its buffer", false;
    // Three times the vertex limit leaves room for index accessors, which hold three entries per
    // triangle.
    if (a.count > Mesh::kMaxVertices * 3) return err = where + " is too large", false;
    if (a.count > 0) {
      // The last element needs its own bytes but no full stride after it. Three 12-byte positions
      // at stride 32 need 32 * 2 + 12 = 76 bytes, not 96. An empty accessor skips this, since
      // count - 1 would wrap.
      size_t need = a.byteOffset + stride * (a.count - 1) + elem;
      if (a.byteOffset > bv.byteLength || need > bv.byteLength)
        return err = where + " runs past its buffer view", false;
    }
    out = {buf.data() + bv.byteOffset + a.byteOffset,
           stride,
           a.count,
           a.componentType,
           comps,
           a.normalized};
    return true;
  }

  // Gives one component as a float; i must be below count and c below components. Normalized
  // integers are scaled to 0..1, so a byte of 51 gives 0.2. Types without a case read as 0.
  static float component(const View& v, size_t i, int c) {
    const unsigned char* p = v.data + v.stride * i;
    switch (v.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        // Copied rather than cast, because file offsets need not be aligned for a float.
        std::memcpy(&f, p + 4 * c, 4);
        // One NaN or infinity would spread through the transform and the summed normals, so it
        // becomes 0.
        return std::isfinite(f) ? f : 0.0f;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
        float f = p[c];
        return v.normalized ? f / 255.0f : f;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t s;
        std::memcpy(&s, p + 2 * c, 2);
        return v.normalized ? s / 65535.0f : s;
      }
      default:
        return 0;
    }
  }

  // The default case reads four bytes, so the caller must first have refused types other than the
  // three unsigned ones, as primitive() does.
  static uint32_t index(const View& v, size_t i) {
    const unsigned char* p = v.data + v.stride * i;
    switch (v.componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return p[0];
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t s;
        std::memcpy(&s, p, 2);
        return s;
      }
      default: {
        uint32_t u;
        std::memcpy(&u, p, 4);
        return u;
      }
    }
  }

  // An empty result means no texture and is not an error. The cache is keyed by image, so glTF
  // textures that share an image share one Texture.
  std::shared_ptr<Texture> texture(int gltfTexture) {
    if (gltfTexture < 0 || static_cast<size_t>(gltfTexture) >= model.textures.size()) return {};
    int img = model.textures[gltfTexture].source;
    if (img < 0 || static_cast<size_t>(img) >= model.images.size()) return {};
    if (auto it = textures.find(img); it != textures.end()) return it->second;
    const tinygltf::Image& im = model.images[img];
    std::shared_ptr<Texture> t;
    // This is the layout loadImage() writes: four 8-bit channels. An image that it could not
    // decode fails the test and leaves the material untextured. The cast comes first so that the
    // product is computed in size_t.
    if (im.width > 0 && im.height > 0 && im.component == 4 && im.bits == 8 &&
        im.image.size() == static_cast<size_t>(im.width) * im.height * 4)
      t = std::make_shared<Texture>(mesh.name() + "#image" + std::to_string(img), im.width,
                                    im.height, im.image);
    // An empty result is stored too, so a bad image is examined once.
    textures[img] = t;
    return t;
  }

  // Returns a position in mesh.materials, or -1 for no valid material. Materials are added on
  // first use, so their order follows the walk over the nodes, not the file, and unused ones are
  // left out.
  int material(int m) {
    if (m < 0 || static_cast<size_t>(m) >= model.materials.size()) return -1;
    if (auto it = materials.find(m); it != materials.end()) return it->second;
    const tinygltf::Material& g = model.materials[m];
    auto mat = std::make_shared<Material>(mesh.name() + "#" +
                                          (g.name.empty() ? std::to_string(m) : g.name));
    const auto& f = g.pbrMetallicRoughness.baseColorFactor;
    if (f.size() == 4)
      mat->color = {static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
                    static_cast<float>(f[3])};
    if (g.emissiveFactor.size() == 3)
      mat->emission = {static_cast<float>(g.emissiveFactor[0]),
                       static_cast<float>(g.emissiveFactor[1]),
                       static_cast<float>(g.emissiveFactor[2]), 1};
    mat->texture = texture(g.pbrMetallicRoughness.baseColorTexture.index);
    // Other alpha modes, masks included, keep the material's default blend.
    if (g.alphaMode == "BLEND") mat->blend = Material::Blend::Alpha;
    mat->doubleSided = g.doubleSided;
    mesh.materials.push_back(mat);
    return materials[m] = static_cast<int>(mesh.materials.size() - 1);
  }

  // A node gives either a whole matrix or separate parts; the matrix wins if present. Both sides
  // store it column by column, so the sixteen values are copied in order.
  static Mat4 local(const tinygltf::Node& n) {
    Mat4 r;
    if (n.matrix.size() == 16) {
      for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(n.matrix[i]);
      return r;
    }
    Vec3 t{}, s{1, 1, 1};
    Quat q{};
    if (n.translation.size() == 3)
      t = {static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]),
           static_cast<float>(n.translation[2])};
    if (n.scale.size() == 3)
      s = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]),
           static_cast<float>(n.scale[2])};
    // A file may hold a quaternion that is not quite unit length, which would bring scale into the
    // rotation.
    if (n.rotation.size() == 4)
      q = Quat{static_cast<float>(n.rotation[0]), static_cast<float>(n.rotation[1]),
               static_cast<float>(n.rotation[2]), static_cast<float>(n.rotation[3])}
              .normalized();
    // glTF composes rotations as right-handed quaternions; the formula for
    // rotating a vector is the same, so Mat4::trs applies as it is.
    return Mat4::trs(t, q, s);
  }

  // Adds one primitive, placed by m, the node's transform to the root. A mesh used by two nodes
  // comes through here twice and its vertices are stored twice.
  bool primitive(const tinygltf::Primitive& p, const Mat4& m) {
    // A mode of -1 means that none was given, which glTF defines as triangles. Strips and fans are
    // passed over as well, without an error.
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) return true;  // lines, points
    auto pos = p.attributes.find("POSITION");
    if (pos == p.attributes.end()) return err = "a primitive has no POSITION", false;
    View vp;
    if (!view(pos->second, vp, "POSITION")) return false;
    if (vp.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || vp.components != 3)
      return err = "POSITION is not three floats", false;
    View vn, vt;
    bool hasN = false, hasT = false;
    if (auto it = p.attributes.find("NORMAL"); it != p.attributes.end()) {
      if (!view(it->second, vn, "NORMAL")) return false;
      // Normals that do not fit the positions count as absent and are computed from the faces
      // below.
      hasN = vn.count == vp.count && vn.components == 3 &&
             vn.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
    }
    if (auto it = p.attributes.find("TEXCOORD_0"); it != p.attributes.end()) {
      if (!view(it->second, vt, "TEXCOORD_0")) return false;
      hasT = vt.count == vp.count && vt.components == 2;
    }
    // Tested before anything is appended, so the mesh never grows past the limit.
    if (mesh.vertices.size() + vp.count > Mesh::kMaxVertices)
      return err = "more than " + std::to_string(Mesh::kMaxVertices) + " vertices", false;

    // Into the runtime's space: the node's transform, then x mirrored.
    Mat4 mirror;
    // glTF is right-handed; negating x changes the handedness, so (1, 2, 3) becomes (-1, 2, 3).
    mirror.m[0] = -1;
    Mat4 full = mirror * m;
    Mat4 inv = full.affineInverse();
    // With a node scale of 2 along x, full is diag(-2, 1, 1) and its inverse diag(-0.5, 1, 1). The
    // normal (0.71, 0.71, 0) becomes (-0.35, 0.71, 0), then (-0.45, 0.89, 0) at unit length.
    auto normalOf = [&](Vec3 n) {
      // The inverse transpose keeps normals square to surfaces under scale.
      Vec3 r{inv.m[0] * n.x + inv.m[1] * n.y + inv.m[2] * n.z,
             inv.m[4] * n.x + inv.m[5] * n.y + inv.m[6] * n.z,
             inv.m[8] * n.x + inv.m[9] * n.y + inv.m[10] * n.z};
      return r.normalized();
    };
    // Indices in the file count from 0 within each primitive. With 100 vertices already in the
    // mesh, triangle 0, 1, 2 is stored as 100, 101, 102.
    const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
    for (size_t i = 0; i < vp.count; ++i) {
      MeshVertex v;
      v.position =
          full.transformPoint({component(vp, i, 0), component(vp, i, 1), component(vp, i, 2)});
      if (hasN)
        v.normal = normalOf({component(vn, i, 0), component(vn, i, 1), component(vn, i, 2)});
      if (hasT) v.uv = {component(vt, i, 0), component(vt, i, 1)};
      mesh.vertices.push_back(v);
    }
    // Marks where this primitive's indices begin; the winding, normal and submesh steps below
    // start from it.
    const uint32_t first = static_cast<uint32_t>(mesh.indices.size());
    if (p.indices >= 0) {
      View vi;
      if (!view(p.indices, vi, "index")) return false;
      if (vi.components != 1 || (vi.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                 vi.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                 vi.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        return err = "indices are not whole numbers", false;
      // Leftover indices that make no full triangle are dropped: 8 indices give two triangles.
      for (size_t i = 0; i + 2 < vi.count; i += 3) {
        uint32_t t[3] = {index(vi, i), index(vi, i + 1), index(vi, i + 2)};
        // Compared before base is added, so an index cannot reach into another primitive's
        // vertices.
        for (uint32_t x : t)
          if (x >= vp.count) return err = "an index points past the vertices", false;
        mesh.indices.insert(mesh.indices.end(), {base + t[0], base + t[1], base + t[2]});
      }
    } else {
      // Without indices, each three vertices in a row form a triangle.
      for (uint32_t i = 0; i + 2 < vp.count; i += 3)
        mesh.indices.insert(mesh.indices.end(), {base + i, base + i + 1, base + i + 2});
    }
    // Counter-clockwise fronts there are clockwise here unless the node's
    // transform already mirrors.
    float det = m.m[0] * (m.m[5] * m.m[10] - m.m[9] * m.m[6]) -
                m.m[4] * (m.m[1] * m.m[10] - m.m[9] * m.m[2]) +
                m.m[8] * (m.m[1] * m.m[6] - m.m[5] * m.m[2]);
    // An unmirrored node has det = 1, and 0, 1, 2 becomes 0, 2, 1; a scale of (-1, 1, 1) gives det
    // = -1 and keeps the order. This has to come before the normals are computed, because their
    // cross product takes its direction from the winding.
    for (size_t i = first; det > 0 && i + 2 < mesh.indices.size(); i += 3)
      std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
    if (!hasN) {
      // Flat-ish normals from the faces around each vertex.
      for (size_t i = first; i + 2 < mesh.indices.size(); i += 3) {
        MeshVertex* v[3] = {&mesh.vertices[mesh.indices[i]], &mesh.vertices[mesh.indices[i + 1]],
                            &mesh.vertices[mesh.indices[i + 2]]};
        // The cross product is left at its length, twice the face's area, so large faces weigh
        // more in a shared vertex's normal.
        Vec3 n = Vec3::cross(v[1]->position - v[0]->position, v[2]->position - v[0]->position);
        for (MeshVertex* x : v) x->normal += n;
      }
      for (size_t i = base; i < mesh.vertices.size(); ++i)
        mesh.vertices[i].normal = mesh.vertices[i].normal.normalized();
    }
    uint32_t count = static_cast<uint32_t>(mesh.indices.size()) - first;
    // A primitive without triangles adds no submesh, and its material is not created on its
    // account.
    if (count > 0) mesh.submeshes.push_back({first, count, material(p.material)});
    return true;
  }

  bool node(int index, const Mat4& parent, int depth) {
    if (index < 0 || static_cast<size_t>(index) >= model.nodes.size())
      return err = "node " + std::to_string(index) + " does not exist", false;
    if (depth > 64) return err = "nodes nest deeper than 64", false;
    const tinygltf::Node& n = model.nodes[index];
    Mat4 m = parent * local(n);
    if (n.mesh >= 0) {
      if (static_cast<size_t>(n.mesh) >= model.meshes.size())
        return err = "node " + std::to_string(index) + " names a missing mesh", false;
      for (const auto& p : model.meshes[n.mesh].primitives)
        if (!primitive(p, m)) return false;
    }
    for (int c : n.children)
      if (!node(c, m, depth + 1)) return false;
    return true;
  }
};

// The node graph must be a forest that the walk visits once per node: a
// node with two parents (or listed twice by one), a cycle, or a scene root
// that is another node's child would make the walk repeat work without end
// (sixty nodes that each list the next twice expand to 2^60). Empty when it
// is one.
std::string forestProblem(const tinygltf::Model& model, const std::vector<int>* sceneRoots) {
  const size_t n = model.nodes.size();
  if (n > Mesh::kMaxNodes)
    return std::to_string(n) + " nodes, more than " + std::to_string(Mesh::kMaxNodes);
  std::vector<int> parent(n, -1);
  for (size_t i = 0; i < n; ++i) {
    for (int c : model.nodes[i].children) {
      if (c < 0 || static_cast<size_t>(c) >= n)
        return "node " + std::to_string(i) + " names a missing child " + std::to_string(c);
      if (parent[c] >= 0)
        return "the nodes are not a tree: node " + std::to_string(c) + " is a child of node " +
               std::to_string(parent[c]) + " and again of node " + std::to_string(i);
      parent[c] = static_cast<int>(i);
    }
  }
  // With one parent each, a cycle is a chain of parents that comes back.
  std::vector<uint8_t> state(n, 0);  // 0 not seen, 1 on the chain being followed, 2 cleared
  for (size_t i = 0; i < n; ++i) {
    int k = static_cast<int>(i);
    while (k >= 0 && state[k] == 0) {
      state[k] = 1;
      k = parent[k];
    }
    if (k >= 0 && state[k] == 1)
      return "the nodes are not a tree: node " + std::to_string(k) + " is its own ancestor";
    for (k = static_cast<int>(i); k >= 0 && state[k] == 1; k = parent[k]) state[k] = 2;
  }
  if (sceneRoots) {
    std::vector<bool> listed(n, false);
    for (int r : *sceneRoots) {
      if (r < 0 || static_cast<size_t>(r) >= n)
        return "the scene names a missing node " + std::to_string(r);
      if (listed[r]) return "the scene lists node " + std::to_string(r) + " twice";
      if (parent[r] >= 0)
        return "the scene lists node " + std::to_string(r) + ", a child of node " +
               std::to_string(parent[r]);
      listed[r] = true;
    }
  }
  return {};
}

struct SourceFiles {
  // Borrowed from fromGltf()'s caller; the loader hands it back to the callbacks as their user
  // pointer.
  const Mesh::FileReader* read;
};

// Existence is found by reading the file, after the name has passed the check.
bool fileExists(const std::string& path, void* user) {
  auto* f = static_cast<SourceFiles*>(user);
  return isSafeContentName(path) && (*f->read)(path).has_value();
}

// Names stay as written: no home directory or environment variable is filled in.
std::string expandPath(const std::string& path, void*) {
  return path;
}

// Checks the name again, so it does not depend on fileExists() having been called first. Messages
// are appended, since err may already hold earlier ones.
bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                   void* user) {
  auto* f = static_cast<SourceFiles*>(user);
  if (!isSafeContentName(path)) {
    if (err) *err += "refused file name " + path + "\n";
    return false;
  }
  auto bytes = (*f->read)(path);
  if (!bytes) {
    if (err) *err += "cannot read " + path + "\n";
    return false;
  }
  out->assign(bytes->begin(), bytes->end());
  return true;
}

bool writeWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&,
                    void*) {
  if (err) *err += "writing is not allowed\n";
  return false;
}

// Replaces the loader's own decoder with Texture::decode. It returns true even when decoding
// fails; the message then goes to gerr, which fromGltf() reads only if the load as a whole fails.
bool loadImage(tinygltf::Image* image, const int, std::string* err, std::string*, int, int,
               const unsigned char* bytes, int size, void*) {
  std::string why;
  auto t = Texture::decode(
      image->name, {reinterpret_cast<const char*>(bytes), static_cast<size_t>(size < 0 ? 0 : size)},
      why);
  if (!t) {
    // A missing look is not worth failing the mesh over.
    if (err) *err += why + "\n";
    return true;
  }
  image->width = t->width();
  image->height = t->height();
  // These values must agree with the test in Reader::texture(), or the image is ignored.
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = t->pixels();
  return true;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::fromGltf(std::string_view name, const std::string& path,
                                     std::string_view bytes, const FileReader& readFile,
                                     std::string& err) {
  const std::string label = "Mesh " + std::string(name) + " (" + path + ")";
  // The glTF parser recurses into what the file nests: bounded before it runs.
  if (std::string why = modelFileProblem(bytes); !why.empty()) {
    err = label + ": " + why;
    return nullptr;
  }
  SourceFiles files{&readFile};
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({&fileExists, &expandPath, &readWholeFile, &writeWholeFile, &files});
  loader.SetImageLoader(&loadImage, nullptr);
  tinygltf::Model model;
  std::string gerr, gwarn;
  std::string dir;
  if (auto slash = path.rfind('/'); slash != std::string::npos) dir = path.substr(0, slash);
  bool ok;
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "glTF")
    ok = loader.LoadBinaryFromMemory(&model, &gerr, &gwarn,
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()), dir);
  else
    ok = loader.LoadASCIIFromString(&model, &gerr, &gwarn, bytes.data(),
                                    static_cast<unsigned int>(bytes.size()), dir);
  if (!ok) {
    while (!gerr.empty() && gerr.back() == '\n') gerr.pop_back();
    err = label + ": " + (gerr.empty() ? "not a glTF file" : gerr);
    return nullptr;
  }
  const std::vector<int>* sceneRoots = nullptr;
  if (!model.scenes.empty()) {
    size_t s =
        model.defaultScene >= 0 && static_cast<size_t>(model.defaultScene) < model.scenes.size()
            ? static_cast<size_t>(model.defaultScene)
            : 0;
    sceneRoots = &model.scenes[s].nodes;
  }
  if (std::string why = forestProblem(model, sceneRoots); !why.empty()) {
    err = label + ": " + why;
    return nullptr;
  }
  auto mesh = std::make_shared<Mesh>(std::string(name));
  Reader r{model, *mesh, err, {}, {}};
  Mat4 root;
  bool read = true;
  if (sceneRoots) {
    for (int n : *sceneRoots)
      if (!(read = r.node(n, root, 0))) break;
  } else {
    // No scene: every node that is no other's child.
    std::vector<bool> child(model.nodes.size());
    for (const auto& n : model.nodes)
      for (int c : n.children)
        if (c >= 0 && static_cast<size_t>(c) < child.size()) child[c] = true;
    for (size_t i = 0; read && i < model.nodes.size(); ++i)
      if (!child[i]) read = r.node(static_cast<int>(i), root, 0);
  }
  if (!read) {
    err = label + ": " + err;
    return nullptr;
  }
  if (mesh->indices.empty()) {
    err = label + ": no triangles";
    return nullptr;
  }
  mesh->computeBounds();
  return mesh;
}

}  // namespace tw
