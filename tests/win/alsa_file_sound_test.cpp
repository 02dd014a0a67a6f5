// A sound played through PortAudio on a machine without a sound card: the
// test's home points ALSA's default device at its file plug-in, PortAudio
// takes it as its default output, and the played sound's samples are found
// in the file.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/sample_file.h"
#include "support/sound_files.h"

namespace {

TEST(SoundThroughAlsa, ThePlayedSamplesReachTheDefaultDevicesFile) {
  TempFolder home;
  const std::string raw = home.Path() + "/played.raw";
  std::ofstream(home.Path() + "/.asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << raw
                                            << "\"\n  format \"raw\"\n}\n";
  const std::string wav = home.Path() + "/DING.WAV";
  const std::vector<std::int16_t> chime = TwoToneSamples(5512, 1, 22050);
  ASSERT_TRUE(WriteWave(wav, SF_FORMAT_PCM_16, 22050, 1, chime));

  ChildProcess player(TK_PLAY_SOUND_BINARY, home.Path(),
                      {"HOME=" + home.Path(), "XDG_CONFIG_HOME=" + home.Path() + "/.config", "TK_AUDIO_SCRIPT="},
                      {wav});
  ASSERT_EQ(player.WaitForExit(60'000), 0) << player.Stderr();
  const std::string said = player.Stdout();
  EXPECT_NE(said.find("output default\n"), std::string::npos) << "PortAudio's default output is ALSA's default\n"
                                                               << said;
  ASSERT_NE(said.find("played 1\n"), std::string::npos) << said << player.Stderr();

  // The device wrote what it was given: the sound's samples, at its own rate, in one run.
  const std::vector<std::int16_t> written = ReadSamples(raw);
  const auto found = std::search(written.begin(), written.end(), chime.begin(), chime.end());
  EXPECT_NE(found, written.end()) << written.size() << " samples in the file";
}

}  // namespace
