/*
 * Converts a clip in two steps: WithChannels first remaps its channels, then ConvertSound
 * resamples that buffer by linear interpolation between neighbouring frames. A nonpositive rate or
 * channel count on either side yields an empty clip that carries the target format.
 */
#include "win/sound_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// The clip's frames in `channels` channels: the mean of both to mono, one copied to two.
std::vector<std::int16_t> WithChannels(const SoundClip& clip, int channels) {
  if (clip.channels == channels) return clip.samples;
  const std::size_t frames = clip.Frames();
  std::vector<std::int16_t> out;
  out.reserve(frames * static_cast<std::size_t>(channels));
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const std::int16_t* in = clip.samples.data() + frame * static_cast<std::size_t>(clip.channels);
    int sum = 0;
    for (int c = 0; c < clip.channels; ++c) sum += in[c];
    for (int c = 0; c < channels; ++c) {
      // Mixing down takes the truncated integer mean, so 100 and -51 give 49/2 = 24, while mixing
      // up copies in[c % clip.channels], so mono 7 becomes 7, 7.
      out.push_back(channels < clip.channels ? static_cast<std::int16_t>(sum / clip.channels) : in[c % clip.channels]);
    }
  }
  return out;
}
}  // namespace

SoundClip ConvertSound(const SoundClip& clip, int rate, int channels) {
  SoundClip out;
  out.name = clip.name;
  out.rate = rate;
  out.channels = channels;
  if (clip.rate <= 0 || rate <= 0 || channels <= 0 || clip.channels <= 0) return out;
  const std::vector<std::int16_t> in = WithChannels(clip, channels);
  const std::size_t frames = clip.Frames();
  if (rate == clip.rate || frames == 0) {
    out.samples = in;
    return out;
  }
  const auto width = static_cast<std::size_t>(channels);
  const double step = static_cast<double>(clip.rate) / rate;
  // For example, 10 frames going from 22050 Hz to 48000 Hz have step 0.459375, and 10/0.459375 =
  // 21.77 rounds up to 22 frames.
  const auto outFrames = static_cast<std::size_t>(std::ceil(static_cast<double>(frames) / step));
  out.samples.reserve(outFrames * width);
  for (std::size_t frame = 0; frame < outFrames; ++frame) {
    const double at = static_cast<double>(frame) * step;
    // Both neighbours are clamped to the last frame, so the final frames repeat it rather than
    // reading past the buffer.
    const auto before = std::min(static_cast<std::size_t>(at), frames - 1);
    const std::size_t after = std::min(before + 1, frames - 1);
    const double share = at - static_cast<double>(before);
    for (std::size_t c = 0; c < width; ++c) {
      // At 2.5, frames 2 and 3 are weighted half each.
      const double value = in[before * width + c] * (1.0 - share) + in[after * width + c] * share;
      out.samples.push_back(static_cast<std::int16_t>(std::lround(value)));
    }
  }
  return out;
}
