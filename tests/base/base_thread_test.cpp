/*
 * Tests how CBaseThread passes messages between threads. RecordingThread's body drains its queue
 * with PopMessage, records each header and, when asked, its payload, then drops any bytes left
 * unread. The tests post from outside with the static Post, PostData and TryPostData and check
 * order, payload bounds, waits and refusals when the queue is full, stop and exit handling, and
 * the start and stop countdowns. KlibFixture provides the library state and main_, which collects
 * the slots of threads that end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "base/base_thread.h"
#include "support/klib_fixture.h"
#include "win/clock.h"
#include "win/msgbox.h"

namespace {
// Received pairs a header with a copy of its payload; the payload stays empty when it was not
// popped.
struct Received {
  DMessage header;
  std::string payload;
};

// Records what it receives; pops payloads only when told to.
class RecordingThread : public CBaseThread {
 public:
  // The slot pointer is handed to CBaseThread, and the end-of-body test shows that same address
  // reaching the main thread when the body returns.
  explicit RecordingThread(void* slot = nullptr, const char* name = "n_REC") : CBaseThread(slot, name, 5) {}

  // The outer loop runs until a stop is requested or the library is exiting. The inner loop pauses
  // while hold is set, so tests can fill the queue. DropPendingPayload after each message ensures
  // that unread payload bytes are never read as the next header.
  DWORD VTFX(DWORD) override {
    while (!StopRequested() && !Klib().Exiting()) {
      DMessage m;
      while (!hold.load() && PopMessage(m) != 0) {
        ProcessMessage(m);
        DropPendingPayload();
      }
      WaitForMessage(20);
    }
    return 0;
  }

  // The payload is popped only when popPayload is set and the id is not kNoPayload. It is sized
  // from PendingPayload, and PopData is skipped for a zero length. The lock guards received,
  // because the tests read it from another thread.
  DWORD ProcessMessage(const DMessage& m) override {
    Received r{m, {}};
    if (popPayload.load() && m.id != kNoPayload) {
      r.payload.resize(PendingPayload());
      if (!r.payload.empty()) PopData(r.payload.data(), static_cast<std::uint32_t>(r.payload.size()));
    }
    std::lock_guard lock(mutex);
    received.push_back(r);
    return 1;
  }

  // Snapshot returns a copy taken under the lock, so callers can iterate without racing the
  // receiving thread.
  std::vector<Received> Snapshot() {
    std::lock_guard lock(mutex);
    return received;
  }

  // WaitForCount polls every 5 ms, so a 5000 ms timeout means up to 1000 checks.
  bool WaitForCount(std::size_t n, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
      if (Snapshot().size() >= n) return true;
      Sleep(5);
    }
    return false;
  }

  // kNoPayload marks header-only posts, whose payload must not be popped.
  static constexpr std::uint32_t kNoPayload = 0x9001;
  std::atomic<bool> hold{false};
  std::atomic<bool> popPayload{true};
  std::mutex mutex;
  std::vector<Received> received;
};

class ThreadTest : public KlibFixture {};
}  // namespace

// Post's last number lands in word3 (77), while PostData sets word3 to the payload length (5 for
// "hello").
TEST_F(ThreadTest, MessagesArriveInOrderWithPayloads) {
  RecordingThread t;
  ASSERT_EQ(t.StartThread(0, 4096), 1);
  const std::string text = "hello";
  EXPECT_EQ(CBaseThread::Post(nullptr, &t, 0x9000, 1, 77, "T1"), 1);
  EXPECT_EQ(CBaseThread::PostData(nullptr, &t, 0x9002, 2, static_cast<std::uint32_t>(text.size()), text.data(), "T2"), 1);
  ASSERT_TRUE(t.WaitForCount(2));
  const auto got = t.Snapshot();
  EXPECT_EQ(got[0].header.id, 0x9000u);
  EXPECT_EQ(got[0].header.word3, 77u);
  EXPECT_EQ(got[0].payload, "");
  EXPECT_EQ(got[1].header.word3, 5u);
  EXPECT_EQ(got[1].payload, "hello");
  t.RequestStop(0);
  EXPECT_TRUE(t.WaitForEnd(5000));
}

// The queue moves back to its start whenever it is empty; messages posted
// while the thread reads, many times its size in all, arrive whole and in order.
TEST_F(ThreadTest, MessagesCyclingThroughASmallQueueArriveWhole) {
  // 400 messages pass through a 256-byte queue. Every third one is header-only, and payload
  // lengths vary with i % 37, so entries fall at many different offsets. Each record must keep its
  // param i and exactly its own payload.
  RecordingThread t;
  ASSERT_EQ(t.StartThread(1, 256), 1);
  constexpr int kMessages = 400;
  for (int i = 0; i < kMessages; ++i) {
    const std::string text = "message " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'x');
    if (i % 3 == 0) {
      ASSERT_EQ(CBaseThread::Post(nullptr, &t, RecordingThread::kNoPayload, static_cast<std::uint32_t>(i), 0, "C"), 1);
    } else {
      ASSERT_EQ(CBaseThread::PostData(nullptr, &t, 0x9002, static_cast<std::uint32_t>(i),
                                      static_cast<std::uint32_t>(text.size()), text.data(), "C"),
                1);
    }
  }
  ASSERT_TRUE(t.WaitForCount(kMessages, 20000));
  const auto got = t.Snapshot();
  for (int i = 0; i < kMessages; ++i) {
    ASSERT_EQ(got[static_cast<std::size_t>(i)].header.param, static_cast<std::uint32_t>(i));
    const std::string text = "message " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'x');
    EXPECT_EQ(got[static_cast<std::size_t>(i)].payload, i % 3 == 0 ? "" : text) << i;
  }
  t.RequestStop(0);
  EXPECT_TRUE(t.WaitForEnd(5000));
}

// With popPayload off, the 16 bytes of 0x41 stay unread. The next record must still be the real
// 0x9003 header with param 9.
TEST_F(ThreadTest, UnreadPayloadIsNeverTakenForAHeader) {
  RecordingThread t;
  t.popPayload = false;
  ASSERT_EQ(t.StartThread(1, 4096), 1);
  // A payload that looks like a header must be dropped, not parsed.
  std::array<std::uint8_t, 16> fake{};
  fake.fill(0x41);
  CBaseThread::PostData(nullptr, &t, 0x9002, 0, fake.size(), fake.data(), "T");
  CBaseThread::Post(nullptr, &t, 0x9003, 9, 0, "T");
  ASSERT_TRUE(t.WaitForCount(2));
  const auto got = t.Snapshot();
  EXPECT_EQ(got[0].header.id, 0x9002u);
  EXPECT_EQ(got[1].header.id, 0x9003u);
  EXPECT_EQ(got[1].header.param, 9u);
  t.RequestStop(0);
  t.WaitForEnd(5000);
}

// Null data with a length of 500 is still accepted, but only the header is written: word3 is 0 and
// no payload follows.
TEST_F(ThreadTest, NullPayloadWithLengthWritesHeaderOnly) {
  RecordingThread t;
  ASSERT_EQ(t.StartThread(1, 4096), 1);
  EXPECT_EQ(CBaseThread::PostData(nullptr, &t, 0x9002, 0, 500, nullptr, "T"), 1);
  CBaseThread::Post(nullptr, &t, 0x9003, 0, 0, "T");
  ASSERT_TRUE(t.WaitForCount(2));
  const auto got = t.Snapshot();
  EXPECT_EQ(got[0].header.word3, 0u);
  EXPECT_TRUE(got[0].payload.empty());
  EXPECT_EQ(got[1].header.id, 0x9003u);
  t.RequestStop(0);
  t.WaitForEnd(5000);
}

// Greedy first asks for one byte more than word3, which must return 0 and take nothing. The exact
// request then returns 1. The starting value 9 shows whether a call ever ran.
TEST_F(ThreadTest, PayloadPopIsBoundedByTheMessage) {
  struct Greedy : RecordingThread {
    DWORD ProcessMessage(const DMessage& m) override {
      std::array<char, 64> buffer{};
      // Asking for more than this message carries must fail and take nothing.
      overAsk = PopData(buffer.data(), m.word3 + 1);
      exact = PopData(buffer.data(), m.word3);
      return RecordingThread::ProcessMessage(m);
    }
    std::atomic<DWORD> overAsk{9}, exact{9};
  } t;
  ASSERT_EQ(t.StartThread(1, 4096), 1);
  CBaseThread::PostData(nullptr, &t, 0x9002, 0, 4, "abcd", "T");
  ASSERT_TRUE(t.WaitForCount(1));
  EXPECT_EQ(t.overAsk.load(), 0u);
  EXPECT_EQ(t.exact.load(), 1u);
  t.RequestStop(0);
  t.WaitForEnd(5000);
}

// A 1000-byte message can never fit a 256-byte queue, so PostData must return 0 at once instead of
// waiting for room.
TEST_F(ThreadTest, OversizedMessageIsRefusedAtOnce) {
  RecordingThread t;
  ASSERT_EQ(t.StartThread(1, 256), 1);
  std::vector<char> big(1000, 'x');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CBaseThread::PostData(nullptr, &t, 0x9002, 0, 1000, big.data(), "T"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // a wait for room lasts 10 s
  t.RequestStop(0);
  t.WaitForEnd(5000);
}

// Header-only posts fill the queue until less than 16 bytes, one entry's size, are free. The next
// post blocks and is still pending after 300 ms. Stopping the thread must make that waiting sender
// return 0 within 5 s.
TEST_F(ThreadTest, SenderWaitsForRoomAndGivesUpWhenTargetEnds) {
  RecordingThread t;
  t.hold = true;
  ASSERT_EQ(t.StartThread(1, 64), 1);
  // Fill the queue while the receiver holds back.
  int posted = 0;
  while (t.QueueFree() >= 16) posted += CBaseThread::Post(nullptr, &t, 0x9000, 0, 0, "F");
  EXPECT_GT(posted, 0);
  auto blocked = std::async(std::launch::async, [&] { return CBaseThread::Post(nullptr, &t, 0x9000, 1, 0, "B"); });
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  t.RequestStop(0);  // the body returns without draining: the waiting sender must give up
  EXPECT_EQ(blocked.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(blocked.get(), 0);
  t.WaitForEnd(5000);
}

// The receiver is released after 150 ms. The blocked post then returns 1, and its 0x9005 message
// arrives last, after every message posted before it.
TEST_F(ThreadTest, SenderWaitingForRoomDeliversOnceDrained) {
  RecordingThread t;
  t.hold = true;
  ASSERT_EQ(t.StartThread(1, 64), 1);
  int posted = 0;
  while (t.QueueFree() >= 16) posted += CBaseThread::Post(nullptr, &t, 0x9000, 0, 0, "F");
  auto blocked = std::async(std::launch::async, [&] { return CBaseThread::Post(nullptr, &t, 0x9005, 1, 0, "B"); });
  Sleep(150);
  t.hold = false;
  EXPECT_EQ(blocked.get(), 1);
  ASSERT_TRUE(t.WaitForCount(static_cast<std::size_t>(posted) + 1));
  EXPECT_EQ(t.Snapshot().back().header.id, 0x9005u);
  t.RequestStop(0);
  t.WaitForEnd(5000);
}

// The body posts to its own 64-byte queue, which holds three 16-byte entries. Of ten posts only 3
// are accepted, and the rest fail at once: a wait would never end, because the poster is also the
// reader.
TEST_F(ThreadTest, SelfPostDoesNotWaitAndFailsWhenFull) {
  struct SelfPoster : CBaseThread {
    SelfPoster() : CBaseThread(nullptr, "n_SELF", 5) {}
    DWORD VTFX(DWORD) override {
      int ok = 0;
      for (int i = 0; i < 10; ++i) ok += Post(this, this, 0x9000, i, 0, "S");
      accepted = ok;
      return 0;
    }
    std::atomic<int> accepted{-1};
  } t;
  // StartThread(1, ...) runs the body at once, so WaitForEnd can return without any message being
  // posted.
  ASSERT_EQ(t.StartThread(1, 64), 1);  // room for three 16-byte entries
  ASSERT_TRUE(t.WaitForEnd(5000));
  EXPECT_EQ(t.accepted.load(), 3);
}

// Posts to an ended thread or to a null target return 0. Setting exitFlag makes posts fail and
// ends u's loop, and the flag is cleared afterwards so the fixture's later work is not cut short.
TEST_F(ThreadTest, PostsAfterExitOrToEndedThreadWriteNothing) {
  RecordingThread t;
  ASSERT_EQ(t.StartThread(1, 4096), 1);
  t.RequestStop(0);
  ASSERT_TRUE(t.WaitForEnd(5000));
  EXPECT_EQ(CBaseThread::Post(nullptr, &t, 0x9000, 0, 0, "E"), 0);
  EXPECT_EQ(CBaseThread::Post(nullptr, nullptr, 0x9000, 0, 0, "E"), 0);

  RecordingThread u;
  ASSERT_EQ(u.StartThread(1, 4096), 1);
  Klib().exitFlag = 1;
  EXPECT_EQ(CBaseThread::Post(nullptr, &u, 0x9000, 0, 0, "E"), 0);
  EXPECT_TRUE(u.WaitForEnd(5000));  // its loop sees the exit flag
  Klib().exitFlag = 0;
}

// The slot is static so its address stays fixed. main_ is polled for up to 200 × 10 ms, and the
// slot it reports must be &slot. A second StartThread returns -3.
TEST_F(ThreadTest, EndOfBodyReachesMainThreadWithOwnerSlot) {
  static RecordingThread* slot = nullptr;
  auto t = std::make_unique<RecordingThread>(&slot, "n_ENDER");
  slot = t.get();
  ASSERT_EQ(t->StartThread(1, 4096), 1);
  t->RequestStop(0);
  ASSERT_TRUE(t->WaitForEnd(5000));
  for (int i = 0; i < 200 && main_->EndedSlots().empty(); ++i) Sleep(10);
  ASSERT_EQ(main_->EndedSlots().size(), 1u);
  EXPECT_EQ(main_->EndedSlots()[0], static_cast<void*>(&slot));
  EXPECT_TRUE(t->Closed());
  EXPECT_TRUE(t->Ended());
  EXPECT_EQ(t->StartThread(1, 0), -3);  // never started twice
}

// StartThread(0, ...) leaves the thread waiting until the first Post starts it. The 450 ms bound
// sits below the 500 ms idle wait, so the message must wake the thread early.
TEST_F(ThreadTest, FirstMessageStartsAnIdleThread) {
  RecordingThread t;
  ASSERT_EQ(t.StartThread(0, 4096), 1);
  EXPECT_TRUE(t.NotStarted());
  CBaseThread::Post(nullptr, &t, 0x9000, 0, 0, "W");
  EXPECT_FALSE(t.NotStarted());
  // The idle wait ends as soon as a message arrives, not after its 500 ms.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(t.WaitForCount(1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
  t.RequestStop(0);
  t.WaitForEnd(5000);
}

// An empty name shows a message box during construction; echo is switched off only around that
// point. The thread must then start and deliver messages as usual.
TEST_F(ThreadTest, EmptyNameShowsBoxAndStillWorks) {
  ClearShownMessageBoxes();
  SetMessageBoxEcho(false);
  RecordingThread t(nullptr, "");
  SetMessageBoxEcho(true);
  const auto boxes = ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "System Error");
  EXPECT_EQ(boxes[0].text, "Object name pointer is NULL or empty.");
  ASSERT_EQ(t.StartThread(1, 4096), 1);
  CBaseThread::Post(nullptr, &t, 0x9000, 0, 0, "N");
  EXPECT_TRUE(t.WaitForCount(1));
  t.RequestStop(0);
  t.WaitForEnd(5000);
}

// SetStopCountdown returns the previous value, 0, and starts the thread, after which the sleep
// countdown reads 8. A sleep setting of 30 is ignored while the stop countdown runs. Clearing the
// stop countdown returns 5, and only then does 30 take effect.
TEST_F(ThreadTest, CountdownsFollowTheirRules) {
  RecordingThread t;
  ASSERT_EQ(t.StartThread(0, 4096), 1);
  EXPECT_EQ(t.SetStopCountdown(5), 0);
  EXPECT_FALSE(t.NotStarted());
  EXPECT_EQ(t.SleepCountdown(), 8);
  t.SetSleepCountdown(30);
  EXPECT_EQ(t.SleepCountdown(), 8);  // a running stop countdown wins
  EXPECT_EQ(t.SetStopCountdown(0), 5);
  t.SetSleepCountdown(30);
  EXPECT_EQ(t.SleepCountdown(), 30);
  t.RequestStop(0);
  t.WaitForEnd(5000);
}

// 40-byte payloads are tried until one is refused, with 100 as a bound on the loop. The refused
// post runs on another thread with a 10 s limit, so a wait would show as a timeout instead of a
// hang. After release, every accepted payload arrives intact, and a 1000-byte payload is refused
// outright.
TEST_F(ThreadTest, TryPostNeverWaitsForRoom) {
  RecordingThread t;
  t.hold = true;
  ASSERT_EQ(t.StartThread(1, 256), 1);
  const std::string payload(40, 'v');
  int posted = 0;
  while (CBaseThread::TryPostData(nullptr, &t, 0x9002, 0, static_cast<std::uint32_t>(payload.size()),
                                  payload.data(), "V") == 1) {
    ++posted;
    ASSERT_LT(posted, 100) << "a 256-byte queue cannot take this many";
  }
  EXPECT_GT(posted, 0);
  // Full: the next one is refused at once, where a plain post would wait.
  auto refused = std::async(std::launch::async, [&] {
    return CBaseThread::TryPostData(nullptr, &t, 0x9002, 0, static_cast<std::uint32_t>(payload.size()),
                                    payload.data(), "V");
  });
  ASSERT_EQ(refused.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(refused.get(), 0);
  t.hold = false;
  ASSERT_TRUE(t.WaitForCount(static_cast<std::size_t>(posted)));
  const auto got = t.Snapshot();
  EXPECT_EQ(got[0].payload, payload);
  EXPECT_EQ(CBaseThread::TryPostData(nullptr, &t, 0x9002, 0, 1000, std::string(1000, 'x').data(), "V"), 0)
      << "larger than the queue";
  t.RequestStop(0);
  t.WaitForEnd(5000);
}
