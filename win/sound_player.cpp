/*
 * Records requests on the caller's side and plays them on one worker thread: Play and Stop replace
 * `pending_` and bump the request counter, and Run takes the newest request, counts every earlier
 * one finished and plays it outside the lock. A sound goes to a stream of its own, converted when
 * the device refuses its format, else into the mix. Playback checks the counter as it goes, so a
 * newer request cuts it short. Waiters block on `changed_` until `finished_` reaches their number.
 */
#include "win/sound_player.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "win/script_audio_library.h"
#include "win/sound_convert.h"
#include "win/sound_mix.h"

SoundPlayer::SoundPlayer(AudioLibraryMaker makeLibrary, SoundMix& mix)
    : makeLibrary_(std::move(makeLibrary)), mix_(mix), thread_([this] { Run(); }) {}

SoundPlayer::~SoundPlayer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    // Bumping the counter makes the sound in progress superseded, so the stream's loop or the mix
    // wait ends and the join does not wait out the sound.
    requested_.fetch_add(1);
  }
  changed_.notify_all();
  thread_.join();
}

void SoundPlayer::SetNotice(std::function<void(const char*)> notice) {
  std::lock_guard lock(mutex_);
  notice_ = std::move(notice);
}

void SoundPlayer::Play(std::shared_ptr<const SoundClip> clip, bool wait, std::chrono::milliseconds bound) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(clip);
    id = requested_.fetch_add(1) + 1;
  }
  changed_.notify_all();
  if (wait) WaitFinished(id, bound);
}

bool SoundPlayer::Stop(std::chrono::milliseconds bound) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    pending_.reset();
    id = requested_.fetch_add(1) + 1;
  }
  changed_.notify_all();
  return WaitFinished(id, bound);
}

bool SoundPlayer::Playing() const {
  std::lock_guard lock(mutex_);
  return pending_ != nullptr || playing_;
}

bool SoundPlayer::WaitFinished(std::uint64_t id, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return finished_ >= id; });
}

void SoundPlayer::Wake() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void SoundPlayer::Notice() {
  std::function<void(const char*)> notice;
  {
    std::lock_guard lock(mutex_);
    if (noticed_) return;
    noticed_ = true;
    notice = notice_;
  }
  if (notice) notice(kNoSoundDeviceNotice);
}

void SoundPlayer::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return quit_ || requested_.load() != finished_; });
    if (quit_) break;
    // Example: Play A gets 1 and Play B gets 2 before the worker wakes; it takes id 2 with clip B,
    // sets finished_ to 1, which releases A's waiter, and plays B while A is never played.
    const std::uint64_t id = requested_.load();
    // The requests before it were stopped by it, those not begun included.
    finished_ = id - 1;
    const std::shared_ptr<const SoundClip> clip = std::exchange(pending_, nullptr);
    playing_ = clip != nullptr;
    changed_.notify_all();
    lock.unlock();
    if (clip != nullptr && clip->Frames() > 0) PlayOne(*clip, id);
    lock.lock();
    playing_ = false;
    finished_ = id;
    changed_.notify_all();
  }
  // On quit every request counts as finished, so no waiter stays blocked until its bound.
  finished_ = requested_.load();
  changed_.notify_all();
}

void SoundPlayer::PlayOne(const SoundClip& clip, std::uint64_t id) {
  // A missing maker or a library that fails to start leads straight to the mix; the notice comes
  // only when no stream holds the point either.
  const std::unique_ptr<AudioLibrary> library = makeLibrary_ ? makeLibrary_() : nullptr;
  if (library == nullptr || library->Initialize() != kAudioNoError) {
    if (!PlayMixed(clip, id)) Notice();
    return;
  }
  const bool played = PlayOnStream(*library, clip, id);
  library->Terminate();
  if (!played && !PlayMixed(clip, id)) Notice();
}

bool SoundPlayer::PlayOnStream(AudioLibrary& library, const SoundClip& clip, std::uint64_t id) {
  const int device = library.DefaultOutputDevice();
  const std::optional<AudioDeviceInfo> info = device >= 0 ? library.DeviceInfo(device) : std::nullopt;
  if (!info.has_value() || info->maxOutputChannels < 1) return false;
  AudioStreamParameters output{device, clip.channels, info->defaultHighOutputLatency};
  const SoundClip* playing = &clip;
  SoundClip converted;
  int opened = library.OpenWriteStream(output, clip.rate, clip.name);
  if (opened != kAudioNoError) {
    // The device's own rate and no more channels than it has.
    const int rate = info->defaultSampleRate >= kSoundMinRate ? static_cast<int>(std::lround(info->defaultSampleRate))
                                                              : clip.rate;
    const int channels = std::min(clip.channels, info->maxOutputChannels);
    // Retrying with the same rate and channels could only fail again.
    if (rate == clip.rate && channels == clip.channels) return false;
    converted = ConvertSound(clip, rate, channels);
    output.channelCount = channels;
    opened = library.OpenWriteStream(output, rate, clip.name);
    playing = &converted;
  }
  if (opened != kAudioNoError) return false;
  // Written in 20-ms pieces, so that a new sound or a stop ends this one soon.
  const std::size_t piece = static_cast<std::size_t>(std::max(playing->rate / 50, 1));
  const std::size_t frames = playing->Frames();
  const auto width = static_cast<std::size_t>(playing->channels);
  bool whole = true;
  for (std::size_t at = 0; at < frames; at += piece) {
    if (Superseded(id)) {
      whole = false;
      break;
    }
    const std::size_t count = std::min(piece, frames - at);
    if (library.WriteStream(playing->samples.data() + at * width, static_cast<unsigned long>(count)) != kAudioNoError) {
      whole = false;
      break;
    }
  }
  // Only a sound written whole is drained. Once the stream opened the sound counts as played, so a
  // failed write does not fall back to the mix.
  if (whole) library.DrainStream();
  library.CloseStream();
  return true;
}

bool SoundPlayer::PlayMixed(const SoundClip& clip, std::uint64_t id) {
  if (!mix_.Start(clip, [this] { Wake(); })) return false;
  std::unique_lock lock(mutex_);
  // The mix's ended call wakes this wait through Wake, and a new Play or Stop through its own
  // notify.
  changed_.wait(lock, [&] { return Superseded(id) || !mix_.Playing(); });
  lock.unlock();
  // Stopped by the next request: it goes, whether that one is mixed in its turn or not.
  if (Superseded(id)) mix_.Stop();
  return true;
}

SoundPlayer& TheSoundPlayer() {
  // Never destroyed: a worker may play a sound while the program ends.
  static auto* player = new SoundPlayer([] { return std::unique_ptr<AudioLibrary>(MakeProgramAudioLibrary()); },
                                        TheSoundMix());
  return *player;
}
