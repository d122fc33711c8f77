#pragma once
// Reading scene and template files, which come from outside (folders,
// downloaded bundles): bounds that keep a hostile file from exhausting the
// stack or the memory of the app that loads it.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tw {

// Deepest nesting of JSON arrays and objects a content file may have. A
// scene needs two levels per object level plus a few for fields.
inline constexpr int kMaxContentNesting = 320;
// Deepest object hierarchy a scene load may build, templates placed in it
// included; the engine walks trees recursively, so this stays well inside
// the stack.
inline constexpr int kMaxObjectDepth = 128;
// Templates that place templates, counted from the scene.
inline constexpr int kMaxTemplateNesting = 32;
// Objects and components one scene load may make, templates and their
// copies included, unless the setting "scene.maxObjects" says otherwise (a
// shipped level makes a few thousand). The setting's own bound keeps the
// memory a load can take to a few hundred megabytes.
inline constexpr double kDefaultMaxSceneObjects = 200000;
inline constexpr double kMaxSceneObjects = 2000000;

// True when arrays and objects nest deeper than `limit` anywhere in the
// text (brackets inside strings do not count). Linear, no recursion.
bool jsonNestsDeeperThan(std::string_view text, int limit);

// Deepest nesting a model file (glTF) may have before it is handed to the
// glTF parser, which recurses into "extras" and "extensions": the bound of
// scene files. Real models nest a dozen levels.
inline constexpr int kMaxModelNesting = kMaxContentNesting;

// Empty when a model file (a .gltf text, or a .glb whose first chunk is its
// JSON) may be parsed; else why not: "nested deeper than 320 levels", or a
// .glb whose header or JSON chunk is broken. Linear, no recursion, nothing
// allocated.
std::string modelFileProblem(std::string_view bytes);

// Parses a content file. On failure returns null and says why in `err`:
// "bad JSON at line 3, column 7: ...", "bad JSON: number overflow ...",
// "nested deeper than 320 levels".
nlohmann::json parseContentJson(std::string_view text, std::string& err);

}  // namespace tw
