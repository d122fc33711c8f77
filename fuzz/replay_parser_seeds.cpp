// fuzz_replay_parser_seeds DIR: writes small recordings (a header with every
// kind of start line, frames with every kind of event and work news, escaped
// words) into DIR, the starting corpus of the replay reader's fuzz target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_replay_parser_seeds DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::string head =
      "twinform-replay 3\nbuild 8c01fcb1a2b3\noption frame-dt 0.02\noption scene QEN_MainMenu\n"
      "option setting content.server=off\nstore int QEN_score 1500\nstore float volume 0.5\n"
      "store text name two words\ndatafile 1048576 Qenmara.bundle\n";
  const std::pair<const char*, std::string> seeds[] = {
      {"empty-run", head + "end 0 0000000000000000\n"},
      {"input",
       head + "frame 0 0 0.02\ncmd click Canvas/PlayButton\npress touch FireBullets\n"
              "axis virtual Horizontal 0.5\nrelease touch FireBullets\npointer down 0 120 340\n"
              "pointer move 0 121 341\npointer up 0 121 341\npointer cancel\n"
              "check 3f0c9a1b2c3d4e5f\nframe 1 0.02 0.02\n"
              "host AndroidReceiver CustomReward Coinm50\nad complete\n"
              "check 3f0c9a1b2c3d4e5f\nend 2 3f0c9a1b2c3d4e5f\n"},
      {"work",
       head + "frame 0 0 0.02\nweb 0 start Zyrvane.bundle\nweb 0 run 65536 1733468 200\n"
              "check 0000000000000001\nframe 1 0.02 0.02\nweb 0 paused 65536 1733468 200\n"
              "check 0000000000000002\nframe 2 0.04 0.02\nweb 0 done 1733468 1733468 200\n"
              "load 0 start Zyrvane.bundle\nload 0 run 2\nload 0 done 4 damaged: a bad checksum\n"
              "check 0000000000000003\nend 3 0000000000000003\n"},
  };
  for (const auto& [name, text] : seeds)
    std::ofstream(dir / (std::string("seed-") + name), std::ios::binary) << text;
  return 0;
}
