/*
 * Provides the shared test fixture and a test way for the network tests. SetUp resets the library
 * state, creates its locks and buffers, empties the way table and swaps the way pause for a
 * recorder; TearDown undoes this in roughly reverse order. TestWay is a COrvSok that registers
 * itself in the peer way table while it lives. It keeps the frames, node orders, traces, errors,
 * loss reasons and messages it is handed in lists guarded by mutex_. Tests read copies of those
 * lists from their own thread and poll them with WaitFor.
 */
#include "test_way.h"

#include <algorithm>

#include "core/main_dialog_state.h"
#include "core/protocol_debug.h"
#include "base/klib_locks.h"
#include "base/lz77.h"
#include "base/main_thread.h"
#include "base/trusted_addresses.h"
#include "support/klib_fixture.h"
#include "win/clock.h"
#include "win/msgbox.h"

namespace {
// Guards g_pauses, which way threads append to while the test thread reads it.
std::mutex g_pauseMutex;
std::vector<DWORD> g_pauses;

// Installed in SetUp as the pause function; it records each requested duration so tests can check
// it through RecordedPauses.
void RecordPause(DWORD milliseconds) {
  std::lock_guard lock(g_pauseMutex);
  g_pauses.push_back(milliseconds);
}
}  // namespace

// Returns a copy taken under the lock, so the caller can inspect it while way threads keep
// appending.
std::vector<DWORD> RecordedPauses() {
  std::lock_guard lock(g_pauseMutex);
  return g_pauses;
}

void WayTest::SetUp() {
  ResetKlibForTest();
  // Creates every lock id from 0 up to Count before any later step can take one.
  for (int id = 0; id < static_cast<int>(KlibLockId::Count); ++id) GetKlibLock(static_cast<KlibLockId>(id)).Create();
  AllocTrustedAddresses(Klib().trustedListSize);
  AllocLzBuffers(4096);
  SetTraceConsole(false);
  SetMessageBoxEcho(false);
  ClearShownMessageBoxes();
  // Init runs only once; later SetUps reuse the lock that is already there.
  if (!WayTableLock().Initialised()) WayTableLock().Init();
  {
    WayTableGuard guard;
    WayTable() = WayTableArray{};
  }
  {
    std::lock_guard lock(g_pauseMutex);
    g_pauses.clear();
  }
  // The list was emptied first, so only this test's pauses are recorded.
  COrvSok::SetPauseFunction(&RecordPause);
}

void WayTest::TearDown() {
  SetProtocolDebug(false);
  COrvSok::SetPauseFunction(nullptr);
  SetTraceConsole(false);
  FreeLzBuffers();
  FreeTrustedAddresses();
  ResetKlibForTest();
}

TestWay::TestWay(std::int32_t wayId, const char* name) : COrvSok(nullptr, wayId, name, 1) {
  // A null record means the id has no table entry, and the way is simply not registered.
  if (WayRecord* record = PeerWayRecord(wayId)) {
    WayTableGuard guard;
    record->way = this;
  }
}

TestWay::~TestWay() {
  Stop();
  // No other way's thread reaches this one through the table from here on.
  if (WayRecord* record = PeerWayRecord(WayId())) {
    WayTableGuard guard;
    // Clears the entry only if it still points here, so a later way that took the same record
    // stays registered.
    if (record->way == this) record->way = nullptr;
  }
}

bool TestWay::Start(DWORD queueSize) {
  if (InitBuffers(nullptr, SOCK_MODE_TCP, kWayRxRingSize, kWayTxRingSize, kWaySoRcvBuf, kWaySoSndBuf) != 0) {
    return false;
  }
  return StartThread(1, queueSize) == 1;
}

void TestWay::Stop() {
  if (!Started()) return;
  RequestStop(ExitCode());
  // The way must not go while its thread runs: a stuck thread fails the test, and is still waited for.
  if (!WaitForEnd(10'000)) {
    ADD_FAILURE() << "the way's thread did not end within 10 s";
    WaitForEnd(0xFFFFFFFF);
  }
}

DWORD TestWay::ProcessMessage(const DMessage& message) {
  // kRunCall runs the next queued call on the way's own thread; every other id goes to the base
  // handler.
  if (message.id != kRunCall) return COrvSok::ProcessMessage(message);
  calls_.RunNext();
  return 1;
}

void TestWay::ThreadTaskEachSecond() {
  COrvSok::ThreadTaskEachSecond();
  secondTasks_.fetch_add(1);
}

DWORD TestWay::Record(char handler, const Frame& frame) {
  std::lock_guard lock(mutex_);
  frames_.push_back(Received{handler, frame.header.type, frame.header.subCode,
                             std::string(frame.body.begin(), frame.body.end())});
  return 1;
}

DWORD TestWay::HandleNodeFrame(const Frame& frame) {
  const DWORD recorded = Record('N', frame);
  // Every node frame is recorded; only when serveNodeFrames_ is set does the base also handle it.
  return serveNodeFrames_ ? COrvSok::HandleNodeFrame(frame) : recorded;
}

DWORD TestWay::HandleNodeOrder(const Frame& frame) {
  // With takeNodeOrders_ set, only the order's type is kept and the base never sees the frame.
  if (!takeNodeOrders_) return COrvSok::HandleNodeOrder(frame);
  std::lock_guard lock(mutex_);
  takenNodeOrders_.push_back(frame.header.type);
  return 1;
}

std::vector<std::uint8_t> TestWay::TakenNodeOrders() {
  std::lock_guard lock(mutex_);
  return takenNodeOrders_;
}

void TestWay::NodeTrace(int, unsigned, const char* text) {
  std::lock_guard lock(mutex_);
  nodeLines_.emplace_back(text);
}

void TestWay::NodeProtocolError(const char* line, const FrameHeader& header, const char* tag) {
  {
    std::lock_guard lock(mutex_);
    nodeErrors_.push_back(std::string(line) + " | " + tag);
  }
  // The lock is released before the base call, so the base runs without mutex_ held.
  COrvSok::NodeProtocolError(line, header, tag);
}

void TestWay::ConnectionLost(const char* reason) {
  {
    std::lock_guard lock(mutex_);
    // A null reason is stored as an empty string, because building a std::string from null is
    // undefined.
    lossReasons_.emplace_back(reason != nullptr ? reason : "");
  }
  COrvSok::ConnectionLost(reason);
}

std::vector<std::string> TestWay::NodeLines() {
  std::lock_guard lock(mutex_);
  return nodeLines_;
}

bool TestWay::NodeTraced(const std::string& part) {
  for (const std::string& line : NodeLines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> TestWay::NodeErrors() {
  std::lock_guard lock(mutex_);
  return nodeErrors_;
}

std::vector<std::string> TestWay::LossReasons() {
  std::lock_guard lock(mutex_);
  return lossReasons_;
}

std::vector<TestWay::Received> TestWay::Frames() {
  std::lock_guard lock(mutex_);
  return frames_;
}

bool TestWay::WaitForFrames(std::size_t count, int timeoutMs) {
  return WaitFor(timeoutMs, [&] { return Frames().size() >= count; });
}

bool TestWay::WaitFor(int timeoutMs, const std::function<bool()>& predicate) {
  const DWORD start = GetTickCount();
  while (!predicate()) {
    // Unsigned subtraction survives a tick-count wrap: a start of 0xFFFFFFF0 and a now of 0x10
    // give 32 ms. After the timeout the predicate is checked one last time.
    if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs)) return predicate();
    Sleep(5);
  }
  return true;
}

void TestWay::SetNeighbourContext(const COrvSok* node, std::string publicAddress, std::string lanAddress) {
  std::lock_guard lock(mutex_);
  node_ = node;
  publicAddress_ = std::move(publicAddress);
  lanAddress_ = std::move(lanAddress);
}

DWORD TestWay::TakeKindMessage(const DMessage& message) {
  std::lock_guard lock(mutex_);
  seenKindMessages_.push_back(message.id);
  // Every id is noted, but only THRDMSG_CONNECT is taken (returns 1) and kept in kindMessages_.
  if (message.id != THRDMSG_CONNECT) return 0;
  kindMessages_.push_back(message.id);
  return 1;
}

std::vector<std::uint32_t> TestWay::SeenKindMessages() {
  std::lock_guard lock(mutex_);
  return seenKindMessages_;
}

DWORD TestWay::HandleSimPilotMessage(const DMessage& message) {
  if (!recordSimPilot_) return COrvSok::HandleSimPilotMessage(message);
  // The read is capped at what is pending: a word3 of 100 with 40 bytes pending pops 40. PopData
  // runs before the lock is taken.
  std::string payload(std::min(message.word3, PendingPayload()), '\0');
  PopData(payload.data(), static_cast<std::uint32_t>(payload.size()));
  std::lock_guard lock(mutex_);
  simPilotPosts_.push_back(SimPilotPost{message.param, std::move(payload)});
  return 1;
}

std::vector<TestWay::SimPilotPost> TestWay::SimPilotPosts() {
  std::lock_guard lock(mutex_);
  return simPilotPosts_;
}

std::vector<std::uint32_t> TestWay::KindMessages() {
  std::lock_guard lock(mutex_);
  return kindMessages_;
}
