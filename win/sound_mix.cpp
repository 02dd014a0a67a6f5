/*
 * Mixes one clip at a time into a stream's output buffer. Open sets the stream's format, Start
 * converts a clip to that format and replaces whatever plays, and MixInto, called from a stream
 * callback, adds the clip's samples into the buffer with clamping. Every path ends a sound through
 * EndLocked under mutex_, and the returned ended callback runs only after the lock is released, so
 * a callback that calls Start or Stop does not find mutex_ held.
 */
#include "win/sound_mix.h"

#include <algorithm>
#include <utility>

#include "win/sound_convert.h"

// The caller must hold mutex_; the pending callback is handed back and left null, so it runs only
// once.
std::function<void()> SoundMix::EndLocked() {
  sound_.samples.clear();
  at_ = 0;
  playing_.store(false);
  return std::exchange(ended_, nullptr);
}

// Changing the format ends the playing sound, whose samples were converted for the old format.
void SoundMix::Open(int rate, int channels) {
  std::function<void()> ended;
  {
    std::lock_guard lock(mutex_);
    ended = EndLocked();
    rate_ = rate;
    channels_ = channels;
  }
  if (ended) ended();
}

// Rate and channels of 0 are what IsOpen and Start treat as closed.
void SoundMix::Close() { Open(0, 0); }

bool SoundMix::IsOpen() const {
  std::lock_guard lock(mutex_);
  return rate_ > 0 && channels_ > 0;
}

bool SoundMix::Start(const SoundClip& clip, std::function<void()> ended) {
  int rate = 0;
  int channels = 0;
  {
    std::lock_guard lock(mutex_);
    rate = rate_;
    channels = channels_;
  }
  if (rate <= 0 || channels <= 0) return false;
  // Converted outside the lock: the stream's callback goes on meanwhile.
  SoundClip converted = ConvertSound(clip, rate, channels);
  std::function<void()> previous;
  bool started = false;
  {
    std::lock_guard lock(mutex_);
    // The stream may have gone, or changed, while the clip was converted.
    if (rate_ == rate && channels_ == channels) {
      previous = EndLocked();
      sound_ = std::move(converted);
      ended_ = std::move(ended);
      // An empty clip counts as started but not playing, and its callback waits for the next
      // Start, Stop or Open.
      playing_.store(!sound_.samples.empty());
      started = true;
    }
  }
  if (previous) previous();
  return started;
}

void SoundMix::Stop() {
  std::function<void()> ended;
  {
    std::lock_guard lock(mutex_);
    ended = EndLocked();
  }
  if (ended) ended();
}

void SoundMix::MixInto(std::int16_t* output, unsigned long frameCount) {
  // The relaxed flag check skips locking when nothing plays.
  if (!playing_.load(std::memory_order_relaxed) || output == nullptr) return;
  std::function<void()> ended;
  {
    // try_to_lock keeps the audio callback from waiting; while Start or Stop holds the lock, this
    // block gets no sound.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || sound_.samples.empty()) return;
    const std::size_t count =
        std::min(static_cast<std::size_t>(frameCount) * static_cast<std::size_t>(channels_), sound_.samples.size() - at_);
    for (std::size_t i = 0; i < count; ++i) {
      const int sum = output[i] + sound_.samples[at_ + i];
      // For example, 30000 plus 10000 is held at 32767.
      output[i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
    }
    at_ += count;
    if (at_ == sound_.samples.size()) ended = EndLocked();
  }
  if (ended) ended();
}

SoundMix& TheSoundMix() {
  // Never destroyed: a stream's callback may run while the program ends.
  static auto* mix = new SoundMix();
  return *mix;
}
