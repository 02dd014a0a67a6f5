// The developers' protocol debug switch ("DBGP ON" / "DBGP OFF"): while it
// is on, every way traces the frames it receives and sends, as its verbose
// trace category would. Any thread.
#pragma once

bool ProtocolDebugOn();
void SetProtocolDebug(bool on);
// Flips it; the new state.
bool ToggleProtocolDebug();
