// Brings a sound to a rate and a channel count a device takes: stereo is
// mixed down to mono (or mono doubled), the rate changed by linear
// interpolation, which is enough for short chimes and beeps.
#pragma once

#include "win/sound_file.h"

SoundClip ConvertSound(const SoundClip& clip, int rate, int channels);
