// The sound files PlaySound plays: WAV files in any form libsndfile reads
// (PCM of 8 to 32 bits, float, A-law, mu-law, ADPCM ...), mono or stereo,
// decoded into 16-bit samples. A file that cannot be opened, is no WAV file,
// holds no sound or announces a data chunk larger than the file's own RIFF
// chunk is refused from its header; a file whose data is cut short gives what
// it holds; a longer sound is cut at kSoundMaxSeconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr int kSoundMaxSeconds = 10;
inline constexpr int kSoundMaxChannels = 2;
inline constexpr int kSoundMinRate = 1000;
inline constexpr int kSoundMaxRate = 384000;

struct SoundClip {
  std::string name;  // what the sound is called in the logs
  int rate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;  // interleaved by channel
  std::size_t Frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Where a sound's bytes come from.
class SoundBytes {
 public:
  virtual ~SoundBytes() = default;
  virtual std::int64_t Size() = 0;
  // Up to `count` bytes from `offset` into `to`; the number read.
  virtual std::int64_t ReadAt(void* to, std::int64_t count, std::int64_t offset) = 0;
};

class MemorySoundBytes final : public SoundBytes {
 public:
  explicit MemorySoundBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t ReadAt(void* to, std::int64_t count, std::int64_t offset) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

std::optional<SoundClip> ReadSound(SoundBytes& bytes, std::string name);
// A regular file only (never a folder or a pipe); the clip is named by the
// path's last part.
std::optional<SoundClip> ReadSoundFile(const std::string& path);
