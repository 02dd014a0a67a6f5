/*
 * Implements the ring's copies and waits. Positions name the last byte read and the last byte
 * written, so each copy starts one past its position. Writers check room with RingFree, then copy
 * through RingWriteNoWait. The waiting writers poll through a RingWaiter, which sleeps by default.
 * Nothing here takes a lock.
 */
#include "base/byte_ring.h"

#include <algorithm>
#include <cstring>

#include "win/clock.h"

namespace {
constexpr DWORD kWaitStepMs = 100;
constexpr DWORD kWaitLimitMs = 10'000;
constexpr std::uint32_t kBlockMoveFrom = 17;

class SleepingWaiter final : public RingWaiter {
 public:
  void Wait(DWORD milliseconds) override { Sleep(milliseconds); }
};

// Gives the next index, wrapping to 0 past the last byte: with Size 8, position 7 gives 0.
std::uint32_t Advance(const ByteRing& ring, std::uint32_t position) {
  return position + 1 == ring.Size() ? 0 : position + 1;
}

std::uint32_t UsedBetween(const ByteRing& ring, std::uint32_t read, std::uint32_t write) {
  if (read == write) return 0;
  if (read < write) return write - read;
  // Wrapped case: with capacity 7, read 6 and write 2 give 8 - 4 = 4 unread bytes, at indices 7,
  // 0, 1 and 2.
  return ring.capacity + 1 - (read - write);
}

// Copies after the write position, wrapping at the end of the storage.
void CopyIn(ByteRing& ring, const std::uint8_t* data, std::uint32_t n) {
  const std::uint32_t start = Advance(ring, ring.write.load(std::memory_order_relaxed));
  const std::uint32_t firstPart = std::min(n, ring.Size() - start);
  std::memcpy(ring.storage.data() + start, data, firstPart);
  if (firstPart < n) std::memcpy(ring.storage.data(), data + firstPart, n - firstPart);
  // The last byte copied becomes the write position. With Size 8, start 6 and n 4 fill 6, 7, 0 and
  // 1, so write becomes 1. The release store follows the copies.
  const std::uint32_t last = (start + n - 1) % ring.Size();
  ring.write.store(last, std::memory_order_release);
}

void CopyOut(ByteRing& ring, std::uint8_t* destination, std::uint32_t n) {
  const std::uint32_t start = Advance(ring, ring.read.load(std::memory_order_relaxed));
  if (destination != nullptr) {
    const std::uint32_t firstPart = std::min(n, ring.Size() - start);
    std::memcpy(destination, ring.storage.data() + start, firstPart);
    if (firstPart < n) std::memcpy(destination + firstPart, ring.storage.data(), n - firstPart);
  }
  ring.read.store((start + n - 1) % ring.Size(), std::memory_order_release);
}

// Tests the room every 100 ms for 10 s; true when the block fits.
bool WaitForRoom(ByteRing& ring, std::uint32_t n, RingWaiter& waiter) {
  // A block larger than capacity never fits, so it waits the full 10 s before failing.
  for (DWORD waited = 0; n > RingFree(ring);) {
    waiter.Wait(kWaitStepMs);
    waited += kWaitStepMs;
    if (waited >= kWaitLimitMs) return false;
  }
  return true;
}
}  // namespace

RingWaiter& DefaultRingWaiter() {
  static SleepingWaiter* waiter = new SleepingWaiter();
  return *waiter;
}

void RingInit(ByteRing& ring, std::uint32_t size) {
  // Storage is cut to this size, so a later call can never grow it back. Empty storage leaves
  // capacity 0, and then every write reports no room.
  if (size == 0 || size > ring.storage.size()) size = static_cast<std::uint32_t>(ring.storage.size());
  ring.storage = ring.storage.first(size);
  ring.capacity = size == 0 ? 0 : size - 1;
  ring.read.store(0, std::memory_order_relaxed);
  ring.write.store(0, std::memory_order_release);
}

void RingInit(ByteRing& ring, std::span<std::uint8_t> storage) {
  ring.storage = storage;
  RingInit(ring, static_cast<std::uint32_t>(storage.size()));
}

void RingReset(ByteRing& ring) {
  ring.read.store(0, std::memory_order_relaxed);
  ring.write.store(0, std::memory_order_release);
}

bool RingRewindIfEmpty(ByteRing& ring) {
  if (ring.read.load(std::memory_order_relaxed) != ring.write.load(std::memory_order_relaxed)) return false;
  RingReset(ring);
  return true;
}

std::uint32_t RingUsed(const ByteRing& ring) {
  return UsedBetween(ring, ring.read.load(std::memory_order_acquire), ring.write.load(std::memory_order_acquire));
}

std::uint32_t RingFree(const ByteRing& ring) { return ring.capacity - RingUsed(ring); }

DWORD RingRead(ByteRing& ring, std::uint8_t* destination, std::uint32_t n) {
  // A request for more than is stored moves nothing.
  if (n == 0) return RING_EMPTY;
  if (n > RingUsed(ring)) return RING_SHORT;
  CopyOut(ring, destination, n);
  return RING_OK;
}

void ZeroBytes(void* pointer, std::size_t n) {
  if (pointer != nullptr && n != 0) std::memset(pointer, 0, n);
}

DWORD RingWriteNoWait(ByteRing& ring, const std::uint8_t* data, std::uint32_t n) {
  if (n == 0) return RING_EMPTY;
  if (data == nullptr) return RING_NULL_BUFFER;
  if (n > RingFree(ring)) return RING_NO_ROOM;
  CopyIn(ring, data, n);
  return RING_OK;
}

DWORD RingWriteWait(ByteRing& ring, const std::uint8_t* data, std::uint32_t n, RingWaiter& waiter) {
  if (n == 0) return RING_EMPTY;
  if (!WaitForRoom(ring, n, waiter)) return RING_NO_ROOM;
  return RingWriteNoWait(ring, data, n);
}

DWORD RingWriteWaitFast(ByteRing& ring, const std::uint8_t* data, std::uint32_t n, RingWaiter& waiter) {
  // Each round is a full RingWriteWait plus a 100 ms pause. Only the pauses are counted, so up to
  // 100 rounds run before RING_NO_ROOM.
  if (n >= kBlockMoveFrom) return RingWriteWait(ring, data, n, waiter);
  for (DWORD slept = 0;; slept += kWaitStepMs) {
    const DWORD status = RingWriteWait(ring, data, n, waiter);
    if ((status & 0xFFFF) != RING_NO_ROOM) return status;
    waiter.Wait(kWaitStepMs);
    if (slept + kWaitStepMs >= kWaitLimitMs) return RING_NO_ROOM;
  }
}

DWORD RingWriteByteWait(ByteRing& ring, std::uint8_t byte, RingWaiter& waiter) {
  // Gives up after 100 misses, about 10 s with the default waiter.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (RingWriteNoWait(ring, &byte, 1) == RING_OK) return RING_OK;
    waiter.Wait(kWaitStepMs);
  }
  return RING_NO_ROOM;
}
