/*
 * Wraps PortAudio behind the AudioLibrary interface. Each object holds at most one stream. It is
 * either a callback stream (OpenStream, then StartStream, ended by CloseStream) or a blocking
 * write stream (OpenWriteStream opens and starts it, WriteStream feeds it, DrainStream stops it).
 * Most calls that touch PortAudio's process-wide state take one shared mutex. The object passes
 * itself as the stream's user data, so the static Callback can find it and Forward can hand the
 * samples to the stored callback and context.
 */
#include "win/portaudio_library.h"

#include <portaudio.h>

#include <mutex>

#include "win/sound_system_messages.h"

namespace {
// stream_ is held as void*; this turns it back into PortAudio's handle.
PaStream* AsStream(void* stream) { return static_cast<PaStream*>(stream); }

// PortAudio's start, device tables and stream list are the process's: the
// objects of the voice thread and of the sound thread take turns on them.
std::mutex& LibraryLock() {
  // A function-local static is built on first use, so every PortAudioLibrary in the process shares
  // this one mutex.
  static std::mutex lock;
  return lock;
}

// PortAudio calls this on its own audio thread with the object given to Pa_OpenStream; a null
// object answers paComplete, which ends the stream.
int Callback(const void* input, void* output, unsigned long frameCount, const PaStreamCallbackTimeInfo* timeInfo,
             PaStreamCallbackFlags statusFlags, void* self) {
  auto* library = static_cast<PortAudioLibrary*>(self);
  return library != nullptr ? PortAudioLibrary::Forward(library, input, output, frameCount) : paComplete;
}

// Only the device, channel count and latency come from the caller; every stream is fixed to
// interleaved 16-bit integer samples with no host-specific info.
PaStreamParameters Parameters(const AudioStreamParameters& side) {
  PaStreamParameters out{};
  out.device = side.device;
  out.channelCount = side.channelCount;
  out.sampleFormat = paInt16;
  out.suggestedLatency = side.suggestedLatency;
  out.hostApiSpecificStreamInfo = nullptr;
  return out;
}
}  // namespace

// A stream still open when the object goes is closed under the shared lock.
PortAudioLibrary::~PortAudioLibrary() {
  std::lock_guard lock(LibraryLock());
  if (stream_ != nullptr) Pa_CloseStream(AsStream(stream_));
}

// With no callback stored it answers paComplete; the casts to int16 match the paInt16 format set
// in Parameters.
int PortAudioLibrary::Forward(PortAudioLibrary* self, const void* input, void* output, unsigned long frameCount) {
  if (self->callback_ == nullptr) return paComplete;
  return self->callback_(static_cast<const std::int16_t*>(input), static_cast<std::int16_t*>(output), frameCount,
                         self->context_);
}

// QuietSoundSystemMessages runs before the lock and before Pa_Initialize, so whatever it sets is
// in place when PortAudio starts.
int PortAudioLibrary::Initialize() {
  QuietSoundSystemMessages();
  std::lock_guard lock(LibraryLock());
  return Pa_Initialize();
}

int PortAudioLibrary::Terminate() {
  std::lock_guard lock(LibraryLock());
  return Pa_Terminate();
}

int PortAudioLibrary::DeviceCount() {
  std::lock_guard lock(LibraryLock());
  return Pa_GetDeviceCount();
}

std::optional<AudioDeviceInfo> PortAudioLibrary::DeviceInfo(int device) {
  std::lock_guard lock(LibraryLock());
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  if (info == nullptr) return std::nullopt;
  AudioDeviceInfo out;
  out.name = info->name != nullptr ? info->name : "";
  out.hostApi = info->hostApi;
  out.maxInputChannels = info->maxInputChannels;
  out.maxOutputChannels = info->maxOutputChannels;
  out.defaultHighInputLatency = info->defaultHighInputLatency;
  out.defaultHighOutputLatency = info->defaultHighOutputLatency;
  out.defaultSampleRate = info->defaultSampleRate;
  return out;
}

std::optional<AudioHostApiInfo> PortAudioLibrary::HostApiInfo(int hostApi) {
  std::lock_guard lock(LibraryLock());
  const PaHostApiInfo* info = Pa_GetHostApiInfo(hostApi);
  if (info == nullptr) return std::nullopt;
  AudioHostApiInfo out;
  out.name = info->name != nullptr ? info->name : "";
  out.defaultInputDevice = info->defaultInputDevice;
  out.defaultOutputDevice = info->defaultOutputDevice;
  return out;
}

int PortAudioLibrary::DefaultInputDevice() {
  std::lock_guard lock(LibraryLock());
  return Pa_GetDefaultInputDevice();
}

int PortAudioLibrary::DefaultOutputDevice() {
  std::lock_guard lock(LibraryLock());
  return Pa_GetDefaultOutputDevice();
}

// A second open while a stream exists is refused with paStreamIsNotStopped. The stream is opened
// but not started, so StartStream must follow.
int PortAudioLibrary::OpenStream(const AudioStreamParameters& input, const AudioStreamParameters& output,
                                 double sampleRate, unsigned long framesPerBuffer, AudioStreamCallback callback,
                                 void* context) {
  std::lock_guard lock(LibraryLock());
  if (stream_ != nullptr) return paStreamIsNotStopped;
  const PaStreamParameters in = Parameters(input);
  const PaStreamParameters out = Parameters(output);
  // The callback and context are stored before the stream that carries this object exists; a
  // failed open clears them again.
  callback_ = callback;
  context_ = context;
  PaStream* stream = nullptr;
  const PaError error = Pa_OpenStream(&stream, &in, &out, sampleRate, framesPerBuffer, paClipOff, &Callback, this);
  if (error != paNoError) {
    callback_ = nullptr;
    context_ = nullptr;
    return error;
  }
  stream_ = stream;
  return paNoError;
}

int PortAudioLibrary::StartStream() {
  std::lock_guard lock(LibraryLock());
  // Without an open stream this answers paBadStreamPtr instead of calling PortAudio.
  return stream_ != nullptr ? Pa_StartStream(AsStream(stream_)) : paBadStreamPtr;
}

// PortAudio answers 1 for active, 0 for stopped, or a negative error.
int PortAudioLibrary::IsStreamActive() {
  return stream_ != nullptr ? Pa_IsStreamActive(AsStream(stream_)) : paBadStreamPtr;
}

// The fields are cleared even when Pa_CloseStream fails, so the object can open a new stream
// afterwards.
int PortAudioLibrary::CloseStream() {
  std::lock_guard lock(LibraryLock());
  if (stream_ == nullptr) return paBadStreamPtr;
  const PaError error = Pa_CloseStream(AsStream(stream_));
  stream_ = nullptr;
  callback_ = nullptr;
  context_ = nullptr;
  return error;
}

// Opening and starting happen in one step. If the start fails, the stream is closed and stream_
// stays null.
int PortAudioLibrary::OpenWriteStream(const AudioStreamParameters& output, double sampleRate, const std::string&) {
  std::lock_guard lock(LibraryLock());
  if (stream_ != nullptr) return paStreamIsNotStopped;
  const PaStreamParameters out = Parameters(output);
  PaStream* stream = nullptr;
  // No callback: the stream is written (PortAudio's blocking mode).
  PaError error =
      Pa_OpenStream(&stream, nullptr, &out, sampleRate, paFramesPerBufferUnspecified, paClipOff, nullptr, nullptr);
  if (error != paNoError) return error;
  error = Pa_StartStream(stream);
  if (error != paNoError) {
    Pa_CloseStream(stream);
    return error;
  }
  stream_ = stream;
  return paNoError;
}

// Pa_WriteStream blocks until PortAudio has taken all frameCount frames.
int PortAudioLibrary::WriteStream(const std::int16_t* frames, unsigned long frameCount) {
  if (stream_ == nullptr) return paBadStreamPtr;
  const PaError error = Pa_WriteStream(AsStream(stream_), frames, frameCount);
  // A device that ran dry meanwhile still took the frames.
  return error == paOutputUnderflowed ? paNoError : error;
}

// Pa_StopStream waits for queued output to play out; the stream stays open until CloseStream.
int PortAudioLibrary::DrainStream() {
  // Its own stream only, and it may wait a while: the others need not wait for it.
  return stream_ != nullptr ? Pa_StopStream(AsStream(stream_)) : paBadStreamPtr;
}

// The text comes from PortAudio's static table and is read without the lock.
std::string PortAudioLibrary::ErrorText(int error) {
  const char* text = Pa_GetErrorText(error);
  return text != nullptr ? text : "";
}

// Pa_Sleep blocks only the calling thread.
void PortAudioLibrary::Sleep(long milliseconds) { Pa_Sleep(milliseconds); }
