// A continuous sine tone in 20-ms frames at 8 kHz: the scripted capture's
// signal, and a known input for the codec.
#pragma once

#include <cstddef>

#include "voice/amr_codec.h"
#include "win/script_audio_library.h"
#include "win/sine_tone.h"

// Frame `index` of the tone.
inline VoiceSamples ToneFrame(std::size_t index, double hertz = kScriptToneHertz,
                              double amplitude = kScriptToneAmplitude) {
  VoiceSamples samples{};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = SineToneSample(index * samples.size() + i, hertz, amplitude, 8000.0);
  }
  return samples;
}
