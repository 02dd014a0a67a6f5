// A sound brought to what a device takes: channels mixed down or doubled, the
// rate changed with the samples between kept on the line joining their neighbours.
#include "win/sound_convert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The name "chime" is set here so each case can check that conversion carries the name through.
SoundClip Clip(int rate, int channels, std::vector<std::int16_t> samples) {
  SoundClip clip;
  clip.name = "chime";
  clip.rate = rate;
  clip.channels = channels;
  clip.samples = std::move(samples);
  return clip;
}

TEST(SoundConvert, ChannelsAndRatesAsADeviceTakesThem) {
  struct Case {
    const char* name;
    SoundClip in;
    int rate;
    int channels;
    std::vector<std::int16_t> out;
  };
  // Stereo to mono takes the mean: (100+300)/2 = 200, and full-scale pairs stay at the limits.
  // Doubling the rate puts each midpoint between neighbours and repeats the last frame, which has
  // no next neighbour. Stereo is handled per channel: (0+10)/2 = 5 and (100+300)/2 = 200.
  const std::vector<Case> cases = {
      {"same form", Clip(8000, 1, {1, -2, 3}), 8000, 1, {1, -2, 3}},
      {"stereo to mono: the mean", Clip(8000, 2, {100, 300, -32768, -32768, 32767, 32767}), 8000, 1,
       {200, -32768, 32767}},
      {"mono to stereo: doubled", Clip(8000, 1, {5, -7}), 8000, 2, {5, 5, -7, -7}},
      {"twice the rate: a sample between each", Clip(8000, 1, {0, 100, 200}), 16000, 1, {0, 50, 100, 150, 200, 200}},
      {"half the rate: every other", Clip(16000, 1, {0, 10, 20, 30, 40}), 8000, 1, {0, 20, 40}},
      {"stereo at twice the rate", Clip(8000, 2, {0, 100, 10, 300}), 16000, 2, {0, 100, 5, 200, 10, 300, 10, 300}},
      {"no frames", Clip(8000, 1, {}), 44100, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SoundClip out = ConvertSound(c.in, c.rate, c.channels);
    EXPECT_EQ(out.name, "chime");
    EXPECT_EQ(out.rate, c.rate);
    EXPECT_EQ(out.channels, c.channels);
    EXPECT_EQ(out.samples, c.out);
  }
}

TEST(SoundConvert, TheLengthInTimeIsKept) {
  // One second at 22050 Hz should become exactly `rate` frames at each rate. With a constant
  // input, the last sample stays 1000.
  const SoundClip in = Clip(22050, 1, std::vector<std::int16_t>(22050, 1000));
  for (const int rate : {8000, 44100, 48000}) {
    const SoundClip out = ConvertSound(in, rate, 1);
    EXPECT_EQ(out.Frames(), static_cast<std::size_t>(rate)) << rate;
    EXPECT_EQ(out.samples.back(), 1000) << rate;
  }
}

}  // namespace
