// fuzz_host_text_seeds DIR: writes host answers of a few shapes into DIR, the
// starting corpus of the host text's fuzz target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

int main(int argc, char** argv) {
  // argv[0] is the program name, so exactly one real argument is accepted.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_host_text_seeds DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // The texts are plain C strings, so a seed ends at its first NUL and can't contain one.
  const std::pair<const char*, const char*> seeds[] = {
      {"rewards", "AndroidReceiver CustomReward Coinm100\nAndroidReceiver CustomReward m7\n"},
      {"message", "AndroidReceiver GetAndroidMsg hello\r\n"},
      {"sender", "Sender ClickOpenUIBtn Shop\nSender ClickConfirmBtn\n"},
      {"refused", "Nobody CustomReward m1\nAndroidReceiver\n AndroidReceiver CustomReward\n"},
      {"numbers",
       "AndroidReceiver CustomReward Coinm99999999999999999999\n"
       "AndroidReceiver CustomReward Coinm-5\nAndroidReceiver CustomReward Coinm1e400\n"},
  };
  // Each pair becomes one file, and a file already there under that name is replaced.
  for (const auto& [name, text] : seeds) {
    // Binary mode keeps the "\r\n" of the message seed byte for byte.
    std::ofstream out(dir / name, std::ios::binary);
    out << text;
    // The first failure ends the run; seeds written before it stay in DIR.
    if (!out) {
      std::fprintf(stderr, "fuzz_host_text_seeds: cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
