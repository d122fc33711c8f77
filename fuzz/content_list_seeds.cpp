// fuzz_content_list_seeds DIR: writes content lists of a few shapes into DIR,
// the starting corpus of the content list's fuzz target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, a failed write with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_content_list_seeds DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  // Creates missing parent folders too, and an existing folder is fine, so the seeds can be
  // written again into the same place.
  std::filesystem::create_directories(dir);
  // The first string of each pair is the file name inside DIR, the second its whole content.
  const std::pair<const char*, const char*> seeds[] = {
      {"plain",
       "Alpha<url>https://cdn.example.org/b/Alpha.bundle\nBeta<url>http://127.0.0.1:8765/b/Beta\n"},
      {"crlf", "Alpha<url>https://cdn.example.org/Alpha.bundle\r\nBeta<url>https://x.org/Beta\r\n"},
      {"two_markers", "Alpha<url>https://x.org/a/Alpha.bundle?dl=1<url>ignored\n"},
      {"query", "Drop<url>https://www.dropbox.com/s/abc/Drop.bundle?dl=0\n"},
      {"refused", "Local<url>file:///etc/passwd\nBad<url>https://x.org/..\nNo marker here\n\n"},
      {"dots",
       "Up<url>https://x.org/../..\nDot<url>https://x.org/.\nBack<url>https://x.org/a\\b\n"},
  };
  for (const auto& [name, text] : seeds) {
    // Binary mode stops a platform's text translation from changing line ends, which the crlf seed
    // depends on.
    std::ofstream out(dir / name, std::ios::binary);
    out << text;
    // A stream that failed to open stays failed through the write, so this test reports that case
    // too.
    if (!out) {
      std::fprintf(stderr, "fuzz_content_list_seeds: cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
