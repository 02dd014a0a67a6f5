// Plays one sound file through the platform's sound player on the machine's
// sound system, as the program does, for the tests that point that system at
// a file: prints "output <name>" for PortAudio's default output device (or
// "output none"), then "played <answer>" once PlaySoundA returned.
//   tk_play_sound FILE
#include <cstdio>
#include <memory>

#include "win/portaudio_library.h"
#include "win/sound.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tk_play_sound FILE\n");
    return 2;
  }
  {
    PortAudioLibrary audio;
    if (audio.Initialize() == kAudioNoError) {
      const int device = audio.DefaultOutputDevice();
      const std::optional<AudioDeviceInfo> info = device >= 0 ? audio.DeviceInfo(device) : std::nullopt;
      std::printf("output %s\n", info.has_value() ? info->name.c_str() : "none");
      audio.Terminate();
    } else {
      std::printf("output none\n");
    }
  }
  const BOOL played = PlaySoundA(argv[1], nullptr, SND_FILENAME | SND_NODEFAULT);
  std::printf("played %d\n", played);
  return 0;
}
