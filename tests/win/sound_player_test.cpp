// The sound player on a device the test scripts: each sound gets a stream
// at its own rate and channels, or converted to the device's; a new sound
// stops the one playing; a synchronous play returns once it ended; where the
// device takes one stream only the sound is mixed into voice's; without a
// device nothing plays and the notice comes once.
#include "win/sound_player.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/sound_files.h"
#include "support/wait_until.h"
#include "win/sound_mix.h"

namespace {

// Upper bound for every WaitUntil and Stop in these tests, so that a hang fails the test instead
// of blocking it.
constexpr int kWaitMs = 20'000;

// One output device shared by the libraries the player makes, one per sound.
struct ScriptedDevice {
  // ---- The script ----
  bool initializeFails = false;
  // Makes DeviceCount 0, DeviceInfo empty and DefaultOutputDevice kAudioNoDevice.
  bool noOutput = false;
  bool busy = false;         // taken by another stream: refuses every one
  int onlyRate = 0;          // when set, the one rate it takes
  // The most channels a stream may open with, also reported in DeviceInfo.
  int channels = 2;
  // Reported in DeviceInfo as the device's own rate.
  double ownRate = 48000.0;

  // One record for each opened stream, kept after close so tests can inspect what it received.
  struct Stream {
    std::string title;
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    bool drained = false;
    bool closed = false;
  };

  // While held, a write waits (the device is full) until released.
  void Hold() {
    std::lock_guard lock(mutex);
    held = true;
  }
  // The flag is cleared under the lock, and waiting writers are woken only after the lock is
  // released.
  void Release() {
    {
      std::lock_guard lock(mutex);
      held = false;
    }
    changed.notify_all();
  }
  // A copy taken under the lock, so it is safe to read while the player's writes go on.
  std::vector<Stream> Streams() {
    std::lock_guard lock(mutex);
    return streams;
  }
  // How many writes are blocked in WriteStream right now; tests poll it to know that the player
  // has reached a write.
  int Waiting() {
    std::lock_guard lock(mutex);
    return waiting;
  }

  // Guards held, waiting and streams, which the player's thread and the test's thread both touch.
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  int waiting = 0;
  std::vector<Stream> streams;
};

// One library per sound, all sharing one ScriptedDevice; stream_ indexes device_.streams, or is −1
// when none is open.
class ScriptedDeviceLibrary final : public AudioLibrary {
 public:
  explicit ScriptedDeviceLibrary(ScriptedDevice& device) : device_(device) {}
  int Initialize() override { return device_.initializeFails ? -1 : kAudioNoError; }
  int Terminate() override { return kAudioNoError; }
  int DeviceCount() override { return device_.noOutput ? 0 : 1; }
  std::optional<AudioDeviceInfo> DeviceInfo(int device) override {
    if (device != 0 || device_.noOutput) return std::nullopt;
    return AudioDeviceInfo{"Speaker", 0, 0, device_.channels, 0.0, 0.05, device_.ownRate};
  }
  std::optional<AudioHostApiInfo> HostApiInfo(int) override { return std::nullopt; }
  int DefaultInputDevice() override { return kAudioNoDevice; }
  int DefaultOutputDevice() override { return device_.noOutput ? kAudioNoDevice : 0; }
  // Callback streams are always refused here, so only write streams are opened.
  int OpenStream(const AudioStreamParameters&, const AudioStreamParameters&, double, unsigned long,
                 AudioStreamCallback, void*) override {
    return -1;
  }
  int StartStream() override { return -1; }
  int IsStreamActive() override { return 0; }
  // Marks the stream closed but keeps its record; with no open stream it returns −1.
  int CloseStream() override {
    std::lock_guard lock(device_.mutex);
    if (stream_ < 0) return -1;
    device_.streams[static_cast<std::size_t>(stream_)].closed = true;
    stream_ = -1;
    return kAudioNoError;
  }
  int OpenWriteStream(const AudioStreamParameters& output, double rate, const std::string& title) override {
    std::lock_guard lock(device_.mutex);
    // Refused with −2 when the device is busy, when another device is asked for, or when there are
    // more channels than the device has.
    if (device_.busy || output.device != 0 || output.channelCount > device_.channels) return -2;
    // Refused with −3 when a rate is scripted and the asked rate differs, for example 22050
    // against onlyRate 48000.
    if (device_.onlyRate != 0 && static_cast<int>(rate) != device_.onlyRate) return -3;
    ScriptedDevice::Stream stream;
    stream.title = title;
    stream.rate = static_cast<int>(rate);
    stream.channels = output.channelCount;
    device_.streams.push_back(stream);
    stream_ = static_cast<int>(device_.streams.size()) - 1;
    return kAudioNoError;
  }
  // count is in frames, so count × channels samples are appended. Each call first waits as long as
  // the device is held, and counts itself in waiting meanwhile.
  int WriteStream(const std::int16_t* frames, unsigned long count) override {
    std::unique_lock lock(device_.mutex);
    ++device_.waiting;
    // The predicate is checked again after each wake, so a spurious wakeup cannot pass a held
    // device.
    device_.changed.wait(lock, [&] { return !device_.held; });
    --device_.waiting;
    ScriptedDevice::Stream& stream = device_.streams[static_cast<std::size_t>(stream_)];
    stream.samples.insert(stream.samples.end(), frames, frames + count * static_cast<unsigned long>(stream.channels));
    return kAudioNoError;
  }
  // Drained means played out; a stopped stream is closed without this.
  int DrainStream() override {
    std::lock_guard lock(device_.mutex);
    device_.streams[static_cast<std::size_t>(stream_)].drained = true;
    return kAudioNoError;
  }
  std::string ErrorText(int) override { return {}; }
  void Sleep(long) override {}

 private:
  ScriptedDevice& device_;
  int stream_ = -1;
};

// A two-tone clip of `frames` frames at the given rate and channels, shared and const as Play
// takes it.
std::shared_ptr<const SoundClip> Clip(const std::string& name, int rate, int channels, std::size_t frames) {
  auto clip = std::make_shared<SoundClip>();
  clip->name = name;
  clip->rate = rate;
  clip->channels = channels;
  clip->samples = TwoToneSamples(frames, channels, rate);
  return clip;
}

class SoundPlayerTest : public ::testing::Test {
 protected:
  SoundPlayerTest() {
    // Notices are stored under noticesMutex, which Notices also takes.
    player.SetNotice([this](const char* text) {
      std::lock_guard lock(noticesMutex);
      notices.emplace_back(text);
    });
  }
  std::vector<std::string> Notices() {
    std::lock_guard lock(noticesMutex);
    return notices;
  }

  ScriptedDevice device;
  SoundMix mix;
  std::mutex noticesMutex;
  std::vector<std::string> notices;
  // Declared after device and mix, so it is built after them and destroyed before them; its
  // factory captures `this` to reach the device.
  SoundPlayer player{[this] { return std::make_unique<ScriptedDeviceLibrary>(device); }, mix};
};

TEST_F(SoundPlayerTest, ASoundPlaysWholeOnAStreamOfItsOwnAtItsRateAndChannels) {
  const auto clip = Clip("DING.WAV", 22050, 2, 10'000);
  // Synchronous: the stream is written, drained and closed by the time Play returns.
  player.Play(clip, true);
  const auto streams = device.Streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].title, "DING.WAV");
  EXPECT_EQ(streams[0].rate, 22050);
  EXPECT_EQ(streams[0].channels, 2);
  EXPECT_EQ(streams[0].samples, clip->samples);
  EXPECT_TRUE(streams[0].drained) << "a synchronous play returns once the sound was heard";
  EXPECT_TRUE(streams[0].closed);
  EXPECT_FALSE(player.Playing());
  EXPECT_TRUE(Notices().empty());
}

TEST_F(SoundPlayerTest, WhatTheDeviceRefusesIsConvertedToItsOwnRateAndChannels) {
  // The clip's 22,050 Hz stereo is refused, so the player must convert it. One second of input
  // becomes 48,000 mono samples.
  device.onlyRate = 48000;
  device.channels = 1;
  const auto clip = Clip("NOTIFY.WAV", 22050, 2, 22050);
  player.Play(clip, true);
  const auto streams = device.Streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].rate, 48000);
  EXPECT_EQ(streams[0].channels, 1);
  EXPECT_EQ(streams[0].samples.size(), 48000u) << "one second still";
  EXPECT_TRUE(streams[0].drained);
}

TEST_F(SoundPlayerTest, ANewSoundStopsTheOneStillPlaying) {
  // Held from the start, so the first write blocks.
  device.Hold();
  // 80,000 frames at 8 kHz make ten seconds, far longer than the test takes.
  const auto first = Clip("NOTIFY.WAV", 8000, 1, 80'000);
  const auto second = Clip("DING.WAV", 8000, 1, 4'000);
  player.Play(first);
  EXPECT_TRUE(player.Playing()) << "from the call on";
  // One blocked write means the player's thread is inside the first stream's first write.
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return device.Waiting() == 1; }));
  EXPECT_TRUE(player.Playing());
  player.Play(second);
  device.Release();
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] {
    const auto streams = device.Streams();
    return streams.size() == 2 && streams[1].closed;
  }));
  const auto streams = device.Streams();
  EXPECT_EQ(streams[0].title, "NOTIFY.WAV");
  EXPECT_TRUE(streams[0].closed);
  EXPECT_FALSE(streams[0].drained) << "stopped, not played out";
  // 160 samples are 20 ms at 8 kHz: the write blocked when the second Play came lands, and nothing
  // after it.
  EXPECT_EQ(streams[0].samples.size(), 160u) << "the one 20-ms piece that was waiting";
  EXPECT_EQ(streams[1].title, "DING.WAV");
  EXPECT_EQ(streams[1].samples, second->samples);
  EXPECT_TRUE(streams[1].drained);
}

TEST_F(SoundPlayerTest, StopEndsTheSoundAndReturnsOnceItsStreamIsClosed) {
  device.Hold();
  player.Play(Clip("NOTIFY.WAV", 8000, 1, 80'000));
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return device.Waiting() == 1; }));
  bool stopped = false;
  // Stop runs on its own thread because it waits for the stream to close, which cannot happen
  // while the write is held.
  std::thread stopper([&] { stopped = player.Stop(std::chrono::milliseconds(kWaitMs)); });
  // Two requests, the play and the stop, are taken as the stop having been received before the
  // write is let go.
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return player.Requests() == 2; }));
  device.Release();
  stopper.join();
  EXPECT_TRUE(stopped);
  const auto streams = device.Streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_TRUE(streams[0].closed);
  EXPECT_FALSE(streams[0].drained);
  EXPECT_FALSE(player.Playing());
}

TEST_F(SoundPlayerTest, WithoutADeviceNothingPlaysAndTheNoticeComesOnce) {
  struct Case {
    const char* name;
    bool initializeFails;
    bool noOutput;
    bool busy;
  };
  // Three ways of having no device. Each case gets its own device, mix and player, so the
  // one-notice rule is checked fresh each time.
  for (const Case& c : {Case{"no sound system", true, false, false}, Case{"no output device", false, true, false},
                        Case{"the device refuses the stream", false, false, true}}) {
    SCOPED_TRACE(c.name);
    ScriptedDevice none;
    none.initializeFails = c.initializeFails;
    none.noOutput = c.noOutput;
    none.busy = c.busy;
    // Never opened, so there is no mix to fall back on either.
    SoundMix closed;
    std::vector<std::string> told;
    SoundPlayer alone([&] { return std::make_unique<ScriptedDeviceLibrary>(none); }, closed);
    alone.SetNotice([&](const char* text) { told.emplace_back(text); });
    alone.Play(Clip("DING.WAV", 8000, 1, 800), true);
    alone.Play(Clip("NOTIFY.WAV", 8000, 1, 800), true);
    EXPECT_TRUE(none.Streams().empty());
    // Two failed plays, yet exactly one notice.
    EXPECT_EQ(told, std::vector<std::string>{kNoSoundDeviceNotice});
  }
}

// Voice's stream as its callback would meet the mix point: blocks of 160 frames at 8 kHz.
std::vector<std::int16_t> MixedBlock(SoundMix& point, std::int16_t voice) {
  // Fills a 160-frame block with a constant voice value and lets the mix point add the sound into
  // it.
  std::vector<std::int16_t> block(160, voice);
  point.MixInto(block.data(), block.size());
  return block;
}

TEST_F(SoundPlayerTest, WhereTheDeviceTakesOneStreamTheSoundIsMixedIntoVoices) {
  // Every stream is refused, and the mix is open at 8 kHz mono, so the sound has to go through the
  // mix.
  device.busy = true;
  mix.Open(8000, 1);
  const auto clip = Clip("DING.WAV", 8000, 1, 400);
  player.Play(clip);
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return mix.Playing(); }));
  std::vector<std::int16_t> heard;
  // Three blocks make 480 samples: the clip's 400 frames, then 80 samples of voice alone.
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::int16_t> block = MixedBlock(mix, 100);
    heard.insert(heard.end(), block.begin(), block.end());
  }
  for (std::size_t i = 0; i < heard.size(); ++i) {
    ASSERT_EQ(heard[i], 100 + (i < clip->samples.size() ? clip->samples[i] : 0)) << i;
  }
  EXPECT_FALSE(mix.Playing());
  EXPECT_TRUE(device.Streams().empty());
  // The player is free again once the mixed sound ended.
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return !player.Playing(); }));
  EXPECT_TRUE(Notices().empty());
}

TEST_F(SoundPlayerTest, AMixedSoundIsConvertedToVoicesFormAndHeldInRange) {
  device.busy = true;
  mix.Open(8000, 1);
  auto loud = std::make_shared<SoundClip>();
  loud->name = "loud";
  loud->rate = 16000;
  loud->channels = 2;
  // One second of 16 kHz stereo at a constant 30000; the mix is 8 kHz mono.
  loud->samples = std::vector<std::int16_t>(16000 * 2, 30000);
  player.Play(loud);
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return mix.Playing(); }));
  // 10000 + 30000 = 40000 is held at 32767; with −10000 the sum 20000 shows that the converted
  // sound is still 30000 per sample.
  EXPECT_EQ(MixedBlock(mix, 10000), std::vector<std::int16_t>(160, 32767));
  EXPECT_EQ(MixedBlock(mix, -10000), std::vector<std::int16_t>(160, 20000));
  // A stop takes the rest away.
  EXPECT_TRUE(player.Stop(std::chrono::milliseconds(kWaitMs)));
  EXPECT_FALSE(mix.Playing());
  // After the stop, the block is the voice value alone.
  EXPECT_EQ(MixedBlock(mix, 7), std::vector<std::int16_t>(160, 7));
}

}  // namespace
