// The dispatcher's gates over real loopback sockets: texts need a logged-in
// way, NCSMSG_ANY_PEER a trusted sender, and compressed records are checked
// before they are unpacked.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/main_thread.h"
#include "base/trusted_addresses.h"
#include "core/protocol_debug.h"
#include "net/compressed_record.h"
#include "net/frame_codes.h"
#include "net/text_display.h"
#include "net/text_records.h"
#include "test_way.h"
#include "testbed/loopback_peer.h"

namespace {

// Upper bound in milliseconds for every wait here, both the polls on the way's state and the polls
// of the untrusted listener.
constexpr int kWaitMs = 5'000;

// Copies the bytes one to one, so frames can be joined with + and sent in one write.
std::string AsText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Builds an uncompressed frame with the network sync, the given type and sub-code, and the body's
// bytes as payload; with the default empty body only the header is sent.
std::string PlainFrame(std::uint8_t type, std::uint8_t subCode, const std::string& body = {}) {
  FrameHeader header;
  header.type = type;
  header.subCode = subCode;
  return AsText(BuildFrame(FRAME_SYNC_NETWORK, header,
                           {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}));
}

// A nonzero result from the builder fails the current test through EXPECT_EQ, but the frame bytes
// are still returned and the test goes on with them.
std::string CompressedFrame(std::uint8_t type, std::span<const std::uint8_t> record) {
  FrameHeader header;
  header.type = type;
  std::vector<std::uint8_t> frame;
  EXPECT_EQ(BuildCompressedFrame(FRAME_SYNC_NETWORK, header, record, frame), 0);
  return AsText(frame);
}

std::string OnAirFrame(const std::string& sender, const std::string& text) {
  TextOnAirRecord record;
  record.sender = sender;
  record.text = text;
  // The frequency is fixed because only sender and text are checked on the display side.
  record.frequencyMhz = 123.45;
  return CompressedFrame(NCSMSG_TEXT_ON_AIR, WriteTextOnAirRecord(record));
}

std::string PrivateFrame(const std::string& sender, const std::string& recipient, const std::string& text) {
  PrivateTextRecord record;
  record.sender = sender;
  record.recipient = recipient;
  record.text = text;
  return CompressedFrame(NCSMSG_TEXT_PRIVATE, WritePrivateTextRecord(record));
}

// Adds a loopback server and capture of the trace console, so each test can search what the way
// printed while it ran.
class FrameGatesTest : public WayTest {
 protected:
  // The order matters: the server must be up, the way started, then ConnectWay runs through
  // RunOnThread, and the test waits for both the server's accept and the way's own connected
  // state. Capture starts last, so the trace holds only what follows the connection.
  void Connect(TestWay& way) {
    ASSERT_TRUE(server_.Ok());
    ASSERT_TRUE(way.Start());
    ASSERT_EQ(way.RunOnThread([&] { return way.ConnectWay("127.0.0.1", server_.Port()); }), 0);
    ASSERT_TRUE(server_.WaitForConnections(1, kWaitMs));
    ASSERT_TRUE(TestWay::WaitFor(kWaitMs, [&] { return way.IsConnected(); }));
    SetTraceConsole(true);
    testing::internal::CaptureStdout();
    capturing_ = true;
  }
  // Connected and logged in, as a peer's way is once his login was taken.
  void ConnectLoggedIn(TestWay& way) {
    Connect(way);
    // The logged-in bits are set through RunOnThread, as ConnectWay is, not from the test thread.
    way.RunOnThread([&] {
      way.SetLoggedInBits(kWayLoggedIn);
      return 0;
    });
  }
  // Capture can be stopped only once, so later calls return the stored text; this lets a test body
  // and TearDown both call it.
  std::string Traced() {
    if (!capturing_) return traced_;
    capturing_ = false;
    traced_ = testing::internal::GetCapturedStdout();
    SetTraceConsole(false);
    return traced_;
  }
  void TearDown() override {
    // Restores stdout and turns the trace console off even when an ASSERT ended the test early.
    Traced();
    WayTest::TearDown();
  }

  LoopbackServer server_;
  bool capturing_ = false;
  std::string traced_;
};

TEST_F(FrameGatesTest, TextBeforeTheLoginClosesTheLink) {
  TestWay way(6);
  Connect(way);
  ASSERT_TRUE(server_.Send(OnAirFrame("PEER7", "too early")));
  ASSERT_TRUE(server_.WaitForPeerClose(kWaitMs));
  const std::string traced = Traced();
  EXPECT_NE(traced.find("Rx?1NL 74 / 0"), std::string::npos) << traced;
  EXPECT_EQ(traced.find("too early"), std::string::npos) << traced;
  ASSERT_FALSE(RecordedPauses().empty());
  EXPECT_EQ(RecordedPauses().front(), kProtocolErrorPauseMs);
  // The way closes its socket before it queues the notice that keeps the reason.
  EXPECT_TRUE(TestWay::WaitFor(kWaitMs, [&] {
    // LostReason is read on the way's thread and copied into a string before the lambda returns.
    return std::string(way.RunOnThread([&] { return std::string(way.LostReason()); })).find("HRUN_1") !=
           std::string::npos;
  }));
}

// What the chat routing was handed, by the way threads.
struct HandedTexts {
  // Guards both lists, since the hooks push from the way threads while the test thread reads them
  // afterwards.
  std::mutex lock;
  std::vector<TextOnAirRecord> onAir;
  std::vector<PrivateTextRecord> privateTexts;
};
// A function-local static, built on first use and shared by every test in the run, which is why
// the test clears it first.
HandedTexts& Handed() {
  static HandedTexts handed;
  return handed;
}

TEST_F(FrameGatesTest, ALoggedInWayHandsTextsToTheDisplayAndSkipsRecordsItCannotTrust) {
  {
    std::lock_guard guard(Handed().lock);
    Handed().onAir.clear();
    Handed().privateTexts.clear();
  }
  SetTextDisplayHooks({[](CBaseThread&, const TextOnAirRecord& r) {
                         std::lock_guard guard(Handed().lock);
                         Handed().onAir.push_back(r);
                       },
                       [](CBaseThread&, const PrivateTextRecord& r) {
                         std::lock_guard guard(Handed().lock);
                         Handed().privateTexts.push_back(r);
                       }});
  TestWay way(6);
  ConnectLoggedIn(way);

  // On-air text whose size word names the private record: skipped whole.
  TextOnAirRecord wrong;
  wrong.sender = "WRONG";
  wrong.text = "never shown";
  const TextOnAirRecordBytes onAir = WriteTextOnAirRecord(wrong);
  std::string wrongSize = CompressedFrame(NCSMSG_TEXT_ON_AIR, onAir);
  // Overwrites four bytes at offset 12 of the finished frame; the rest of the compressed record is
  // left as built.
  PutU32(reinterpret_cast<std::uint8_t*>(wrongSize.data()) + 12, kPrivateTextRecordSize);
  // A packed length past what the codec can produce for the record.
  std::string overlong = CompressedFrame(NCSMSG_TEXT_ON_AIR, onAir);
  PutU32(reinterpret_cast<std::uint8_t*>(overlong.data()) + 16, 0x7FFFFFFF);
  // A stream the codec refuses: its result is printed, not the reader's code.
  std::string undecodable = CompressedFrame(NCSMSG_TEXT_ON_AIR, onAir);
  // Every byte from offset 20 to the end becomes 0xFF, leaving the first 20 bytes as built.
  std::fill(undecodable.begin() + 20, undecodable.end(), '\xFF');

  // All five frames go out in one send, so the way must split them from a single stream. The three
  // bad records come first, so the two good texts show that a skipped record does not stop the
  // frames after it.
  ASSERT_TRUE(server_.Send(wrongSize + overlong + undecodable + OnAirFrame("PEER7", "hello on air %s") +
                           PrivateFrame("PEER7", "OWN001", "private %s %n")));
  // Waits on frames found, not on texts handed, because the three bad records are never handed to
  // the display.
  ASSERT_TRUE(TestWay::WaitFor(kWaitMs, [&] { return way.RunOnThread([&] { return way.Hunter().FramesFound(); }) >= 5; }));
  // Unlike a text before the login, a bad record on a logged-in way is skipped and the link stays
  // up.
  EXPECT_TRUE(way.IsConnected());
  const std::string traced = Traced();
  // Each bad record leaves its own SYSERR line with the numbers it was refused for.
  EXPECT_NE(traced.find("SYSERR_11030 : 544 / 552"), std::string::npos) << traced;
  EXPECT_NE(traced.find("SYSERR_11020 : 2147483647"), std::string::npos) << traced;
  EXPECT_NE(traced.find("SYSERR_11010 : -100 "), std::string::npos) << traced;
  // The hooks are cleared before the lists are read, so the hooks set here are gone when the next
  // test starts.
  SetTextDisplayHooks({});
  std::lock_guard guard(Handed().lock);
  ASSERT_EQ(Handed().onAir.size(), 1u) << "only the sound on-air record";
  EXPECT_EQ(Handed().onAir[0].sender, "PEER7");
  // Format specifiers in the text must reach the display as plain characters.
  EXPECT_EQ(Handed().onAir[0].text, "hello on air %s");
  ASSERT_EQ(Handed().privateTexts.size(), 1u);
  EXPECT_EQ(Handed().privateTexts[0].recipient, "OWN001");
  EXPECT_EQ(Handed().privateTexts[0].text, "private %s %n");
}

TEST_F(FrameGatesTest, TheProtocolDebugSwitchNamesTheTextsReceived) {
  SetTextDisplayHooks({});
  TestWay way(6);
  ConnectLoggedIn(way);
  const std::string texts = OnAirFrame("PEER7", "on air") + PrivateFrame("PEER7", "OWN001", "private");
  std::uint64_t found = 0;
  // The same two texts are sent twice, first with the switch off and then on; found grows by two
  // each round, so each wait covers all frames sent so far.
  for (const bool on : {false, true}) {
    SetProtocolDebug(on);
    ASSERT_TRUE(server_.Send(texts));
    found += 2;
    ASSERT_TRUE(TestWay::WaitFor(kWaitMs, [&] {
      return way.RunOnThread([&] { return way.Hunter().FramesFound(); }) >= found;
    }));
  }
  const std::string traced = Traced();
  for (const char* line : {"[TEST WAY] Rx NCSMSG_TEXT_ON_AIR", "[TEST WAY] Rx NCSMSG_TEXT_PRIVATE"}) {
    const auto first = traced.find(line);
    EXPECT_NE(first, std::string::npos) << line << "\n" << traced;
    // Searching again from just past the first match proves each name was printed only once, so
    // the round with the switch off printed nothing.
    EXPECT_EQ(traced.find(line, first + 1), std::string::npos) << "once, with the switch on: " << line;
  }
}

// 127.0.0.2 is a loopback address but not the trusted 127.0.0.1.
class UntrustedListener {
 public:
  // The port in address is zero from value-initialisation, so the kernel picks a free one and
  // getsockname reads it back. On any failure port_ stays 0, which the test asserts against.
  UntrustedListener() {
    listening_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000002);
    socklen_t size = sizeof address;
    if (bind(listening_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listening_, 1) != 0 ||
        getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~UntrustedListener() {
    if (link_ >= 0) close(link_);
    if (listening_ >= 0) close(listening_);
  }
  std::uint16_t Port() const { return port_; }
  // Returns false if nothing connects within kWaitMs.
  bool Accept() {
    pollfd wait{listening_, POLLIN, 0};
    if (poll(&wait, 1, kWaitMs) != 1) return false;
    link_ = accept(listening_, nullptr, nullptr);
    return link_ >= 0;
  }
  bool Send(const std::string& bytes) {
    // MSG_NOSIGNAL makes a send on a closed link fail instead of raising SIGPIPE; a partial send
    // also counts as failure.
    return ::send(link_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // True once the far side closed the link.
  bool WaitForClose() {
    pollfd wait{link_, POLLIN, 0};
    char byte = 0;
    // Readable plus a recv of zero or less means closed; a data byte arriving instead gives false.
    return poll(&wait, 1, kWaitMs) == 1 && recv(link_, &byte, 1, 0) <= 0;
  }

 private:
  int listening_ = -1;
  int link_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(FrameGatesTest, AnyPeerFramesFromAnUntrustedSenderCloseTheLink) {
  UntrustedListener peer;
  ASSERT_NE(peer.Port(), 0);
  TestWay way(6);
  ASSERT_TRUE(way.Start());
  // The peer kind is set before ConnectWay, and capture starts only after the accept, so the trace
  // holds only the frame's handling.
  way.SetPeerKind('P');
  ASSERT_EQ(way.RunOnThread([&] { return way.ConnectWay("127.0.0.2", peer.Port()); }), 0);
  ASSERT_TRUE(peer.Accept());
  SetTraceConsole(true);
  testing::internal::CaptureStdout();
  capturing_ = true;
  ASSERT_TRUE(peer.Send(PlainFrame(NCSMSG_ANY_PEER, NCSUB_START_TUNNEL)));
  EXPECT_TRUE(peer.WaitForClose());
  const std::string traced = Traced();
  EXPECT_NE(traced.find("Rx?0NL 106 / 53"), std::string::npos) << traced;
  // No kind message may come from a refused frame.
  EXPECT_TRUE(way.KindMessages().empty());
}

TEST_F(FrameGatesTest, ATrustedTunnelStartMakesTheWayLogIn) {
  // The trusted address is added before the connection, so the way's link from the server counts
  // as trusted.
  AddTrustedAddressText("127.0.0.1");
  TestWay way(6);
  Connect(way);
  way.SetPeerKind('P');
  // A frame with sub-code 7 goes ahead of the tunnel start; the single THRDMSG_CONNECT expected
  // below shows it added no kind message of its own.
  ASSERT_TRUE(server_.Send(PlainFrame(NCSMSG_ANY_PEER, 7) + PlainFrame(NCSMSG_ANY_PEER, NCSUB_START_TUNNEL)));
  ASSERT_TRUE(TestWay::WaitFor(kWaitMs, [&] { return !way.KindMessages().empty(); }));
  EXPECT_EQ(way.KindMessages(), std::vector<std::uint32_t>{THRDMSG_CONNECT});
  EXPECT_TRUE(way.IsConnected());
}

}  // namespace
