// Sound files as PlaySound reads them: every WAV form libsndfile writes reads
// back as its samples; bad files are refused from their header, without
// reading on; a file cut short gives what it holds; a long one is cut.
#include "win/sound_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/sound_files.h"

namespace {

// The error of `read` against `written`, as a share of the signal's root mean square.
double RelativeError(const std::vector<std::int16_t>& written, const std::vector<std::int16_t>& read) {
  // Sums squared differences and squared written samples, then takes the root of their ratio;
  // `read` must hold at least `written.size()` samples. Example: written {1000}, read {1010} gives
  // error 100, signal 1,000,000 and a result of 0.01.
  double error = 0.0;
  double signal = 0.0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const double difference = static_cast<double>(read[i]) - written[i];
    error += difference * difference;
    signal += static_cast<double>(written[i]) * written[i];
  }
  return std::sqrt(error / signal);
}

// The largest absolute sample difference over the written length; each subtraction is done in int,
// so it cannot overflow int16_t.
int MaxDifference(const std::vector<std::int16_t>& written, const std::vector<std::int16_t>& read) {
  int most = 0;
  for (std::size_t i = 0; i < written.size(); ++i) most = std::max(most, std::abs(read[i] - written[i]));
  return most;
}

// One WAV subtype libsndfile writes, and how closely its samples must come back.
struct Form {
  const char* name;
  int subtype;
  int maxDifference;     // -1: judged by the relative error instead
  double relativeError;  // for the lossy forms
  // When set, the clip may hold more frames than written, and only the first written ones are
  // compared.
  bool padded;           // block forms may end on a whole block
};

TEST(SoundFile, EveryWaveFormReadsBackAsItsSamples) {
  // Lossless PCM and float must come back exactly. 8-bit PCM keeps 256 levels, so a 16-bit sample
  // may be one step of 256 off. A-law and mu-law are judged to 3 % relative error, the ADPCM forms
  // to 10 %.
  const std::vector<Form> forms = {
      {"PCM 8-bit", SF_FORMAT_PCM_U8, 256, 0.0, false},    {"PCM 16-bit", SF_FORMAT_PCM_16, 0, 0.0, false},
      {"PCM 24-bit", SF_FORMAT_PCM_24, 0, 0.0, false},     {"PCM 32-bit", SF_FORMAT_PCM_32, 0, 0.0, false},
      {"float", SF_FORMAT_FLOAT, 0, 0.0, false},           {"A-law", SF_FORMAT_ALAW, -1, 0.03, false},
      {"mu-law", SF_FORMAT_ULAW, -1, 0.03, false},         {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, -1, 0.1, true},
      {"MS ADPCM", SF_FORMAT_MS_ADPCM, -1, 0.1, true},
  };
  struct Layout {
    int rate;
    int channels;
  };
  // Mono and stereo, from 8 kHz to 48 kHz; each of the 9 forms is written in each of the 5
  // layouts.
  const std::vector<Layout> layouts = {{8000, 1}, {11025, 2}, {22050, 1}, {44100, 2}, {48000, 1}};
  TempFolder folder;
  for (const Form& form : forms) {
    for (const Layout& layout : layouts) {
      SCOPED_TRACE(std::string(form.name) + " at " + std::to_string(layout.rate) + " Hz, " +
                   std::to_string(layout.channels) + " channel(s)");
      // A quarter second, for example 11,025 frames at 44,100 Hz.
      const std::size_t frames = static_cast<std::size_t>(layout.rate) / 4;
      // Near full scale, so that a sample scaled wrongly on the way shows.
      const std::vector<std::int16_t> written = TwoToneSamples(frames, layout.channels, layout.rate, 440.0, 32000.0);
      // The same path serves every round and is overwritten by each one.
      const std::string path = folder.Path() + "/form.wav";
      ASSERT_TRUE(WriteWave(path, form.subtype, layout.rate, layout.channels, written));

      const std::optional<SoundClip> clip = ReadSoundFile(path);
      ASSERT_TRUE(clip.has_value());
      // The clip is named by the file's last path part, not by the whole path.
      EXPECT_EQ(clip->name, "form.wav");
      EXPECT_EQ(clip->rate, layout.rate);
      EXPECT_EQ(clip->channels, layout.channels);
      if (form.padded) {
        ASSERT_GE(clip->Frames(), frames);
      } else {
        ASSERT_EQ(clip->Frames(), frames);
      }
      // Only as many samples as were written are compared, so block padding is ignored; the frame
      // assertion above guarantees there are that many.
      const std::vector<std::int16_t> read(clip->samples.begin(),
                                           clip->samples.begin() + static_cast<std::ptrdiff_t>(written.size()));
      if (form.maxDifference >= 0) {
        EXPECT_LE(MaxDifference(written, read), form.maxDifference);
      } else {
        EXPECT_LT(RelativeError(written, read), form.relativeError);
      }
    }
  }
}

// What a reader asked of its bytes.
class CountedBytes final : public SoundBytes {
 public:
  // Wraps the bytes in a MemorySoundBytes and adds up what each ReadAt returned, not what it asked
  // for.
  explicit CountedBytes(const std::vector<std::uint8_t>& bytes) : inner_(bytes) {}
  std::int64_t Size() override { return inner_.Size(); }
  std::int64_t ReadAt(void* to, std::int64_t count, std::int64_t offset) override {
    const std::int64_t read = inner_.ReadAt(to, count, offset);
    total += read;
    return read;
  }
  // Public, so a test reads it after the reader is done.
  std::int64_t total = 0;

 private:
  MemorySoundBytes inner_;
};

std::vector<std::uint8_t> PngBytes() {
  // Padded with zeros to 200 bytes, longer than a WAV header.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                   0,    0,   0,   1,   0,    0,    0,    1,    8, 2, 0, 0,  0};
  png.resize(200, 0);
  return png;
}

TEST(SoundFile, BadFilesAreRefusedAndNothingIsRead) {
  const std::vector<std::int16_t> samples = TwoToneSamples(200, 1, 22050);
  // Written without samples, then cut to its first 36 bytes.
  std::vector<std::uint8_t> headerAlone = WaveBytes(22050, 1, {});
  headerAlone.resize(36);  // RIFF, WAVE and fmt: no data chunk
  // Byte 4 is the low byte of the little-endian RIFF size; 28 = 36 − 8 makes that size match the
  // bytes present, so only the missing data chunk is wrong.
  headerAlone[4] = 28;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // In the oversized case the RIFF size 436 is 36 + 200 samples × 2 bytes, which matches the real
  // bytes, while the data chunk claims 0x7FFFFFF0.
  const std::vector<Case> cases = {
      {"an empty file", {}},
      {"a header alone, without a data chunk", headerAlone},
      {"a PNG picture under a WAV name", PngBytes()},
      {"a header announcing 4 GB of data", WaveBytes(22050, 1, samples, 0xFFFFFFFFu, 0xFFFFFFF0u)},
      {"a data chunk longer than its RIFF chunk", WaveBytes(22050, 1, samples, 436, 0x7FFFFFF0u)},
      {"a data chunk of no bytes", WaveBytes(22050, 1, {})},
      {"three channels", WaveBytes(22050, 3, TwoToneSamples(200, 3, 22050))},
      {"a rate of 100 Hz", WaveBytes(100, 1, samples)},
      {"a rate of 0 Hz", WaveBytes(0, 1, samples)},
  };
  TempFolder folder;
  // Each case is tried twice: from memory through ReadSound, and from disk through ReadSoundFile.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySoundBytes memory(c.bytes);
    EXPECT_FALSE(ReadSound(memory, "bad.wav").has_value());
    const std::string path = folder.Path() + "/bad.wav";
    WriteBytes(path, c.bytes);
    EXPECT_FALSE(ReadSoundFile(path).has_value());
  }

  // No WAV file: an AIFF file libsndfile reads well.
  const std::string aiff = folder.Path() + "/sound.aiff";
  // Written with WriteSound rather than WriteWave, so it is a readable AIFF file, and it must
  // still be refused for not being WAV.
  ASSERT_TRUE(WriteSound(aiff, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 1, samples));
  EXPECT_FALSE(ReadSoundFile(aiff).has_value());
  // Neither a folder, nor a pipe (which would hold the reader), nor a missing file.
  EXPECT_FALSE(ReadSoundFile(folder.Path()).has_value());
  const std::string pipe = folder.Path() + "/pipe.wav";
  // A FIFO with no writer on its other end.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(ReadSoundFile(pipe).has_value());
  EXPECT_FALSE(ReadSoundFile(folder.Path() + "/missing.wav").has_value());

  // A header announcing 4 GB before a megabyte of samples: refused from the header.
  std::vector<std::uint8_t> big =
      WaveBytes(22050, 1, TwoToneSamples(512 * 1024, 1, 22050), 0xFFFFFFFFu, 0xFFFFFFF0u);
  // 512 × 1024 samples of 2 bytes each make a megabyte of data behind the header.
  CountedBytes counted(big);
  EXPECT_FALSE(ReadSound(counted, "big.wav").has_value());
  // Fewer than 4096 bytes read shows that the reader stopped at the header and did not read on
  // through the megabyte.
  EXPECT_LT(counted.total, 4096) << "only the header is read";
}

TEST(SoundFile, AFileCutShortGivesWhatItHolds) {
  const std::vector<std::int16_t> samples = TwoToneSamples(1000, 2, 22050);
  // The header announces 4,410 frames; 1,000 are there.
  const std::vector<std::uint8_t> bytes = WaveBytes(22050, 2, samples, 36 + 4410 * 4, 4410 * 4);
  // 4,410 frames of 4 bytes (two 16-bit channels) make 17,640 data bytes and a RIFF size of
  // 17,676, but only 4,000 data bytes follow. The reader must give those 1,000 frames rather than
  // fail.
  MemorySoundBytes memory(bytes);
  const std::optional<SoundClip> clip = ReadSound(memory, "cut.wav");
  ASSERT_TRUE(clip.has_value());
  EXPECT_EQ(clip->Frames(), 1000u);
  EXPECT_EQ(clip->samples, samples);
}

TEST(SoundFile, ASoundLongerThanTenSecondsIsCutThere) {
  TempFolder folder;
  const std::string path = folder.Path() + "/long.wav";
  // 12 seconds at 8 kHz, 96,000 frames, which is more than the cut keeps.
  const std::vector<std::int16_t> samples = TwoToneSamples(12 * 8000, 1, 8000);
  ASSERT_TRUE(WriteWave(path, SF_FORMAT_PCM_16, 8000, 1, samples));
  const std::optional<SoundClip> clip = ReadSoundFile(path);
  ASSERT_TRUE(clip.has_value());
  ASSERT_EQ(clip->Frames(), static_cast<std::size_t>(kSoundMaxSeconds) * 8000);
  // Compared over the clip's own length: the clip is the start of what was written.
  EXPECT_TRUE(std::equal(clip->samples.begin(), clip->samples.end(), samples.begin()));
}

TEST(SoundFile, FloatSamplesPastFullScaleAreHeldInRange) {
  TempFolder folder;
  const std::string path = folder.Path() + "/loud.wav";
  // Written through libsndfile directly, because WriteWave takes 16-bit samples and could not hold
  // values past full scale.
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  const float values[] = {0.5F, 2.0F, -3.0F, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), -1.0F};
  ASSERT_EQ(sf_writef_float(file, values, 6), 6);
  sf_close(file);
  const std::optional<SoundClip> clip = ReadSoundFile(path);
  ASSERT_TRUE(clip.has_value());
  // 0.5 becomes 16384, 2.0 and +infinity are held at 32767, −3.0 and −1.0 at −32768, and NaN
  // becomes 0.
  EXPECT_EQ(clip->samples, (std::vector<std::int16_t>{16384, 32767, -32768, 0, 32767, -32768}));
}

}  // namespace
