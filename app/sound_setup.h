// The platform's sounds and the program: the one notice that no sound can be
// played goes to the chat window, and what plays stops at the quit.
#pragma once

// Start-up: the notice prints into the chat window.
void InstallSoundHooks();
// The ordered quit: the sound playing stops and its stream closes.
void StopSounds();
