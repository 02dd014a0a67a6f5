// The listening socket and the Listener: bind errors, calls handed to free
// ways, calls refused when every way is taken.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "net/frame_codes.h"
#include "base/main_thread.h"
#include "net/listener.h"
#include "test_way.h"
#include "testbed/loopback_peer.h"
#include "win/msgbox.h"

namespace {

// Drives the listening socket and the Listener thread over loopback. A bind on a port that is
// already held fails and shows one message box. An accepted call is handed to the lowest-numbered
// way not yet allocated, and that way then reads the call's frames. A way that is busy when handed
// a call still keeps it. A call that finds every way allocated is accepted, closed and traced. The
// fixture opens the socket on a system-chosen port before it starts the listener thread.
constexpr int kWaitMs = 20'000;

class ListenerTest : public WayTest {
 protected:
  // The listening socket is closed before the listener object is destroyed, and both happen before
  // the base way teardown; the closing test below shows the thread can still be stopped once the
  // socket is gone.
  void TearDown() override {
    CloseListeningSocket();
    listener_.reset();
    WayTest::TearDown();
  }
  void StartListening() {
    // Port 0 leaves the choice of port to the system, which is why the port read back must be
    // non-zero.
    ASSERT_EQ(CreateListeningSocket(0), 0);
    ASSERT_TRUE(IsListening());
    ASSERT_NE(ListeningPort(), 0);
    listener_ = std::make_unique<Listener>();
    // StartThread is expected to return 1; in this helper the listener only starts after the
    // socket exists.
    ASSERT_EQ(listener_->StartThread(1, 64 * 1024), 1);
  }
  std::unique_ptr<Listener> listener_;
};

TEST_F(ListenerTest, BindOnAPortInUseShowsTheWinSockName) {
  LoopbackServer server;
  ASSERT_TRUE(server.Ok());
  // The loopback server holds the port, so the bind must fail with -330, leave the socket not
  // listening and show exactly one box whose text names the WinSock error.
  EXPECT_EQ(CreateListeningSocket(server.Port()), -330);
  EXPECT_FALSE(IsListening());
  const auto boxes = ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "TK");
  EXPECT_EQ(boxes[0].text, "binding TCP port " + std::to_string(server.Port()) + " : Error WSAEADDRINUSE");
}

TEST_F(ListenerTest, IncomingCallGoesToTheFirstFreeWayWhichReadsItsFrames) {
  TestWay way0(0);
  TestWay way1(1);
  ASSERT_TRUE(way0.Start());
  ASSERT_TRUE(way1.Start());
  {
    WayTableGuard guard;
    // Way 0 is allocated first, so the first free way is way 1, and the call must land there
    // rather than on way 0.
    ASSERT_EQ(AllocatePeerWay("BUSY"), 0);
  }
  StartListening();
  EXPECT_GT(ListeningRecvBufferSize(), 0);
  EXPECT_GT(ListeningSendBufferSize(), 0);

  LoopbackClient client;
  ASSERT_TRUE(client.Connect(ListeningPort()));
  ASSERT_TRUE(TestWay::WaitFor(kWaitMs, [&] { return way1.IsConnected(); }));
  EXPECT_FALSE(way0.IsConnected());
  EXPECT_TRUE(way1.RunOnThread([&] { return way1.AcceptedCall(); }));
  {
    WayTableGuard guard;
    // Handing the call over marks way 1 as allocated in the table.
    EXPECT_NE(WayTable()[1].stateFlags & kWayAllocated, 0u);
  }
  FrameHeader header;
  header.type = NCSMSG_PILOT;
  // A pilot frame with an empty body is enough to show that the way reads from the call: its
  // handler is recorded as 'P'.
  const std::vector<std::uint8_t> frame = BuildFrame(FRAME_SYNC_NETWORK, header, {});
  ASSERT_TRUE(client.Send(std::string(frame.begin(), frame.end())));
  ASSERT_TRUE(way1.WaitForFrames(1, kWaitMs));
  EXPECT_EQ(way1.Frames()[0].handler, 'P');
  EXPECT_TRUE(way1.IsConnected()) << "loopback is a trusted address";
}

// A way busy with other work when a call is handed to it answers late: the
// call stays its own, and the caller is served once the way gets to it.
TEST_F(ListenerTest, AWaySlowToAnswerStillTakesTheCallHandedToIt) {
  TestWay way(0);
  ASSERT_TRUE(way.Start());
  {
    WayTableGuard guard;
    // The way is allocated without a name, and no Listener thread is started here, so the test
    // accepts the call itself by polling WsAccept until the client's connect has arrived.
    ASSERT_EQ(AllocatePeerWay(nullptr), 0);
  }
  ASSERT_EQ(CreateListeningSocket(0), 0);
  LoopbackClient client;
  ASSERT_TRUE(client.Connect(ListeningPort()));
  SOCKET call = INVALID_SOCKET;
  ASSERT_TRUE(TestWay::WaitFor(kWaitMs, [&] {
    call = WsAccept(ListeningSocket(), nullptr);
    return call != INVALID_SOCKET;
  }));

  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // This thread occupies the way's own thread until release is set, so the hand-over below finds
  // the way unable to answer.
  std::thread busy([&] {
    way.RunOnThread([&] {
      entered.set_value();
      released.wait();
      return 0;
    });
  });
  // Waiting on entered makes sure the way is already blocked before the call is handed to it.
  entered.get_future().wait();
  // The way cannot answer while it is busy: the wait for its answer ends first.
  const std::int32_t handed = way.HandAcceptedCall(call, 1);
  release.set_value();
  busy.join();
  // The hand-over reports 1 even though the way only got to the call after it was released.
  EXPECT_EQ(handed, 1);

  ASSERT_TRUE(TestWay::WaitFor(kWaitMs, [&] { return way.IsConnected(); }));
  EXPECT_TRUE(way.RunOnThread([&] { return way.AcceptedCall(); }));
  FrameHeader header;
  header.type = NCSMSG_PILOT;
  const std::vector<std::uint8_t> frame = BuildFrame(FRAME_SYNC_NETWORK, header, {});
  ASSERT_TRUE(client.Send(std::string(frame.begin(), frame.end())));
  ASSERT_TRUE(way.WaitForFrames(1, kWaitMs));
  // After the way has read the frame, the client's link must still be open.
  EXPECT_FALSE(client.PeerClosed());
}

TEST_F(ListenerTest, CallIsAcceptedAndClosedWhenEveryWayIsTaken) {
  {
    WayTableGuard guard;
    // Every peer way is allocated in order and each gets its own index as the result, so no way is
    // left for an incoming call.
    for (int i = 0; i < kPeerWayCount; ++i) ASSERT_EQ(AllocatePeerWay("X"), i);
  }
  StartListening();
  // Tracing goes to the console and stdout is captured across both calls; the asserts only run
  // once capture has ended, so a failing assert cannot leave stdout captured.
  SetTraceConsole(true);
  testing::internal::CaptureStdout();
  LoopbackClient client;
  const bool connected = client.Connect(ListeningPort());
  // Receive is given up to kWaitMs, after which PeerClosed tells whether the listener closed the
  // call.
  client.Receive(1, kWaitMs);
  const bool closed = client.PeerClosed();
  // The listener notes the refusal after it closed the call; once it has
  // refused a second call, it has noted the first.
  LoopbackClient second;
  const bool secondConnected = second.Connect(ListeningPort());
  second.Receive(1, kWaitMs);
  const bool secondClosed = second.PeerClosed();
  const std::string traced = testing::internal::GetCapturedStdout();
  SetTraceConsole(false);
  ASSERT_TRUE(connected);
  EXPECT_TRUE(closed);
  ASSERT_TRUE(secondConnected);
  EXPECT_TRUE(secondClosed);
  // The warning must appear in the trace, and the capitalised line must appear somewhere after it.
  const std::size_t warning = traced.find("Warning (-1) : Can't accept more connections. Maximum reached !");
  ASSERT_NE(warning, std::string::npos) << traced;
  EXPECT_NE(traced.find("CAN'T ACCEPT MORE CONNECTIONS !", warning), std::string::npos) << traced;
  WayTableGuard guard;
  // The table is still full afterwards, which shows that neither refused call took a way.
  EXPECT_EQ(AllocatePeerWay(nullptr), -1);
}

TEST_F(ListenerTest, ClosingStopsListeningAndTheThreadStaysStoppable) {
  StartListening();
  // Closing resets the socket to INVALID_SOCKET and the port to 0, and the listener thread must
  // still stop and end within kWaitMs.
  CloseListeningSocket();
  EXPECT_FALSE(IsListening());
  EXPECT_EQ(ListeningSocket(), INVALID_SOCKET);
  EXPECT_EQ(ListeningPort(), 0);
  listener_->RequestStop(0);
  EXPECT_TRUE(listener_->WaitForEnd(kWaitMs));
}

}  // namespace
