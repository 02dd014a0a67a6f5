// Plays sounds on the default output device, one at a time, from a thread
// of its own, so that an asynchronous PlaySound returns at once. A new
// sound stops the one still playing. Each sound has a stream of its own
// beside voice's, at the clip's rate and channels or, where the device
// refuses them, converted to its own rate and channels; where the device
// takes one stream only and voice holds it, the sound is mixed into voice's
// output (sound_mix.h). Without a device nothing is played, and the notice
// is given once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "win/audio_library.h"
#include "win/sound_file.h"

class SoundMix;

using AudioLibraryMaker = std::function<std::unique_ptr<AudioLibrary>()>;

// What the notice says.
inline constexpr char kNoSoundDeviceNotice[] = "[SND] No sound device: sounds are not played";

class SoundPlayer {
 public:
  // A library is made for each sound, so that the devices are those of the moment.
  SoundPlayer(AudioLibraryMaker makeLibrary, SoundMix& mix);
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Stops what plays and plays the clip. With `wait`, returns once it ended,
  // was stopped, or at most `bound` later.
  void Play(std::shared_ptr<const SoundClip> clip, bool wait = false,
            std::chrono::milliseconds bound = std::chrono::seconds(30));
  // Stops what plays; true once its stream is closed, within `bound`.
  bool Stop(std::chrono::milliseconds bound = std::chrono::seconds(2));
  // A sound is asked for or being played, from the Play call until it ended.
  bool Playing() const;
  // The plays and stops asked for so far.
  std::uint64_t Requests() const { return requested_.load(); }
  // Called once, from the player's thread, when a sound first finds no device.
  void SetNotice(std::function<void(const char*)> notice);

 private:
  void Run();
  void PlayOne(const SoundClip& clip, std::uint64_t id);
  bool PlayOnStream(AudioLibrary& library, const SoundClip& clip, std::uint64_t id);
  bool PlayMixed(const SoundClip& clip, std::uint64_t id);
  bool Superseded(std::uint64_t id) const { return requested_.load() != id; }
  bool WaitFinished(std::uint64_t id, std::chrono::milliseconds bound);
  void Wake();
  void Notice();

  AudioLibraryMaker makeLibrary_;
  SoundMix& mix_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<const SoundClip> pending_;
  std::atomic<std::uint64_t> requested_{0};
  std::uint64_t finished_ = 0;  // every request up to it has ended
  bool quit_ = false;
  bool playing_ = false;
  std::function<void(const char*)> notice_;
  bool noticed_ = false;
  std::thread thread_;
};

// The process's player, on the program's audio library (audio_library.h).
SoundPlayer& TheSoundPlayer();
