// A sine tone sample by sample: the scripted microphone's signal and the
// short beep of the platform's own.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

// Sample `index` of a tone of `hertz` at `rate` samples a second.
inline std::int16_t SineToneSample(std::size_t index, double hertz, double amplitude, double rate) {
  const double t = static_cast<double>(index) / rate;
  return static_cast<std::int16_t>(amplitude * std::sin(2.0 * std::numbers::pi * hertz * t));
}
