// The scripted sound device that the whole program uses under test: its
// stream runs on its own, its microphone gives the tone, and what it plays is
// written to its folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/main_dialog_state.h"
#include "net/way_record.h"
#include "net/way_table_lock.h"
#include "scripted_audio.h"
#include "support/child_process.h"
#include "support/sample_file.h"
#include "tone.h"
#include "voice/voice_engine.h"
#include "win/keys.h"
#include "win/portaudio_library.h"
#include "win/script_audio_library.h"

namespace {

// Passed to SetOwnRadiosReader in SetUp; 122.80 is the frequency that the push-to-talk test also
// puts on its record, there written as 122.800.
OwnRadios OnCom1() { return {"122.80", "121.50", true, false, false}; }
// The top bit of stateFlags serves only as these tests' link-up marker; MarkedLinkUp reads it and
// is handed to the engine as its link check.
constexpr std::uint32_t kTestLinkUp = 0x80000000;
bool MarkedLinkUp(const WayRecord& record) { return (record.stateFlags & kTestLinkUp) != 0; }

class ScriptAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKeyStates();
    WayTableLock().Init();
    // The records are cleared before and after each test, so one test's records never reach the
    // next.
    for (WayRecord& record : WayTable()) record = WayRecord{};
    SetOwnRadiosReader(&OnCom1);
    g_joystickButtons = 0;
  }
  void TearDown() override {
    // The engine is stopped before the radios reader it was given is removed.
    engine.Stop();
    SetOwnRadiosReader(nullptr);
    ResetKeyStates();
    for (WayRecord& record : WayTable()) record = WayRecord{};
  }

  // Member order matters: the folder exists before the audio library that writes into it, and the
  // engine, declared last, is built from audio, output and node and is destroyed before them.
  TempFolder folder;
  ScriptAudioLibrary audio{folder.Path()};
  RecordingVoiceOutput output;
  RecordingNodeLink node;
  VoiceEngine engine{audio, output, node, &MarkedLinkUp};
};

TEST_F(ScriptAudioTest, TheEngineOpensItsMicrophoneAndSpeakerAndTheStreamRunsByItself) {
  ASSERT_EQ(engine.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return engine.Running(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(output.HasLine(std::string("Voice Input on ") + kScriptMicrophoneName));
  EXPECT_TRUE(output.HasLine(std::string("Voice Output on ") + kScriptSpeakerName));
  // Nothing received: the speaker plays silence, and silence is not written.
  engine.Stop();
  EXPECT_FALSE(engine.Running());
  // Only non-silent audio is written, so with nothing received the playback file stays empty.
  EXPECT_TRUE(ReadSamples(audio.PlaybackPath()).empty());
}

TEST_F(ScriptAudioTest, WhilePushToTalkIsHeldTheToneIsEncodedAndSent) {
  WayRecord& record = WayTable()[3];
  // A peer record on the own frequency with voiceFlags 0x04 and the link marked up, which gives
  // the sent frames somewhere to go.
  record.peerKind = 'P';
  record.voiceFlags = 0x04;
  CopyToField(record.frequencyA, "122.800");
  CopyToField(record.callsign, "AFR45");
  record.stateFlags |= kTestLinkUp;
  ASSERT_EQ(engine.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return engine.Running(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(node.Packets().empty()) << "nothing is sent before push-to-talk";

  // Left Control together with Left Windows acts as push-to-talk; releasing only the Windows key
  // ends the transmission.
  SetKeyState(VK_LCONTROL, true);
  SetKeyState(VK_LWIN, true);
  ASSERT_TRUE(WaitFor([&] { return node.Packets().size() >= 10; }, std::chrono::seconds(20)));
  SetKeyState(VK_LWIN, false);
  ASSERT_TRUE(WaitFor([&] { return !engine.Transmitting(); }, std::chrono::seconds(20)));

  // The frames carry the tone: decoded, they are far from silence.
  AmrDecoder decoder;
  double energy = 0.0;
  const auto packets = node.Packets();
  for (const auto& packet : packets) {
    // Each packet is 78 bytes with the voice frame starting at offset 57, which leaves 21 bytes,
    // the length the encoder gives in the next test.
    ASSERT_EQ(packet.size(), 78u);
    VoiceSamples samples{};
    ASSERT_TRUE(decoder.Decode(std::span<const std::uint8_t>(packet).subspan(57), samples));
    // Only the loudest decoded frame must pass, so quiet leading frames do not fail the test.
    energy = std::max(energy, MeanSquare(samples));
  }
  // A mean square of 1e6 is an RMS of 1000 in 16-bit units.
  EXPECT_GT(energy, 1e6);
}

TEST_F(ScriptAudioTest, ReceivedVoiceIsPlayedIntoThePlaybackFile) {
  ASSERT_EQ(engine.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return engine.Running(); }, std::chrono::seconds(20)));
  AmrEncoder encoder;
  constexpr std::size_t kFrames = 25;
  for (std::size_t i = 0; i < kFrames; ++i) {
    AmrFrame frame{};
    const std::size_t length = encoder.Encode(ToneFrame(i), frame);
    // One 160-sample block encodes to 21 bytes.
    ASSERT_EQ(length, 21u);
    engine.PlayReceived(std::span<const std::uint8_t>(frame.data(), length));
  }
  // Every decoded block is played whole and written as played (the decoder's
  // first blocks may still be silent, and silence is not written).
  ASSERT_TRUE(WaitFor([&] { return ReadSamples(audio.PlaybackPath()).size() >= (kFrames - 2) * 160; },
                      std::chrono::seconds(20)));
  // The wait above asks for at least (25 − 2) × 160 = 3680 samples, which allows two silent
  // leading blocks.
  const std::vector<std::int16_t> played = ReadSamples(audio.PlaybackPath());
  // Whole blocks only: a count that is not a multiple of 160 would mean part of a block was
  // written, and the total is at most 25 × 160 = 4000.
  EXPECT_EQ(played.size() % 160, 0u);
  EXPECT_LE(played.size(), kFrames * 160);
  EXPECT_GT(MeanSquare(played), 1e6);
}

TEST(ScriptAudioChoice, TheEnvironmentNamesTheScriptedDeviceElsePortAudio) {
  TempFolder folder;
  ::setenv(kAudioScriptVariable, folder.Path().c_str(), 1);
  // A folder in the variable selects the scripted device; an empty value, like an unset one,
  // selects PortAudio.
  std::unique_ptr<AudioLibrary> scripted(MakeProgramAudioLibrary());
  EXPECT_NE(dynamic_cast<ScriptAudioLibrary*>(scripted.get()), nullptr);
  // Device 0 of the scripted library is its microphone.
  EXPECT_EQ(scripted->DeviceInfo(0)->name, kScriptMicrophoneName);
  ::setenv(kAudioScriptVariable, "", 1);
  std::unique_ptr<AudioLibrary> empty(MakeProgramAudioLibrary());
  EXPECT_NE(dynamic_cast<PortAudioLibrary*>(empty.get()), nullptr);
  ::unsetenv(kAudioScriptVariable);
  std::unique_ptr<AudioLibrary> unset(MakeProgramAudioLibrary());
  EXPECT_NE(dynamic_cast<PortAudioLibrary*>(unset.get()), nullptr);
}

TEST(ScriptAudioStream, CallsOutOfOrderAreRefused) {
  TempFolder folder;
  ScriptAudioLibrary audio(folder.Path());
  // Before OpenStream, both start and close are refused with kScriptAudioNoStream.
  EXPECT_EQ(audio.StartStream(), kScriptAudioNoStream);
  EXPECT_EQ(audio.CloseStream(), kScriptAudioNoStream);
  const AudioStreamParameters mic{0, 1, 0.1};
  const AudioStreamParameters speaker{1, 1, 0.1};
  const auto silence = [](const std::int16_t*, std::int16_t*, unsigned long, void*) { return kAudioComplete; };
  // With the sides swapped, taking the speaker as input and the microphone as output, the open is
  // refused.
  EXPECT_EQ(audio.OpenStream(speaker, mic, 8000.0, 160, silence, nullptr), kScriptAudioNoStream);
  ASSERT_EQ(audio.OpenStream(mic, speaker, 8000.0, 160, silence, nullptr), kAudioNoError);
  ASSERT_EQ(audio.StartStream(), kAudioNoError);
  // A second open is refused while a stream is open.
  EXPECT_EQ(audio.OpenStream(mic, speaker, 8000.0, 160, silence, nullptr), kScriptAudioStreamOpen);
  // A callback that answers "complete" ends the stream.
  EXPECT_TRUE(WaitFor([&] { return audio.IsStreamActive() == 0; }, std::chrono::seconds(20)));
  // Closing still succeeds after the callback has completed the stream.
  EXPECT_EQ(audio.CloseStream(), kAudioNoError);
}

}  // namespace

namespace {

// The names asked for, followed by the device numbers and names expected to be opened and logged.
struct DeviceChoice {
  const char* input;
  const char* output;
  int inputDevice;
  int outputDevice;
  const char* inputName;
  const char* outputName;
};

class ScriptAudioDeviceTest : public ScriptAudioTest, public ::testing::WithParamInterface<DeviceChoice> {};

// Either microphone and either speaker open; an unknown name falls back to the default.
TEST_P(ScriptAudioDeviceTest, TheConfiguredDevicesAreTheOnesOpened) {
  const DeviceChoice& c = GetParam();
  // Empty names pick the defaults, as the first case shows.
  engine.SetDeviceNames(c.input, c.output);
  ASSERT_EQ(engine.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return engine.Running(); }, std::chrono::seconds(20)));
  EXPECT_EQ(audio.OpenedInput(), c.inputDevice);
  EXPECT_EQ(audio.OpenedOutput(), c.outputDevice);
  EXPECT_TRUE(output.HasLine(std::string("Voice Input on ") + c.inputName));
  EXPECT_TRUE(output.HasLine(std::string("Voice Output on ") + c.outputName));
}

// Cases: defaults; both second devices by name; the decorated default-speaker label with the
// second microphone; and an unknown microphone with a microphone's name given for the speaker.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ScriptAudioDeviceTest,
    ::testing::Values(
        DeviceChoice{"", "", kScriptMicrophone, kScriptSpeaker, kScriptMicrophoneName, kScriptSpeakerName},
        DeviceChoice{kScriptSecondMicrophoneName, kScriptSecondSpeakerName, kScriptSecondMicrophone,
                     kScriptSecondSpeaker, kScriptSecondMicrophoneName, kScriptSecondSpeakerName},
        DeviceChoice{"Script Microphone 2", "Script Speaker [ Default Output ]", kScriptSecondMicrophone,
                     kScriptSpeaker, kScriptSecondMicrophoneName, kScriptSpeakerName},
        // A speaker named as the microphone: a side takes only a device with channels for it.
        DeviceChoice{"Gone", kScriptSecondMicrophoneName, kScriptMicrophone, kScriptSpeaker, kScriptMicrophoneName,
                     kScriptSpeakerName}));

TEST_F(ScriptAudioTest, TheDeviceListsHoldBothPairsWithTheDefaultsMarked) {
  struct Collect final : VoiceDeviceList {
    std::vector<std::string> labels;
    void Clear() override { labels.clear(); }
    void SetRedraw(bool) override {}
    void Add(const std::string& label) override { labels.push_back(label); }
  } inputs, outputs;
  // Four labels in all, two per list, with the default listed first and carrying the bracketed
  // marker.
  EXPECT_EQ(engine.FillDeviceLists(&inputs, &outputs), 4);
  EXPECT_EQ(inputs.labels, (std::vector<std::string>{"Script Microphone [ Default Input ]", "Script Microphone 2"}));
  EXPECT_EQ(outputs.labels, (std::vector<std::string>{"Script Speaker [ Default Output ]", "Script Speaker 2"}));
}

}  // namespace
