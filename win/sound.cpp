#include "win/sound.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "win/sine_tone.h"
#include "win/sound_file.h"
#include "win/sound_player.h"

namespace {

struct SoundLog {
  std::mutex mutex;
  std::vector<PlayedSound> played;
};

// Never destroyed: a worker may play a sound while the program ends.
SoundLog& Log() {
  static SoundLog* log = new SoundLog();
  return *log;
}

// Bounded, so a sound played in a loop for hours cannot grow the log without end.
constexpr std::size_t kLogLimit = 10'000;

void Record(std::string name, DWORD flags, BOOL result) {
  SoundLog& log = Log();
  std::lock_guard lock(log.mutex);
  if (log.played.size() >= kLogLimit) log.played.erase(log.played.begin());
  log.played.push_back(PlayedSound{std::move(name), flags, result});
}

// A 1 kHz tone of 120 ms, eased in and out over 5 ms so that it starts and ends without a click.
std::shared_ptr<const SoundClip> MakeDefaultSound() {
  constexpr int kRate = 22050;
  constexpr std::size_t kFrames = kRate * 120 / 1000;
  constexpr std::size_t kEase = kRate * 5 / 1000;
  auto clip = std::make_shared<SoundClip>();
  clip->name = kDefaultSoundName;
  clip->rate = kRate;
  clip->channels = 1;
  clip->samples.resize(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double ease = static_cast<double>(std::min({i, kFrames - 1 - i, kEase})) / kEase;
    clip->samples[i] = SineToneSample(i, 1000.0, 9000.0 * ease, kRate);
  }
  return clip;
}

const std::shared_ptr<const SoundClip>& DefaultSound() {
  static const std::shared_ptr<const SoundClip> clip = MakeDefaultSound();
  return clip;
}

bool IsSynchronous(DWORD flags) { return (flags & SND_ASYNC) == 0; }

}  // namespace

void PlayDefaultSound() { TheSoundPlayer().Play(DefaultSound()); }

void SetSoundNotice(void (*notice)(const char* text)) { TheSoundPlayer().SetNotice(notice); }

BOOL PlaySoundA(const char* sound, HMODULE, DWORD flags) {
  if (sound == nullptr || (flags & SND_PURGE) != 0) {
    Record(sound == nullptr ? std::string() : std::string(sound), flags, TRUE);
    TheSoundPlayer().Stop();
    return TRUE;
  }
  // SND_RESOURCE shares its low bit with SND_MEMORY; a memory image is not a
  // name, and no bytes are read from a buffer of unknown size.
  const bool memory = (flags & SND_RESOURCE) == SND_MEMORY;
  const std::string name = memory ? "<memory>" : std::string(sound);
  if ((flags & SND_NOSTOP) != 0 && TheSoundPlayer().Playing()) {
    Record(name, flags, FALSE);
    return FALSE;
  }
  std::shared_ptr<const SoundClip> clip;
  if ((flags & SND_ALIAS) != 0) {
    // The system's sounds are this platform's beep.
    clip = DefaultSound();
  } else if (!memory && (flags & SND_RESOURCE) != SND_RESOURCE) {
    if (std::optional<SoundClip> read = ReadSoundFile(name)) clip = std::make_shared<const SoundClip>(std::move(*read));
  }
  if (clip == nullptr) {
    if ((flags & SND_NODEFAULT) != 0) {
      Record(name, flags, FALSE);
      return FALSE;
    }
    clip = DefaultSound();
  }
  Record(name, flags, TRUE);
  TheSoundPlayer().Play(std::move(clip), IsSynchronous(flags));
  return TRUE;
}

std::vector<PlayedSound> PlayedSounds() {
  std::lock_guard lock(Log().mutex);
  return Log().played;
}

void ClearPlayedSounds() {
  std::lock_guard lock(Log().mutex);
  Log().played.clear();
}
