// The real program on the scripted sound device: with "Enable sounds" on, the
// login, a pilot coming in range and the node link lost play "NOTIFY.WAV" and
// a private message from a scripted pilot plays "DING.WAV", each whole (its
// line in sounds.log, its samples in sounds.raw); with it off none plays. What
// voice plays meanwhile is the same either way.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e_client_fixture.h"
#include "net/frame_codes.h"
#include "support/sample_file.h"
#include "voice/amr_codec.h"
#include "voice/voice_tone.h"
#include "win/profile.h"
#include "win/script_audio_library.h"
#include "win/sound_file.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Heard {
  std::vector<std::string> sounds;      // sounds.log
  std::vector<std::int16_t> samples;    // sounds.raw
  std::vector<std::int16_t> playback;   // what voice played
  bool logExists = false;
};

class SoundsEndToEnd : public ClientEndToEnd {
 protected:
  std::string LogPath(const TempFolder& audio) const { return audio.Path() + "/" + kAudioScriptSoundsLog; }

  // Once the sound log holds `count` lines (with the sounds on), or at once.
  void WaitForSounds(bool on, const TempFolder& audio, std::size_t count) {
    if (!on) return;
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return Lines(LogPath(audio)).size() >= count; }))
        << "sounds so far:\n" << JoinedLines(Lines(LogPath(audio))) << client_->Stderr();
  }

  bool ChatHas(const std::string& text) {
    return WaitUntil(kWaitMs, [&] { return AnyLineContains(automation_.Request("runs 7057 7005"), text); });
  }

  // One run of the program through the four events, voice playing blocks from the node meanwhile.
  Heard Run(bool on) {
    TempFolder audio;
    WritePrivateProfileStringA("SETUP", "EnableSoundOnPrivateMsg", on ? "1" : "0", (program_ + "/Tavelkor.ini").c_str());
    environment_ = {std::string(kAudioScriptVariable) + "=" + audio.Path()};
    Heard heard;
    [&] {
      ASSERT_NO_FATAL_FAILURE(StartInSession());
      // Voice comes up on the scripted devices two seconds after the start-up.
      ASSERT_TRUE(Shows(kScriptSpeakerName)) << client_->Stderr();

      PressConnect();
      ASSERT_TRUE(Shows("text=0p  0a\n")) << client_->Stderr();
      ASSERT_NO_FATAL_FAILURE(WaitForSounds(on, audio, 1));

      PilotPeer peer(NearbyPilot());
      ASSERT_NO_FATAL_FAILURE(Admit(peer));
      ASSERT_TRUE(ChatHas("is in range.")) << client_->Stderr();
      ASSERT_NO_FATAL_FAILURE(WaitForSounds(on, audio, 2));

      ASSERT_TRUE(peer.SendPrivateText("TEST01", "cleared to land"));
      // The node's voice plays while the chime does.
      AmrEncoder encoder;
      for (std::size_t i = 0; i < 25; ++i) {
        AmrFrame frame{};
        const std::size_t length = encoder.Encode(ToneFrame(i), frame);
        ASSERT_TRUE(node_.SendVoiceBlock(std::span<const std::uint8_t>(frame.data(), length)));
      }
      ASSERT_TRUE(ChatHas("[private] DEMO02 : cleared to land")) << client_->Stderr();
      ASSERT_NO_FATAL_FAILURE(WaitForSounds(on, audio, 3));
      const std::string playback = audio.Path() + "/" + kAudioScriptPlaybackFile;
      ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return ReadSamples(playback).size() >= 23 * 160; })) << client_->Stderr();

      ASSERT_TRUE(node_.DropClient("TEST01"));
      ASSERT_TRUE(ChatHas("Disconnected from network")) << client_->Stderr();
      // The chat's input is turned off after the disconnection's sound.
      ASSERT_TRUE(Shows("control 7057 7003 kind=edit visible=1 enabled=0")) << Dump();
      ASSERT_NO_FATAL_FAILURE(WaitForSounds(on, audio, 4));
      // The quit stops what plays and closes its stream: whatever was played is in the log then.
      Quit();
    }();
    heard.logExists = std::ifstream(LogPath(audio)).good();
    heard.sounds = Lines(LogPath(audio));
    heard.samples = ReadSamples(audio.Path() + "/" + kAudioScriptSoundsFile);
    heard.playback = ReadSamples(audio.Path() + "/" + kAudioScriptPlaybackFile);
    return heard;
  }
};

TEST_F(SoundsEndToEnd, TheChimesPlayWithSoundsOnAndNoneWithThemOffWhileVoicePlaysTheSame) {
  const std::optional<SoundClip> notify = ReadSoundFile(program_ + "/NOTIFY.WAV");
  const std::optional<SoundClip> ding = ReadSoundFile(program_ + "/DING.WAV");
  ASSERT_TRUE(notify.has_value() && ding.has_value()) << "the chimes lie in the program folder";

  const Heard on = Run(true);
  ASSERT_FALSE(HasFatalFailure());
  const std::string notifyLine = "NOTIFY.WAV 22050 1 " + std::to_string(notify->Frames());
  const std::string dingLine = "DING.WAV 22050 1 " + std::to_string(ding->Frames());
  EXPECT_EQ(on.sounds, (std::vector<std::string>{notifyLine, notifyLine, dingLine, notifyLine}))
      << "the login, the pilot in range, his private message, the node link lost";
  std::vector<std::int16_t> expected;
  for (const SoundClip* clip : {&*notify, &*notify, &*ding, &*notify}) {
    expected.insert(expected.end(), clip->samples.begin(), clip->samples.end());
  }
  EXPECT_TRUE(on.samples == expected) << on.samples.size() << " samples heard, " << expected.size() << " played";

  const Heard off = Run(false);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(off.logExists) << JoinedLines(off.sounds);
  EXPECT_TRUE(off.samples.empty());
  EXPECT_GE(on.playback.size(), 23u * 160u);
  EXPECT_TRUE(on.playback == off.playback) << on.playback.size() << " voice samples with sounds, "
                                           << off.playback.size() << " without";
}

}  // namespace
