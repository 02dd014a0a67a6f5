/*
 * Implements a sound device that has no hardware behind it and offers two separate kinds of
 * stream. A duplex stream is opened by OpenStream and started by StartStream. Run then drives it
 * on its own thread: each period it hands a generated sine tone to the caller's callback and
 * appends any non-silent output to the playback file. A written stream is opened by
 * OpenWriteStream and blocks its caller: WriteStream sleeps until the frames written earlier would
 * have been heard, then appends the new block to the sounds file, and CloseWritten logs a summary
 * line. mutex_ guards the callback settings shared with Run, while atomics carry the stop and
 * active flags and the opened devices.
 */
#include "win/script_audio_library.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "win/portaudio_library.h"
#include "win/sine_tone.h"

ScriptAudioLibrary::ScriptAudioLibrary(std::string folder) : folder_(std::move(folder)) {}

namespace {
// Both open paths use this check, so any microphone pairs with any speaker, for example input 2
// with output 1.
bool IsSpeaker(int device) { return device == kScriptSpeaker || device == kScriptSecondSpeaker; }

// The cast to uint16 keeps the two's-complement bits, so -2 becomes 0xFFFE and is written as bytes
// FE then FF.
void WriteLittleEndian(std::FILE* file, const std::int16_t* samples, std::size_t count) {
  std::vector<std::uint8_t> bytes(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    const auto value = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Flushed block by block: a test reads the file while the program runs.
  std::fflush(file);
}
}  // namespace

// The thread is joined first, so Run has closed playback_ and the callback can no longer run once
// destruction goes on.
ScriptAudioLibrary::~ScriptAudioLibrary() {
  StopThread();
  CloseWritten();
}

// Indexes outside 0 to 3 give nullopt, matching DeviceCount's 4, and only the two speaker entries
// carry kScriptSpeakerChannels and kScriptSpeakerRate.
std::optional<AudioDeviceInfo> ScriptAudioLibrary::DeviceInfo(int device) {
  switch (device) {
    case kScriptMicrophone:
      return AudioDeviceInfo{kScriptMicrophoneName, 0, 1, 0, 0.1, 0.0};
    case kScriptSpeaker:
      return AudioDeviceInfo{kScriptSpeakerName, 0, 0, kScriptSpeakerChannels, 0.0, 0.1, kScriptSpeakerRate};
    case kScriptSecondMicrophone:
      return AudioDeviceInfo{kScriptSecondMicrophoneName, 0, 1, 0, 0.1, 0.0};
    case kScriptSecondSpeaker:
      return AudioDeviceInfo{kScriptSecondSpeakerName, 0, 0, kScriptSpeakerChannels, 0.0, 0.1, kScriptSpeakerRate};
    default:
      return std::nullopt;
  }
}

std::optional<AudioHostApiInfo> ScriptAudioLibrary::HostApiInfo(int hostApi) {
  // Only host API 0 exists.
  if (hostApi != 0) return std::nullopt;
  return AudioHostApiInfo{"Script", 0, 1};
}

int ScriptAudioLibrary::OpenStream(const AudioStreamParameters& input, const AudioStreamParameters& output,
                                   double sampleRate, unsigned long framesPerBuffer, AudioStreamCallback callback,
                                   void* context) {
  // A thread that ended on its own stays joinable until StopThread, so callers must CloseStream
  // before opening again.
  if (thread_.joinable() || written_.has_value()) return kScriptAudioStreamOpen;
  const bool microphone = input.device == kScriptMicrophone || input.device == kScriptSecondMicrophone;
  if (!microphone || !IsSpeaker(output.device) || callback == nullptr || sampleRate <= 0.0 || framesPerBuffer == 0) {
    return kScriptAudioNoStream;
  }
  // Run copies these under the same lock when it starts.
  std::lock_guard lock(mutex_);
  callback_ = callback;
  context_ = context;
  sampleRate_ = sampleRate;
  framesPerBuffer_ = framesPerBuffer;
  openedInput_.store(input.device);
  openedOutput_.store(output.device);
  return kAudioNoError;
}

int ScriptAudioLibrary::StartStream() {
  {
    std::lock_guard lock(mutex_);
    // OpenStream must have stored a callback first.
    if (callback_ == nullptr) return kScriptAudioNoStream;
  }
  if (thread_.joinable()) return kScriptAudioStreamOpen;
  // stop_ is reset here because a previous StopThread left it true, which would end Run at once.
  stop_.store(false);
  // Set before the thread exists, so IsStreamActive reads 1 as soon as StartStream returns.
  active_.store(true);
  thread_ = std::thread([this] { Run(); });
  return kAudioNoError;
}

int ScriptAudioLibrary::IsStreamActive() { return active_.load() ? 1 : 0; }

// Run checks stop_ once per period, so the join may wait up to one period plus one callback;
// clearing active_ afterwards also covers a thread that was never started.
void ScriptAudioLibrary::StopThread() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  active_.store(false);
}

int ScriptAudioLibrary::CloseStream() {
  // An open written stream is closed on its own, leaving any duplex stream and its thread
  // untouched.
  if (written_.has_value()) return CloseWritten();
  StopThread();
  std::lock_guard lock(mutex_);
  // A second close answers kScriptAudioNoStream.
  if (callback_ == nullptr) return kScriptAudioNoStream;
  callback_ = nullptr;
  context_ = nullptr;
  return kAudioNoError;
}

std::string ScriptAudioLibrary::ErrorText(int error) {
  // Any other code, including one this class never returns, reads as success.
  if (error == kScriptAudioNoStream) return "Invalid stream pointer";
  if (error == kScriptAudioStreamOpen) return "Stream is not stopped";
  return "Success";
}

void ScriptAudioLibrary::Sleep(long milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int ScriptAudioLibrary::OpenWriteStream(const AudioStreamParameters& output, double sampleRate,
                                        const std::string& title) {
  if (thread_.joinable() || written_.has_value()) return kScriptAudioStreamOpen;
  // Channel counts must lie between 1 and kScriptSpeakerChannels, and the negated test also
  // refuses a NaN rate.
  if (!IsSpeaker(output.device) || output.channelCount < 1 || output.channelCount > kScriptSpeakerChannels ||
      !(sampleRate > 0.0)) {
    return kScriptAudioNoStream;
  }
  openedOutput_.store(output.device);
  Written stream;
  stream.title = title;
  stream.rate = sampleRate;
  stream.channels = output.channelCount;
  stream.start = std::chrono::steady_clock::now();
  // The file is opened in append mode; if fopen fails, samples stays null, writes only advance the
  // frame count, and the pacing still holds.
  stream.samples = std::fopen(SoundsPath().c_str(), "ab");
  written_ = stream;
  return kAudioNoError;
}

std::chrono::steady_clock::time_point ScriptAudioLibrary::HeardAt() const {
  // For example, 4800 frames at 48000 Hz are heard 0.1 s after start.
  const auto played = std::chrono::duration<double>(static_cast<double>(written_->frames) / written_->rate);
  return written_->start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(played);
}

int ScriptAudioLibrary::WriteStream(const std::int16_t* frames, unsigned long frameCount) {
  if (!written_.has_value()) return kScriptAudioNoStream;
  // The device holds one block: the new one goes in once the last was heard.
  std::this_thread::sleep_until(HeardAt());
  if (written_->samples != nullptr) {
    // The sample count is frames times channels, so 480 stereo frames write 960 samples.
    WriteLittleEndian(written_->samples, frames, static_cast<std::size_t>(frameCount) * written_->channels);
  }
  written_->frames += frameCount;
  return kAudioNoError;
}

int ScriptAudioLibrary::DrainStream() {
  if (!written_.has_value()) return kScriptAudioNoStream;
  // Returns once the last written frame would have been heard.
  std::this_thread::sleep_until(HeardAt());
  return kAudioNoError;
}

int ScriptAudioLibrary::CloseWritten() {
  if (!written_.has_value()) return kScriptAudioNoStream;
  if (written_->samples != nullptr) std::fclose(written_->samples);
  // The log line is written even when the samples file never opened; the reset that follows lets a
  // new written stream open.
  if (std::FILE* log = std::fopen(SoundsLogPath().c_str(), "ab")) {
    std::fprintf(log, "%s %.0f %d %llu\n", written_->title.c_str(), written_->rate, written_->channels,
                 static_cast<unsigned long long>(written_->frames));
    std::fclose(log);
  }
  written_.reset();
  return kAudioNoError;
}

void ScriptAudioLibrary::Record(const std::int16_t* samples, unsigned long count) {
  // All-zero blocks are skipped so the file holds only audible blocks, and the file is opened
  // lazily on the first non-silent block.
  if (std::none_of(samples, samples + count, [](std::int16_t s) { return s != 0; })) return;
  if (playback_ == nullptr) playback_ = std::fopen(PlaybackPath().c_str(), "ab");
  if (playback_ == nullptr) return;
  WriteLittleEndian(playback_, samples, count);
}

void ScriptAudioLibrary::Run() {
  AudioStreamCallback callback = nullptr;
  void* context = nullptr;
  unsigned long frames = 0;
  double rate = 0.0;
  {
    std::lock_guard lock(mutex_);
    callback = callback_;
    context = context_;
    frames = framesPerBuffer_;
    rate = sampleRate_;
  }
  // For example, 160 frames at 8000 Hz give a 20 ms period.
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(frames) / rate));
  std::vector<std::int16_t> input(frames);
  std::vector<std::int16_t> output(frames);
  std::size_t toneIndex = 0;
  auto next = std::chrono::steady_clock::now();
  while (!stop_.load()) {
    // next advances from the start time rather than from now, so time spent in the callback does
    // not add up to drift.
    next += period;
    std::this_thread::sleep_until(next);
    // The tone is counted at 8 kHz, whatever the stream's rate.
    for (std::int16_t& sample : input) sample = SineToneSample(toneIndex++, kScriptToneHertz, kScriptToneAmplitude, 8000.0);
    // Zeroed first, so a callback that writes nothing yields silence, which Record skips.
    std::fill(output.begin(), output.end(), std::int16_t{0});
    const int answer = callback(input.data(), output.data(), frames, context);
    Record(output.data(), frames);
    // Any answer other than kAudioContinue ends the loop, and the block just produced has already
    // been recorded.
    if (answer != kAudioContinue) break;
  }
  // Closed on the thread that owns it; a later Run reopens the file and appends to it.
  if (playback_ != nullptr) {
    std::fclose(playback_);
    playback_ = nullptr;
  }
  // Cleared on the thread's own end, so IsStreamActive turns 0 even before StopThread runs.
  active_.store(false);
}

AudioLibrary* MakeProgramAudioLibrary() {
  const char* folder = std::getenv(kAudioScriptVariable);
  // The caller owns the returned object, and an empty variable falls back to PortAudio.
  if (folder != nullptr && *folder != '\0') return new ScriptAudioLibrary(folder);
  return new PortAudioLibrary();
}
