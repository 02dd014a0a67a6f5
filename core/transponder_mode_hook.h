// The own transponder's mode character moved (the simulator's switch, a
// press on the dashboard): the window that shows it is told. The dashboard
// registers the hook when it is created; until then (and in tests of the
// lower folders) nothing happens. Called from the writer's thread, with no
// lock held.
#pragma once

// Replaces the hook; null unregisters it.
void SetTransponderModeHook(void (*hook)());

namespace ui_hook {
void TransponderModeChanged();
}  // namespace ui_hook
