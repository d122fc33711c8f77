// fuzz_image_decoder_seeds DIR: writes small images in the formats the
// decoder reads (PNG in grey, grey with alpha, RGB and RGBA, BMP, TGA, JPEG)
// into DIR, the starting corpus of the image decoder's fuzz target.
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void append(void* ctx, void* data, int size) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_image_decoder_seeds DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const int w = 5, h = 3;
  std::vector<unsigned char> pixels(w * h * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37);
  auto write = [&](const std::string& name, auto&& encode) {
    std::string out;
    encode(&out);
    std::ofstream(dir / ("seed-" + name), std::ios::binary) << out;
  };
  for (int channels = 1; channels <= 4; ++channels)
    write("c" + std::to_string(channels) + ".png", [&](std::string* out) {
      stbi_write_png_to_func(append, out, w, h, channels, pixels.data(), w * channels);
    });
  write("rgb.bmp",
        [&](std::string* out) { stbi_write_bmp_to_func(append, out, w, h, 3, pixels.data()); });
  write("rgba.tga",
        [&](std::string* out) { stbi_write_tga_to_func(append, out, w, h, 4, pixels.data()); });
  write("rgb.jpg",
        [&](std::string* out) { stbi_write_jpg_to_func(append, out, w, h, 3, pixels.data(), 80); });
  return 0;
}
