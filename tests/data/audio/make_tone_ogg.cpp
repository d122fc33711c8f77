// Writes tone_stereo.ogg, the Ogg Vorbis clip the audio tests decode: a
// quarter second at 8 kHz, a 440 Hz sine at half scale on the left channel
// and silence on the right, so a decoder that swaps or mixes channels shows.
//
//   g++ -O2 make_tone_ogg.cpp -lvorbisenc -lvorbis -logg -o /tmp/make_tone_ogg
//   /tmp/make_tone_ogg tone_stereo.ogg
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vorbis/vorbisenc.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.ogg\n", argv[0]);
    return 2;
  }
  const int rate = 8000, frames = rate / 4;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;

  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, rate, 0.0f) != 0) return 1;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);  // fixed serial number: the file comes out the same each run

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) {
    std::fwrite(page.header, 1, page.header_len, out);
    std::fwrite(page.body, 1, page.body_len, out);
  }

  float** buf = vorbis_analysis_buffer(&vd, frames);
  for (int i = 0; i < frames; ++i) {
    buf[0][i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / rate);
    buf[1][i] = 0.0f;
  }
  vorbis_analysis_wrote(&vd, frames);
  vorbis_analysis_wrote(&vd, 0);

  ogg_packet packet;
  bool eos = false;
  while (!eos && vorbis_analysis_blockout(&vd, &vb) == 1) {
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    while (vorbis_bitrate_flushpacket(&vd, &packet)) {
      ogg_stream_packetin(&os, &packet);
      while (!eos && ogg_stream_pageout(&os, &page)) {
        std::fwrite(page.header, 1, page.header_len, out);
        std::fwrite(page.body, 1, page.body_len, out);
        eos = ogg_page_eos(&page);
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return std::fclose(out) == 0 ? 0 : 1;
}
