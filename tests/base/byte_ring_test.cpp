/*
 * Tests a circular byte buffer: one slot of its storage always stays free, reads and writes keep
 * order across the wrap, an empty ring can rewind to the start of its storage, and the free share
 * is reported in percent. Waiting writes take a `RingWaiter`, so the tests swap in waiters that
 * count or drain instead of sleeping, and read the retry limits from those counts. The last test
 * checks that `CCircBuf`'s lock calls do nothing until `Init` and again after `Delete`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "base/byte_ring.h"
#include "base/circ_buf.h"

namespace {
// Counts the waits instead of sleeping through them.
class CountingWaiter final : public RingWaiter {
 public:
  // Records each wait's count and length and returns at once, so a give-up after many waits costs
  // no real time.
  void Wait(DWORD milliseconds) override {
    ++waits;
    waitedMs += milliseconds;
  }
  int waits = 0;
  DWORD waitedMs = 0;
};

struct Ring {
  // The vector is 16 bytes longer than the span handed to `RingInit`, so the ring sees exactly
  // `size` bytes while the storage has slack past its end.
  explicit Ring(std::uint32_t size) : storage(size + 16) { RingInit(ring, std::span(storage.data(), size)); }
  std::vector<std::uint8_t> storage;
  ByteRing ring;
};

// Ascending bytes from `first`, so order errors show up: `Bytes(3)` is 1, 2, 3, and the values
// wrap past 255.
std::vector<std::uint8_t> Bytes(std::uint32_t n, std::uint8_t first = 1) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}
}  // namespace

// One slot is kept empty so a full ring can be told from an empty one: size 10 takes 9 bytes, the
// tenth is refused, and one read makes room again.
TEST(ByteRing, SizeTenHoldsNineBytes) {
  Ring r(10);
  const std::uint8_t b = 7;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(CCircBuf::WriteByte(r.ring, b), RING_OK) << i;
  EXPECT_EQ(CCircBuf::WriteByte(r.ring, b), RING_NO_ROOM);
  EXPECT_EQ(RingFree(r.ring), 0u);
  EXPECT_EQ(CCircBuf::ReadByte(r.ring), 7u);
  EXPECT_EQ(CCircBuf::WriteByte(r.ring, b), RING_OK);
}

// A read of 5 with only 3 held answers `RING_SHORT` and takes nothing; a zero-length read answers
// `RING_EMPTY`; a null destination drops the bytes. `ReadByte` returns the byte or, once the ring
// is empty, the status code.
TEST(ByteRing, ShortReadLeavesBytesAndNullDrops) {
  Ring r(10);
  const auto data = Bytes(3);
  ASSERT_EQ(CCircBuf::Write(r.ring, data.data(), 3), RING_OK);
  std::array<std::uint8_t, 5> out{};
  EXPECT_EQ(RingRead(r.ring, out.data(), 5), RING_SHORT);
  EXPECT_EQ(RingUsed(r.ring), 3u);
  EXPECT_EQ(RingRead(r.ring, out.data(), 0), RING_EMPTY);
  EXPECT_EQ(RingRead(r.ring, nullptr, 2), RING_OK);
  EXPECT_EQ(CCircBuf::ReadByte(r.ring), 3u);
  EXPECT_EQ(CCircBuf::ReadByte(r.ring), RING_EMPTY);
}

TEST(ByteRing, WrappingWritesAndReadsKeepOrder) {
  Ring r(16);
  std::uint8_t next = 0;
  std::uint8_t expected = 0;
  // Blocks of sizes on both sides of the block-move threshold walk the positions round the ring.
  for (std::uint32_t round = 0; round < 200; ++round) {
    // `n` runs 1 to 15 against a 16-byte ring, so the positions cross the end at many different
    // offsets; `next` and `expected` both wrap at 256 together.
    const std::uint32_t n = 1 + round % 15;
    std::vector<std::uint8_t> block(n);
    for (auto& b : block) b = next++;
    ASSERT_EQ(CCircBuf::Write(r.ring, block.data(), n), RING_OK);
    std::vector<std::uint8_t> out(n);
    ASSERT_EQ(RingRead(r.ring, out.data(), n), RING_OK);
    for (auto b : out) ASSERT_EQ(b, expected++);
  }
}

// After 20 bytes written and 10 read, 10 still wait, so the rewind is refused and the read
// position stays at 10.
TEST(ByteRing, OnlyAnEmptyRingRewindsToTheStartOfItsStorage) {
  Ring r(64);
  const std::vector<std::uint8_t> block = Bytes(10);
  std::vector<std::uint8_t> out(10);
  ASSERT_EQ(CCircBuf::Write(r.ring, block.data(), 10), RING_OK);
  ASSERT_EQ(CCircBuf::Write(r.ring, block.data(), 10), RING_OK);
  ASSERT_EQ(RingRead(r.ring, out.data(), 10), RING_OK);
  EXPECT_FALSE(RingRewindIfEmpty(r.ring));  // ten bytes still wait
  EXPECT_EQ(r.ring.read.load(), 10u);
  ASSERT_EQ(RingRead(r.ring, out.data(), 10), RING_OK);
  EXPECT_EQ(out, block);
  // With both positions at 0 after the rewind, the free count is the full capacity, 64 - 1 = 63.
  EXPECT_TRUE(RingRewindIfEmpty(r.ring));
  EXPECT_EQ(r.ring.read.load(), 0u);
  EXPECT_EQ(r.ring.write.load(), 0u);
  EXPECT_EQ(RingFree(r.ring), 63u);
  // The next write lands where the ring's first one did.
  std::fill(r.storage.begin(), r.storage.end(), std::uint8_t{0});
  // The fill wipes the earlier bytes, so the check at storage index 1 can only pass from this
  // write.
  ASSERT_EQ(CCircBuf::Write(r.ring, block.data(), 10), RING_OK);
  EXPECT_EQ(r.storage[1], block[0]);
  EXPECT_EQ(r.ring.write.load(), 10u);
}

// Writing and dropping 20 bytes moves both positions to 20. A 32-byte block exceeds the 31-byte
// capacity and is refused whole, with nothing stored.
TEST(ByteRing, ExactFreeCountFillsRingOneMoreIsRefused) {
  Ring r(32);
  auto data = Bytes(20);
  ASSERT_EQ(CCircBuf::Write(r.ring, data.data(), 20), RING_OK);
  ASSERT_EQ(RingRead(r.ring, nullptr, 20), RING_OK);  // positions now mid-ring
  data = Bytes(32);
  EXPECT_EQ(CCircBuf::Write(r.ring, data.data(), 32), RING_NO_ROOM);
  EXPECT_EQ(RingUsed(r.ring), 0u);
  // 31 bytes from position 20 leave write at (20 + 31) % 32 = 19, one short of read, which is how
  // a full ring looks.
  ASSERT_EQ(CCircBuf::Write(r.ring, data.data(), 31), RING_OK);
  EXPECT_EQ(RingFree(r.ring), 0u);
  EXPECT_EQ((r.ring.write.load() + 1) % 32, r.ring.read.load());
  std::vector<std::uint8_t> out(31);
  ASSERT_EQ(RingRead(r.ring, out.data(), 31), RING_OK);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
}

// Size 101 gives capacity 100, so 25 bytes held leave 75 free, i.e. 75 percent; a size-1 ring has
// capacity 0 and reports 0 percent.
TEST(ByteRing, FreePercent) {
  Ring r(101);
  EXPECT_EQ(CCircBuf::FreePercent(r.ring), 100u);
  auto data = Bytes(25);
  CCircBuf::Write(r.ring, data.data(), 25);
  EXPECT_EQ(CCircBuf::FreePercent(r.ring), 75u);
  Ring one(1);
  EXPECT_EQ(one.ring.capacity, 0u);
  EXPECT_EQ(CCircBuf::FreePercent(one.ring), 0u);
}

// A zero-length write answers `RING_EMPTY` before any wait is taken.
TEST(ByteRing, ZeroLengthWritesAnswerEmpty) {
  Ring r(8);
  const std::uint8_t b = 1;
  EXPECT_EQ(CCircBuf::WriteBytes(r.ring, &b, 0), RING_EMPTY);
  CountingWaiter waiter;
  EXPECT_EQ(RingWriteWait(r.ring, &b, 0, waiter), RING_EMPTY);
  EXPECT_EQ(waiter.waits, 0);
}

// With 7 of 7 bytes used, a one-byte waiting write gives up after 100 waits adding up to 10,000
// ms.
TEST(ByteRing, WaitingWriteGivesUpAfterTenSecondsOfWaits) {
  Ring r(8);
  const auto data = Bytes(7);
  ASSERT_EQ(CCircBuf::Write(r.ring, data.data(), 7), RING_OK);
  CountingWaiter waiter;
  EXPECT_EQ(RingWriteWait(r.ring, data.data(), 1, waiter), RING_NO_ROOM);
  EXPECT_EQ(waiter.waits, 100);
  EXPECT_EQ(waiter.waitedMs, 10'000u);

  // More than the capacity is not refused early: it waits just as long.
  CountingWaiter tooLarge;
  const auto big = Bytes(100);
  Ring empty(8);
  EXPECT_EQ(RingWriteWait(empty.ring, big.data(), 100, tooLarge), RING_NO_ROOM);
  EXPECT_EQ(tooLarge.waits, 100);
}

// The 16-byte block costs 10,100 waits before it is refused, while the 17-byte block below costs
// only 100.
TEST(ByteRing, FastWaitingWriteOfSmallBlockRetriesHundredTimes) {
  Ring r(8);
  const auto data = Bytes(7);
  ASSERT_EQ(CCircBuf::Write(r.ring, data.data(), 7), RING_OK);
  CountingWaiter waiter;
  EXPECT_EQ(RingWriteWaitFast(r.ring, data.data(), 16, waiter), RING_NO_ROOM);
  // 100 attempts, each a full 10 s wait followed by its own 100 ms sleep.
  EXPECT_EQ(waiter.waits, 100 * 100 + 100);

  CountingWaiter large;
  const auto block = Bytes(17);
  EXPECT_EQ(RingWriteWaitFast(r.ring, block.data(), 17, large), RING_NO_ROOM);
  EXPECT_EQ(large.waits, 100);
}

// The waiter frees 4 of the 7 bytes on its third wait, so the 4-byte write fits straight after and
// the ring holds 3 + 4 = 7 again.
TEST(ByteRing, WaitingWriteSucceedsOnceReaderMakesRoom) {
  Ring r(8);
  const auto data = Bytes(7);
  ASSERT_EQ(CCircBuf::Write(r.ring, data.data(), 7), RING_OK);
  struct DrainingWaiter final : RingWaiter {
    ByteRing* ring = nullptr;
    int waits = 0;
    void Wait(DWORD) override {
      if (++waits == 3) RingRead(*ring, nullptr, 4);
    }
  } waiter;
  waiter.ring = &r.ring;
  EXPECT_EQ(RingWriteWait(r.ring, data.data(), 4, waiter), RING_OK);
  EXPECT_EQ(waiter.waits, 3);
  EXPECT_EQ(RingUsed(r.ring), 7u);
}

// Size 2 gives capacity 1, so a single byte fills the ring and the byte wait gives up after 100
// attempts.
TEST(ByteRing, ByteWaitGivesUpAfterHundredAttempts) {
  Ring r(2);
  ASSERT_EQ(CCircBuf::WriteByte(r.ring, 1), RING_OK);
  CountingWaiter waiter;
  EXPECT_EQ(RingWriteByteWait(r.ring, 2, waiter), RING_NO_ROOM);
  EXPECT_EQ(waiter.waits, 100);
}

// `Init` returns the buffer itself and enables it; `Enter` and `Leave` must be callable in every
// state, including before `Init` and after `Delete`.
TEST(CCircBuf, LockIsSkippedWhileDisabled) {
  CCircBuf buf;
  buf.Enter();  // before Init: does nothing
  buf.Leave();
  EXPECT_EQ(buf.Init(), &buf);
  EXPECT_TRUE(buf.Enabled());
  buf.Enter();
  buf.Leave();
  buf.Delete();
  EXPECT_FALSE(buf.Enabled());
  buf.Enter();
  buf.Leave();
}
