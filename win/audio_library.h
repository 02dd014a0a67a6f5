// The platform's audio devices, as the voice system and the sounds use them:
// device lists and defaults, and one stream per library object, either full
// duplex and driven by a callback on the library's own thread (voice), or
// output alone and written by its owner (sounds). The program uses PortAudio
// (portaudio_library.h), or the scripted device under test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

inline constexpr int kAudioNoError = 0;
// A device index that names no device (also the library's "no default").
inline constexpr int kAudioNoDevice = -1;
// A library that has no written streams (audio fakes that play no sounds).
inline constexpr int kAudioNoWrittenStreams = -9970;
// Callback answers.
inline constexpr int kAudioContinue = 0;
inline constexpr int kAudioComplete = 1;

struct AudioDeviceInfo {
  std::string name;  // UTF-8, as the library gives it
  int hostApi = 0;
  int maxInputChannels = 0;
  int maxOutputChannels = 0;
  double defaultHighInputLatency = 0.0;
  double defaultHighOutputLatency = 0.0;
  double defaultSampleRate = 0.0;
};

struct AudioHostApiInfo {
  std::string name;
  int defaultInputDevice = kAudioNoDevice;
  int defaultOutputDevice = kAudioNoDevice;
};

struct AudioStreamParameters {
  int device = kAudioNoDevice;
  int channelCount = 1;
  double suggestedLatency = 0.0;
};

// Signed 16-bit samples, interleaved by the stream's channels; either side may
// be null. Runs on the library's thread: it must neither block nor wait.
using AudioStreamCallback = int (*)(const std::int16_t* input, std::int16_t* output, unsigned long frameCount,
                                    void* context);

class AudioLibrary {
 public:
  virtual ~AudioLibrary() = default;

  // kAudioNoError or a negative library error.
  virtual int Initialize() = 0;
  virtual int Terminate() = 0;
  // The number of devices, or a negative library error.
  virtual int DeviceCount() = 0;
  virtual std::optional<AudioDeviceInfo> DeviceInfo(int device) = 0;
  virtual std::optional<AudioHostApiInfo> HostApiInfo(int hostApi) = 0;
  virtual int DefaultInputDevice() = 0;
  virtual int DefaultOutputDevice() = 0;

  // Opens the one stream (16-bit samples, no clipping); kAudioNoError or an error.
  virtual int OpenStream(const AudioStreamParameters& input, const AudioStreamParameters& output, double sampleRate,
                         unsigned long framesPerBuffer, AudioStreamCallback callback, void* context) = 0;
  virtual int StartStream() = 0;
  // 1 while the stream runs, 0 once it stopped or completed, negative on an error.
  virtual int IsStreamActive() = 0;
  // Once this returns the callback runs no more; a written stream stops at
  // once, what was written and not yet heard is dropped.
  virtual int CloseStream() = 0;

  // An output stream alone, which its owner writes (16-bit samples,
  // interleaved), opened and started at once; `title` names what it plays.
  virtual int OpenWriteStream(const AudioStreamParameters& output, double sampleRate, const std::string& title) {
    return kAudioNoWrittenStreams;
  }
  // Blocks until the device took the frames.
  virtual int WriteStream(const std::int16_t* frames, unsigned long frameCount) { return kAudioNoWrittenStreams; }
  // Waits until what was written has been heard.
  virtual int DrainStream() { return kAudioNoWrittenStreams; }

  virtual std::string ErrorText(int error) = 0;
  virtual void Sleep(long milliseconds) = 0;
};
