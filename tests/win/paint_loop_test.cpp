/*
 * Checks the emulated paint loop through a PaintProbe window that runs on its own UI thread.
 * Invalidated areas merge into one WM_PAINT clipped to the client area, and validating first
 * cancels the paint. An invalidation from another thread wakes the waiting loop, and paint is
 * dispatched after posted messages but before due timers. A handler that does not validate is not
 * asked again, and UpdateWindow paints at once. Hidden windows wait until shown, and device
 * contexts are handed only to the owner thread. Each test reads the probe's records only after
 * DrainMessages or WaitUntil has let the UI thread dispatch.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/wait_until.h"
#include "tests/win/paint_probe.h"
#include "win/clock.h"
#include "win/paint.h"

namespace {

using tk_test::DrainMessages;
using tk_test::PaintProbe;
using tk_test::UiThread;

class PaintLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.Run([&] { probe.Make(true, 100, 50); });
    // Draining here lets the first whole-area paint happen, so each test starts with exactly one
    // paint recorded.
    DrainMessages(ui);
  }
  void TearDown() override {
    ui.Run([&] { probe.DestroyWindow(); });
  }

  UiThread ui;
  PaintProbe probe;
};

TEST_F(PaintLoop, PaintsOnlyWhatWasInvalidatedAndOnlyOnce) {
  // Made visible: the whole client area once.
  ASSERT_EQ(probe.Painted(), (std::vector<RECT>{RECT{0, 0, 100, 50}}));
  DrainMessages(ui);
  EXPECT_EQ(probe.PaintCount(), 1u) << "nothing was invalidated since";

  probe.Forget();
  const RECT a{10, 10, 20, 20};
  const RECT b{30, 5, 40, 15};
  ui.Run([&] {
    InvalidateRect(probe.m_hWnd, &a, FALSE);
    InvalidateRect(probe.m_hWnd, &b, FALSE);
  });
  DrainMessages(ui);
  // The union takes the least left and top and the greatest right and bottom: left 10, top 5,
  // right 40, bottom 20. Both rectangles are painted in one WM_PAINT, not two.
  EXPECT_EQ(probe.Painted(), (std::vector<RECT>{RECT{10, 5, 40, 20}})) << "the union of both, in one paint";

  // What lies outside the client area is not painted.
  probe.Forget();
  const RECT over{90, 40, 300, 300};
  ui.Run([&] { InvalidateRect(probe.m_hWnd, &over, FALSE); });
  DrainMessages(ui);
  // {90,40,300,300} is clipped to the 100x50 client area, giving {90,40,100,50}. After the paint,
  // no update region is left (next line).
  EXPECT_EQ(probe.Painted(), (std::vector<RECT>{RECT{90, 40, 100, 50}}));
  EXPECT_FALSE(GetUpdateRect(probe.m_hWnd, nullptr, FALSE));
}

TEST_F(PaintLoop, ValidatedBeforeThePaintMeansNoPaint) {
  probe.Forget();
  ui.Run([&] {
    // The whole area is invalidated and then validated inside the same Run, before the loop can
    // dispatch, so no WM_PAINT is ever queued.
    InvalidateRect(probe.m_hWnd, nullptr, TRUE);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(probe.m_hWnd, &update, FALSE));
    EXPECT_EQ(update, (RECT{0, 0, 100, 50}));
    ValidateRect(probe.m_hWnd, nullptr);
  });
  DrainMessages(ui);
  EXPECT_EQ(probe.PaintCount(), 0u);
}

TEST_F(PaintLoop, AnotherThreadsInvalidationWakesTheWaitingLoop) {
  probe.Forget();
  // The loop waits in GetMessageA with nothing else to do.
  const RECT part{1, 2, 3, 4};
  // Invalidated from the test thread, not through ui.Run, so the UI thread must be woken from its
  // wait. WaitUntil polls for up to 10000 ms.
  EXPECT_TRUE(InvalidateRect(probe.m_hWnd, &part, FALSE));
  EXPECT_TRUE(WaitUntil(10000, [&] { return probe.PaintCount() == 1; }));
  EXPECT_EQ(probe.Painted(), (std::vector<RECT>{part}));
}

TEST_F(PaintLoop, PaintComesAfterPostedMessagesAndBeforeTimers) {
  probe.Forget();
  ui.Run([&] {
    // All four steps run in one Run, so nothing is dispatched in between. The tick advance makes
    // the 1 ms timer due without sleeping. The expected order is posted marker, then paint, then
    // timer, whatever order the calls were made in.
    SetTimer(probe.m_hWnd, 7, 1, nullptr);
    AdvanceTickCountForTest(50);  // the timer is due
    InvalidateRect(probe.m_hWnd, nullptr, FALSE);
    PostMessageA(probe.m_hWnd, tk_test::kMarkerMessage, 0, 0);
  });
  EXPECT_TRUE(WaitUntil(10000, [&] { return probe.Order().size() >= 3; }));
  // The timer is killed before reading the order, because a due timer would keep appending
  // WM_TIMER entries.
  ui.Run([&] { KillTimer(probe.m_hWnd, 7); });
  const std::vector<UINT> order = probe.Order();
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], tk_test::kMarkerMessage);
  EXPECT_EQ(order[1], static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(order[2], static_cast<UINT>(WM_TIMER));
}

TEST_F(PaintLoop, AHandlerThatDoesNotValidateIsNotAskedAgainUntilSomethingChanges) {
  probe.Forget();
  // With validate off, the probe returns without BeginPaint, so the update region stays invalid.
  probe.validate = false;
  ui.Run([&] { InvalidateRect(probe.m_hWnd, nullptr, FALSE); });
  DrainMessages(ui);
  // The second drain shows the loop does not queue WM_PAINT again for a region that was already
  // asked about.
  DrainMessages(ui);
  EXPECT_EQ(probe.PaintCount(), 1u) << "no WM_PAINT loop";
  ui.Run([&] {
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, probe.m_hWnd, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_TRUE(GetUpdateRect(probe.m_hWnd, nullptr, FALSE)) << "still invalid, only not asked again";
  });
  ui.Run([&] { InvalidateRect(probe.m_hWnd, nullptr, FALSE); });
  DrainMessages(ui);
  EXPECT_EQ(probe.PaintCount(), 2u) << "a new invalidation asks again";
}

TEST_F(PaintLoop, UpdateWindowPaintsAtOnceOnTheOwnerAndFromAnotherThread) {
  probe.Forget();
  ui.Run([&] {
    InvalidateRect(probe.m_hWnd, nullptr, FALSE);
    // On the owner thread, UpdateWindow paints inside the call. The second call finds nothing
    // invalid and paints nothing.
    UpdateWindow(probe.m_hWnd);
    EXPECT_EQ(probe.PaintCount(), 1u) << "painted inside UpdateWindow";
    UpdateWindow(probe.m_hWnd);
    EXPECT_EQ(probe.PaintCount(), 1u) << "nothing left to paint";
  });
  // Block keeps the owner thread busy. UpdateWindow from another thread must then wait, so the
  // count stays at 1 until Release and rises to 2 only after the join.
  ui.Block();
  InvalidateRect(probe.m_hWnd, nullptr, FALSE);
  std::thread updater([&] { UpdateWindow(probe.m_hWnd); });
  EXPECT_EQ(probe.PaintCount(), 1u) << "the owner is busy: nobody else paints its window";
  ui.Release();
  updater.join();
  EXPECT_EQ(probe.PaintCount(), 2u) << "the sender waited for the paint";
  EXPECT_EQ(probe.Painted().back(), (RECT{0, 0, 100, 50})) << "painted by the owner, on its surface";
}

TEST(PaintHidden, HiddenWindowsStayInvalidUntilShown) {
  UiThread ui;
  PaintProbe probe;
  // Created hidden. The window is invalid from the start but gets no paint until ShowWindow, which
  // here is called from the test thread.
  ui.Run([&] { probe.Make(false, 40, 30); });
  DrainMessages(ui);
  EXPECT_EQ(probe.PaintCount(), 0u);
  EXPECT_TRUE(GetUpdateRect(probe.m_hWnd, nullptr, FALSE));
  ShowWindow(probe.m_hWnd, SW_SHOW);  // from another thread too
  EXPECT_TRUE(WaitUntil(10000, [&] { return probe.PaintCount() == 1; }));
  EXPECT_EQ(probe.Painted(), (std::vector<RECT>{RECT{0, 0, 40, 30}}));
  ui.Run([&] { probe.DestroyWindow(); });
}

TEST(PaintHidden, AControlUnderAHiddenDialogIsPaintedOnceTheDialogShows) {
  UiThread ui;
  PaintProbe dialog;
  PaintProbe control;
  ui.Run([&] {
    dialog.Make(false, 80, 60);
    // The control is visible, but its parent dialog is hidden, so the control counts as hidden for
    // painting.
    control.Make(true, 20, 10, &dialog);
  });
  DrainMessages(ui);
  // Invalidated again while the dialog is hidden, from another thread too:
  // the loop keeps it waiting and asks nothing of it.
  const RECT part{1, 1, 5, 5};
  EXPECT_TRUE(InvalidateRect(control.m_hWnd, &part, FALSE));
  DrainMessages(ui);
  ui.Run([&] { InvalidateRect(control.m_hWnd, nullptr, FALSE); });
  DrainMessages(ui);
  EXPECT_EQ(control.PaintCount(), 0u);
  EXPECT_TRUE(GetUpdateRect(control.m_hWnd, nullptr, FALSE));
  ShowWindow(dialog.m_hWnd, SW_SHOW);
  EXPECT_TRUE(WaitUntil(10000, [&] { return control.PaintCount() == 1 && dialog.PaintCount() == 1; }));
  // The later whole-area invalidation absorbed {1,1,5,5}, so the single paint covers the full
  // 20x10 client area.
  EXPECT_EQ(control.Painted(), (std::vector<RECT>{RECT{0, 0, 20, 10}}));
  DrainMessages(ui);
  EXPECT_EQ(control.PaintCount(), 1u);
  ui.Run([&] { dialog.DestroyWindow(); });
}

TEST(PaintOffThread, SurfacesAreDrawnOnTheOwnerThreadOnly) {
  UiThread ui;
  PaintProbe probe;
  ui.Run([&] { probe.Make(true, 40, 30); });
  PAINTSTRUCT paint;
  // From a thread that does not own the window, both BeginPaint and GetDC return 0. Only the owner
  // thread gets a device context.
  EXPECT_EQ(BeginPaint(probe.m_hWnd, &paint), 0u);
  EXPECT_EQ(GetDC(probe.m_hWnd), 0u);
  HDC dc = 0;
  ui.Run([&] { dc = GetDC(probe.m_hWnd); });
  EXPECT_NE(dc, 0u);
  ui.Run([&] {
    EXPECT_EQ(ReleaseDC(probe.m_hWnd, dc), 1);
    probe.DestroyWindow();
  });
}

}  // namespace
