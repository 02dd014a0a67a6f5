// Sound files for the tests, written by libsndfile in any WAV form, and
// WAV files put together byte by byte for the bad cases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Interleaved samples of a tone: `hertz` on the first channel, 1.5 × `hertz` on the second.
std::vector<std::int16_t> TwoToneSamples(std::size_t frames, int channels, int rate, double hertz = 440.0,
                                         double amplitude = 12000.0);

// Writes a sound file in libsndfile's `format` (SF_FORMAT_WAV | SF_FORMAT_ALAW ...); false when refused.
bool WriteSound(const std::string& path, int format, int rate, int channels, const std::vector<std::int16_t>& samples);
// A WAV file of libsndfile's `subtype` (SF_FORMAT_PCM_16, SF_FORMAT_IMA_ADPCM ...).
bool WriteWave(const std::string& path, int subtype, int rate, int channels, const std::vector<std::int16_t>& samples);

// A 16-bit PCM WAV file's bytes: the RIFF and data chunk sizes as given, the samples after.
std::vector<std::uint8_t> WaveBytes(int rate, int channels, const std::vector<std::int16_t>& samples,
                                    std::uint32_t riffSize, std::uint32_t dataSize);
// The same with the sizes that match the samples.
std::vector<std::uint8_t> WaveBytes(int rate, int channels, const std::vector<std::int16_t>& samples);

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
