/*
 * Keeps one atomic hook pointer; the notifier loads it once, so an unregister in between cannot
 * leave it calling null.
 */
#include "core/transponder_mode_hook.h"

#include <atomic>

namespace {
std::atomic<void (*)()> g_transponderModeHook{nullptr};
}  // namespace

void SetTransponderModeHook(void (*hook)()) { g_transponderModeHook = hook; }

namespace ui_hook {
void TransponderModeChanged() {
  if (const auto hook = g_transponderModeHook.load()) hook();
}
}  // namespace ui_hook
