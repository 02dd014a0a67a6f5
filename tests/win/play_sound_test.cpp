// PlaySound and MessageBeep through the scripted sound device: which sound
// plays for each name and flags, and what the call answers; every call is
// recorded with its answer.
#include "win/sound.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/sample_file.h"
#include "support/sound_files.h"
#include "support/wait_until.h"
#include "win/msgbox.h"
#include "win/script_audio_library.h"

namespace {

// The longest wait for an asynchronous sound to be logged.
constexpr int kWaitMs = 20'000;

// A missing file yields an empty vector, because the stream fails and getline stops at once.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The sounds of this process go to the scripted device in a folder of the test's.
class PlaySoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(kAudioScriptVariable, audio.Path().c_str(), 1);
    // The played-sounds record is kept by the process. Clearing it makes its indices line up with
    // each test's calls.
    ClearPlayedSounds();
  }
  void TearDown() override {
    // A null sound stops anything still playing, before the device folder is unset.
    PlaySoundA(nullptr, nullptr, 0);
    ::unsetenv(kAudioScriptVariable);
  }
  std::vector<std::string> Log() const { return Lines(audio.Path() + "/" + kAudioScriptSoundsLog); }
  std::vector<std::int16_t> Heard() const { return ReadSamples(audio.Path() + "/" + kAudioScriptSoundsFile); }

  TempFolder audio;
  TempFolder files;
};

// The default sound's line: the beep of 120 ms at 22,050 Hz.
const std::string kBeepLine = std::string(kDefaultSoundName) + " 22050 1 2646";

TEST_F(PlaySoundTest, EachNameAndFlagsPlayTheirSoundAndAnswer) {
  // The inputs are a real 2205-frame mono WAV, a .WAV file that holds other bytes, a path that
  // does not exist, and a memory image whose bytes are never read.
  const std::string ding = files.Path() + "/DING.WAV";
  const std::vector<std::int16_t> chime = TwoToneSamples(2205, 1, 22050);
  ASSERT_TRUE(WriteWave(ding, SF_FORMAT_PCM_16, 22050, 1, chime));
  const std::string picture = files.Path() + "/PICTURE.WAV";
  std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n not a sound";
  const std::string missing = files.Path() + "/NOTIFY.WAV";
  const unsigned char image[4] = {'R', 'I', 'F', 'F'};  // a memory image: not a name, never read
  const char* memory = reinterpret_cast<const char*>(image);

  struct Case {
    const char* name;
    const char* sound;
    DWORD flags;
    BOOL result;
    std::string line;  // what the device plays, empty for nothing
  };
  // Each line reads name, rate, channels and frames, as in "DING.WAV 22050 1 2205".
  const std::vector<Case> cases = {
      {"a WAV file", ding.c_str(), SND_FILENAME | SND_NODEFAULT, TRUE, "DING.WAV 22050 1 2205"},
      {"no WAV file, no default", picture.c_str(), SND_FILENAME | SND_NODEFAULT, FALSE, ""},
      {"a missing file, no default", missing.c_str(), SND_FILENAME | SND_NODEFAULT, FALSE, ""},
      {"a folder, no default", files.Path().c_str(), SND_FILENAME | SND_NODEFAULT, FALSE, ""},
      {"a missing file: the default sound stands in", missing.c_str(), SND_FILENAME, TRUE, kBeepLine},
      {"a system sound", "SystemAsterisk", SND_ALIAS, TRUE, kBeepLine},
      {"a memory image, no default", memory, SND_MEMORY | SND_NODEFAULT, FALSE, ""},
      {"a memory image", memory, SND_MEMORY, TRUE, kBeepLine},
      {"a resource, no default", "DING", SND_RESOURCE | SND_NODEFAULT, FALSE, ""},
      {"a stop", nullptr, 0, TRUE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = Log().size();
    // Synchronous: the sound ended, and its line is written, when the call returns.
    EXPECT_EQ(PlaySoundA(c.sound, nullptr, c.flags), c.result);
    const std::vector<std::string> log = Log();
    // The log grows by one line only when something played. A FALSE answer or a stop adds none.
    ASSERT_EQ(log.size(), before + (c.line.empty() ? 0 : 1));
    if (!c.line.empty()) {
      EXPECT_EQ(log.back(), c.line);
    }
  }
  // The file's samples were heard as they are, the beep after them.
  const std::vector<std::int16_t> heard = Heard();
  ASSERT_GE(heard.size(), chime.size());
  EXPECT_EQ(std::vector<std::int16_t>(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(chime.size())), chime);
  // Three cases fell back to the default beep: the missing file, the system alias and the memory
  // image. That gives 2205 + 3 × 2646 = 10143 samples.
  EXPECT_EQ(heard.size(), chime.size() + 3 * 2646);

  const std::vector<PlayedSound> played = PlayedSounds();
  ASSERT_EQ(played.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // SND_RESOURCE includes the SND_MEMORY bit, so masking with SND_RESOURCE and comparing to
    // SND_MEMORY picks out memory calls only. Memory calls are recorded as "<memory>" and a null
    // sound as "".
    const bool isMemory = (cases[i].flags & SND_RESOURCE) == SND_MEMORY;
    EXPECT_EQ(played[i].name, isMemory ? "<memory>" : cases[i].sound != nullptr ? cases[i].sound : "");
    EXPECT_EQ(played[i].flags, cases[i].flags);
    EXPECT_EQ(played[i].result, cases[i].result);
  }
}

TEST_F(PlaySoundTest, AnAsynchronousSoundReturnsAtOnceAndPlaysOnItsOwn) {
  const std::string notify = files.Path() + "/NOTIFY.WAV";
  const std::vector<std::int16_t> chime = TwoToneSamples(4410, 2, 44100);
  ASSERT_TRUE(WriteWave(notify, SF_FORMAT_PCM_16, 44100, 2, chime));
  // It returns before the sound ends, so the test waits for the log line instead of reading it
  // right away.
  EXPECT_TRUE(PlaySoundA(notify.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT));
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return !Log().empty(); }));
  EXPECT_EQ(Log(), std::vector<std::string>{"NOTIFY.WAV 44100 2 4410"});
  EXPECT_EQ(Heard(), chime);
}

TEST_F(PlaySoundTest, MessageBeepPlaysTheDefaultSound) {
  // The beep count is cumulative for the process, so it is compared to the value read just before.
  const std::size_t beeps = MessageBeepCount();
  EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return !Log().empty(); }));
  EXPECT_EQ(Log(), std::vector<std::string>{kBeepLine});
  const std::vector<std::int16_t> heard = Heard();
  ASSERT_EQ(heard.size(), 2646u);
  // A mean square above 1e6 shows a real tone. Small first and last samples show the fade at each
  // end.
  EXPECT_GT(MeanSquare(heard), 1e6) << "a sound, not silence";
  EXPECT_LT(std::abs(heard.front()) + std::abs(heard.back()), 200) << "eased in and out";
}

}  // namespace
