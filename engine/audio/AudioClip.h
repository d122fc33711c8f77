#pragma once
// A sound clip: decoded 16-bit PCM, interleaved, one or two channels. Clips
// are decoded whole when loaded, so playing one never touches the file again.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"

namespace tw {

class AssetDatabase;

class AudioClip : public Asset {
 public:
  static constexpr const char* kAssetKind = "AudioClip";

  // `samples` holds frames × channels values.
  AudioClip(std::string name, int sampleRate, int channels, std::vector<int16_t> samples);

  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  size_t frames() const { return samples_.size() / static_cast<size_t>(channels_); }
  // Seconds at pitch 1.
  double length() const { return static_cast<double>(frames()) / sampleRate_; }
  const std::vector<int16_t>& samples() const { return samples_; }

  // WAV (PCM 8 or 16 bit) or Ogg Vorbis, told apart by their first bytes.
  // Null with the reason in `err` when the data is not a clip we can play.
  static std::shared_ptr<AudioClip> decode(std::string_view name, std::string_view bytes,
                                           std::string& err);
  static std::shared_ptr<AudioClip> decodeWav(std::string_view name, std::string_view bytes,
                                              std::string& err);
  static std::shared_ptr<AudioClip> decodeOgg(std::string_view name, std::string_view bytes,
                                              std::string& err);

 private:
  int sampleRate_;
  int channels_;
  std::vector<int16_t> samples_;
};

// Adds the "AudioClip" kind to a database: files listed in assets.json.
void registerAudioAssetKinds(AssetDatabase& db);

}  // namespace tw
