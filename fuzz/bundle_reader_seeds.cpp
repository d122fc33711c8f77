// fuzz_bundle_reader_seeds DIR: writes valid bundles of a few shapes into DIR, the
// starting corpus of the bundle reader's fuzz target.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/content/BundleFormat.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_bundle_reader_seeds DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  std::string err;
  // Prints the reason itself and returns false, so the callers only have to combine the results.
  auto write = [&](const char* name, const tw::BundleWriter& w) {
    if (!w.writeFile(dir / name, &err)) {
      std::fprintf(stderr, "fuzz_bundle_reader_seeds: %s\n", err.c_str());
      return false;
    }
    return true;
  };
  // Gets no add call, which gives the corpus a bundle without entries.
  tw::BundleWriter empty;
  tw::BundleWriter game;
  game.add("scenes/QEN_Level.json",
           R"({"objects": [{"name": "A", "children": [{"template": "QEN_T"}]}]})");
  game.add("scenes/QEN_Menu.json", R"({"objects": []})");
  game.add("templates/QEN_T.json", R"({"object": {"name": "T"}})");
  game.add("assets.json",
           R"({"AudioClip": {"tick": "sounds/tick.wav"}, "Sprite": {"logo": null}})");
  // The explicit length 12 keeps the four NUL bytes; built from the bare literal, the string would
  // end after "RIFF".
  game.add("sounds/tick.wav", std::string("RIFF\0\0\0\0WAVE", 12));
  tw::BundleWriter many;
  // Item i holds i bytes, so item0 is an empty entry and item39 the longest. Names arrive in
  // numeric order, not byte order: item10 sorts before item2.
  for (int i = 0; i < 40; ++i)
    many.add("data/item" + std::to_string(i), std::string(static_cast<size_t>(i), 'x'));
  // The && chain stops at the first bundle that fails, leaving the later ones unwritten.
  bool ok =
      write("empty.bundle", empty) && write("game.bundle", game) && write("many.bundle", many);
  return ok ? 0 : 1;
}
