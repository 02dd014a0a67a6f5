// The sound file reader (libsndfile under PlaySound) on any bytes: a sound it
// reads has one or two channels, a rate in range, whole frames and at most
// ten seconds of them; the same bytes read from memory and from a file give
// the same sound; the sound converts to voice's form with its length kept.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "win/sound_convert.h"
#include "win/sound_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLibrary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySoundBytes memory(AsSpan(data, size));
  const std::optional<SoundClip> clip = ReadSound(memory, "fuzz.wav");
  const std::optional<SoundClip> fromFile = ReadSoundFile(WriteFuzzFile("fuzz.wav", AsSpan(data, size)));
  FUZZ_CHECK(clip.has_value() == fromFile.has_value());
  if (!clip.has_value()) return 0;
  FUZZ_CHECK(clip->channels >= 1 && clip->channels <= kSoundMaxChannels);
  FUZZ_CHECK(clip->rate >= kSoundMinRate && clip->rate <= kSoundMaxRate);
  FUZZ_CHECK(!clip->samples.empty() && clip->samples.size() % static_cast<std::size_t>(clip->channels) == 0);
  FUZZ_CHECK(clip->Frames() <= static_cast<std::size_t>(clip->rate) * kSoundMaxSeconds);
  FUZZ_CHECK(fromFile->rate == clip->rate && fromFile->channels == clip->channels &&
             fromFile->samples == clip->samples);

  const SoundClip voice = ConvertSound(*clip, 8000, 1);
  const double seconds = static_cast<double>(clip->Frames()) / clip->rate;
  FUZZ_CHECK(voice.channels == 1 && voice.rate == 8000);
  FUZZ_CHECK(std::fabs(static_cast<double>(voice.Frames()) - seconds * 8000) <= 1.0);
  return 0;
}
