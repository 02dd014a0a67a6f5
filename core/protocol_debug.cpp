/*
 * Keeps the protocol debug switch in one process-wide atomic flag; relaxed ordering is enough
 * because no other data is published through it.
 */
#include "core/protocol_debug.h"

#include <atomic>

namespace {
std::atomic<bool> g_protocolDebug{false};
}  // namespace

bool ProtocolDebugOn() { return g_protocolDebug.load(std::memory_order_relaxed); }

void SetProtocolDebug(bool on) { g_protocolDebug.store(on, std::memory_order_relaxed); }

bool ToggleProtocolDebug() {
  bool was = g_protocolDebug.load(std::memory_order_relaxed);
  // Retries until the flip applies to the value last read, so two concurrent toggles both take
  // effect.
  while (!g_protocolDebug.compare_exchange_weak(was, !was, std::memory_order_relaxed)) {
  }
  return !was;
}
