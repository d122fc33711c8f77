// twinform-pack --content DIR --out FILE [--scene NAME]... [--prefix P]...
//               [--all-templates] [--all-assets] [--allow-empty]
// twinform-pack --show FILE
// Builds a content bundle from a content folder, or lists one's entries.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "engine/content/BundleFormat.h"
#include "engine/content/BundlePacker.h"

namespace {
// Turns the command line into a PackSelection, lets packBundle fill a BundleWriter from it, and
// writes the file as the last step, so a failed selection or pack leaves the output path
// untouched. Errors go to stderr, and the exit status tells them apart: 2 for a bad command line,
// 1 for work that failed, 0 for success.
int usage(const std::string& why) {
  std::cerr << "twinform-pack: " << why << "\n"
            << "usage: twinform-pack --content DIR --out FILE [--scene NAME]... [--prefix P]...\n"
               "                     [--all-templates] [--all-assets] [--allow-empty]\n"
            << "       twinform-pack --show FILE\n";
  return 2;
}

int show(const std::string& file) {
  std::string err;
  auto img = tw::BundleImage::readFile(file, err);
  if (!img) {
    std::cerr << "twinform-pack: " << err << "\n";
    return 1;
  }
  // One line for each entry: length, checksum, name. The checksum is padded to 16 hex digits, so
  // 255 prints as 00000000000000ff and the columns line up.
  for (auto& e : img->entries())
    std::printf("%10llu  %016llx  %s\n", static_cast<unsigned long long>(e.length),
                static_cast<unsigned long long>(e.checksum), e.name.c_str());
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  tw::PackSelection sel;
  std::string out;
  bool allowEmpty = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that needs a value but comes last, such as a closing --out, matches no branch and
    // ends in the usage error instead of reading past the arguments.
    bool hasValue = i + 1 < argc;
    if (a == "--content" && hasValue) {
      sel.contentFolder = argv[++i];
    } else if (a == "--out" && hasValue) {
      out = argv[++i];
    } else if (a == "--scene" && hasValue) {
      sel.scenes.push_back(argv[++i]);
    } else if (a == "--prefix" && hasValue) {
      sel.prefixes.push_back(argv[++i]);
    } else if (a == "--all-templates") {
      sel.allTemplates = true;
    } else if (a == "--all-assets") {
      sel.allAssets = true;
    } else if (a == "--allow-empty") {
      allowEmpty = true;
    } else if (a == "--show" && hasValue) {
      // Returns from inside the loop, so options after the file name are not looked at and
      // --content and --out are not required.
      return show(argv[++i]);
    } else {
      return usage("unknown or incomplete option " + a);
    }
  }
  if (sel.contentFolder.empty() || out.empty()) return usage("--content and --out are required");
  // --all-templates and --all-assets do not count as a selection; a scene or prefix must still be
  // given.
  if (sel.scenes.empty() && sel.prefixes.empty())
    return usage("name scenes with --scene or --prefix");

  tw::BundleWriter writer;
  tw::PackReport report;
  std::string err;
  if (!tw::packBundle(sel, writer, report, err)) {
    std::cerr << "twinform-pack: " << err << "\n";
    return 1;
  }
  // A prefix that matches nothing is not an error to packBundle; it shows only as an empty scene
  // list, which is refused here unless --allow-empty was given.
  if (report.scenes.empty()) {
    if (!allowEmpty) {
      std::cerr << "twinform-pack: no scene in " << sel.contentFolder.string()
                << " matches; nothing written (--allow-empty writes an empty bundle)\n";
      return 1;
    }
    std::cout << "twinform-pack: no scene in " << sel.contentFolder.string()
              << " matches yet; writing an empty bundle " << out << "\n";
  }
  if (!writer.writeFile(out, &err)) {
    std::cerr << "twinform-pack: " << err << "\n";
    return 1;
  }
  std::cout << "twinform-pack: " << out << ": " << report.scenes.size() << " scenes, "
            << report.templates.size() << " templates, " << report.assetFiles.size()
            << " asset files\n";
  return 0;
}
