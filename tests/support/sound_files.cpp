/*
 * Makes sound files for the tests. TwoToneSamples builds interleaved 16-bit tone samples, and
 * WriteSound and WriteWave pass them to libsndfile in a chosen format. WaveBytes instead assembles
 * a 16-bit PCM WAV image by hand, with chunk sizes the caller may set to mismatch the data, and
 * WriteBytes puts such an image on disk. The little-endian helpers write each field low byte
 * first, as RIFF requires.
 */
#include "support/sound_files.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace {
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Low byte first: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
// Copies exactly four characters, without the terminating zero.
void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
}  // namespace

std::vector<std::int16_t> TwoToneSamples(std::size_t frames, int channels, int rate, double hertz, double amplitude) {
  std::vector<std::int16_t> samples;
  samples.reserve(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i) / rate;
      // Channel c plays hertz × (1 + 0.5c), so at 440 Hz the second channel is 660 Hz. t depends
      // only on the frame, so all channels of a frame share one instant. The cast truncates toward
      // zero.
      samples.push_back(static_cast<std::int16_t>(amplitude * std::sin(2.0 * std::numbers::pi * hertz * (1.0 + 0.5 * c) * t)));
    }
  }
  return samples;
}

bool WriteSound(const std::string& path, int format, int rate, int channels, const std::vector<std::int16_t>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  // Counts frames, not samples: 320 stereo samples make 160 frames, and a trailing partial frame
  // is dropped by the division.
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
  bool written = false;
  const int subtype = format & SF_FORMAT_SUBMASK;
  if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
    // Floating-point files hold full scale as 1.0; libsndfile writes 16-bit samples into them unscaled.
    std::vector<float> scaled(samples.begin(), samples.end());
    // Example: 16384 becomes 0.5, and -32768 becomes -1.0.
    for (float& value : scaled) value /= 32768.0F;
    written = sf_writef_float(file, scaled.data(), frames) == frames;
  } else {
    written = sf_writef_short(file, samples.data(), frames) == frames;
  }
  // The file is closed even when the write fell short; success needs both the write and the close.
  return sf_close(file) == 0 && written;
}

bool WriteWave(const std::string& path, int subtype, int rate, int channels, const std::vector<std::int16_t>& samples) {
  return WriteSound(path, SF_FORMAT_WAV | subtype, rate, channels, samples);
}

std::vector<std::uint8_t> WaveBytes(int rate, int channels, const std::vector<std::int16_t>& samples,
                                    std::uint32_t riffSize, std::uint32_t dataSize) {
  std::vector<std::uint8_t> out;
  PutTag(out, "RIFF");
  PutU32(out, riffSize);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  // The fmt chunk is 16 bytes long: format, channels, rate, byte rate, block align and bits per
  // sample.
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, static_cast<std::uint16_t>(channels));
  PutU32(out, static_cast<std::uint32_t>(rate));
  // Byte rate: 8000 Hz mono gives 8000 × 1 × 2 = 16000; block align is 2 bytes per channel.
  PutU32(out, static_cast<std::uint32_t>(rate * channels * 2));
  PutU16(out, static_cast<std::uint16_t>(channels * 2));
  PutU16(out, 16);
  PutTag(out, "data");
  PutU32(out, dataSize);
  for (const std::int16_t sample : samples) PutU16(out, static_cast<std::uint16_t>(sample));
  return out;
}

std::vector<std::uint8_t> WaveBytes(int rate, int channels, const std::vector<std::int16_t>& samples) {
  // Example: 160 samples give a data size of 320 and a RIFF size of 356, where 36 covers "WAVE",
  // the 8-byte fmt header with its 16 bytes, and the 8-byte data header.
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  return WaveBytes(rate, channels, samples, data + 36, data);
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  // The stream's state is not checked, so a path that cannot be written yields no file and no
  // error.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
