/*
 * Sends sound-layer notices to the main trace in the error colour; a null PlaySoundA call stops
 * playback.
 */
#include "app/sound_setup.h"

#include "base/klib_settings.h"
#include "base/klib_trace.h"
#include "win/sound.h"

namespace {
void PrintSoundNotice(const char* text) { KlibMainTraceLine(Klib().Colour(kColourError), "%s", text); }
}  // namespace

void InstallSoundHooks() { SetSoundNotice(&PrintSoundNotice); }

void StopSounds() { PlaySoundA(nullptr, nullptr, 0); }
