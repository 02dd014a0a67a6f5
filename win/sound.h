// PlaySound and the beeps, played through the process's sound player
// (sound_player.h) on the default output device. Every call is also recorded
// with its answer, for tests.
#pragma once

#include <string>
#include <vector>

#include "win/module.h"
#include "win/types.h"

constexpr DWORD SND_SYNC = 0x00000000;
constexpr DWORD SND_ASYNC = 0x00000001;
constexpr DWORD SND_NODEFAULT = 0x00000002;
constexpr DWORD SND_MEMORY = 0x00000004;
constexpr DWORD SND_LOOP = 0x00000008;
constexpr DWORD SND_NOSTOP = 0x00000010;
constexpr DWORD SND_PURGE = 0x00000040;
constexpr DWORD SND_NOWAIT = 0x00002000;
constexpr DWORD SND_ALIAS = 0x00010000;
constexpr DWORD SND_FILENAME = 0x00020000;
constexpr DWORD SND_RESOURCE = 0x00040004;

// A file sound (SND_FILENAME) is read and played; SND_ASYNC returns at once,
// else the call returns when it ended. A new sound stops the one playing
// (SND_NOSTOP instead answers FALSE while one plays). A sound that cannot be
// read (a missing file, one that is no readable WAV file, a resource or a
// memory image, which this platform does not hold) answers FALSE with
// SND_NODEFAULT and plays nothing, and without it plays the default beep and
// answers TRUE, as does a system sound (SND_ALIAS). A null name or SND_PURGE
// stops what plays. SND_LOOP plays the sound once.
BOOL PlaySoundA(const char* sound, HMODULE module, DWORD flags);
inline BOOL PlaySound(const char* sound, HMODULE module, DWORD flags) { return PlaySoundA(sound, module, flags); }

// The short beep of the platform's own, asynchronous (MessageBeep's sound).
void PlayDefaultSound();
inline constexpr char kDefaultSoundName[] = "MessageBeep";

// Where the platform says, once, that no sound can be played (the chat window).
void SetSoundNotice(void (*notice)(const char* text));

struct PlayedSound {
  std::string name;  // empty for a stop
  DWORD flags = 0;
  BOOL result = FALSE;
};

// Oldest first.
std::vector<PlayedSound> PlayedSounds();
void ClearPlayedSounds();
