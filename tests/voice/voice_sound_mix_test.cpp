// Where the device takes one stream only, voice's stream carries the sounds:
// it holds the mix point while it runs and adds the sound to what it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "scripted_audio.h"
#include "voice/voice_engine.h"
#include "win/sound_mix.h"

namespace {

bool NoLinkUp(const WayRecord&) { return false; }

TEST(VoiceSoundMix, WhileItsStreamRunsVoicePlaysTheSoundsMixedIntoIt) {
  ScriptedAudio audio;
  audio.UseMicAndSpeaker();
  RecordingVoiceOutput output;
  RecordingNodeLink node;
  SoundMix sounds;
  VoiceEngine engine(audio, output, node, &NoLinkUp, &sounds);
  EXPECT_FALSE(sounds.IsOpen());
  ASSERT_EQ(engine.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return engine.Running(); }));
  EXPECT_TRUE(sounds.IsOpen());

  SoundClip chime;
  chime.name = "DING.WAV";
  chime.rate = 8000;
  chime.channels = 1;
  chime.samples.assign(200, 1234);
  ASSERT_TRUE(sounds.Start(chime, nullptr));
  std::vector<std::int16_t> played;
  for (int block = 0; block < 2; ++block) {
    std::array<std::int16_t, 160> out{};
    ASSERT_EQ(audio.Drive(nullptr, out.data(), 160), kAudioContinue);
    played.insert(played.end(), out.begin(), out.end());
  }
  std::vector<std::int16_t> expected(320, 0);
  std::fill_n(expected.begin(), 200, std::int16_t{1234});
  EXPECT_EQ(played, expected) << "the sound over voice's silence";

  engine.Stop();
  EXPECT_FALSE(sounds.IsOpen()) << "the point goes with the stream";
}

}  // namespace
