// Sounds mixed into another output stream of the process. Where the device
// takes one stream only and voice holds it, a sound cannot have a stream of
// its own: voice's stream opens this point while it runs and adds what the
// point holds to every block it plays, so the sound is heard over the voice,
// which is neither stopped nor delayed for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "win/sound_file.h"

class SoundMix {
 public:
  // ---- The stream's owner ----
  void Open(int rate, int channels);
  // The sound in it ends with the stream.
  void Close();
  // From the stream's callback: adds the sound's next frames, saturating.
  // Never waits: a block that meets the point busy goes out as it was.
  void MixInto(std::int16_t* output, unsigned long frameCount);

  // ---- The sound player ----
  bool IsOpen() const;
  // Replaces what the point holds by the clip, brought to the stream's rate
  // and channels; `ended` is called (without the point's lock) once its last
  // frame went out, or it was stopped. False when no stream holds the point.
  bool Start(const SoundClip& clip, std::function<void()> ended);
  void Stop();
  bool Playing() const { return playing_.load(); }

 private:
  // Takes the ended call out of the point, to be made after the lock.
  std::function<void()> EndLocked();

  mutable std::mutex mutex_;
  int rate_ = 0;
  int channels_ = 0;
  SoundClip sound_;
  std::size_t at_ = 0;  // the next sample
  std::function<void()> ended_;
  std::atomic<bool> playing_{false};
};

// The process's one point.
SoundMix& TheSoundMix();
