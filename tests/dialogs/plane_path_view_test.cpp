// The plane path's geometry and its window: the zoom steps, the pan, where a
// position lands, what is never drawn, and the drawing of points that the
// ways add from their own threads.
#include "dialogs/plane_path_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "core/own_aircraft_state.h"
#include "dialogs/plane_path_dialog.h"
#include "support/klib_fixture.h"
#include "support/wait_until.h"
#include "win/dialog_template.h"
#include "win/gdi.h"
#include "win/keys.h"
#include "win/messages.h"
#include "win/mouse.h"
#include "win/paint.h"

namespace {

// The view brought to a zoom by the wheel: plain steps of 10 down to it, then
// one CTRL step to halve it when that is what is left.
void ZoomTo(PlanePathView& view, double zoom) {
  // Reset leaves the zoom at 3000, so for a start of 5 the loop steps 3000, 2990, and so on down
  // to 10, where 10 - 10 = 0 is no longer above zero. The CTRL step then halves 10 to 5. For the
  // smallest zoom the loop also stops at 10, and the last plain step takes 10 to 0, which the view
  // turns into kPlanePathSmallestZoom.
  view.Reset(400, 300);
  while (view.Zoom() - 10.0 >= zoom - 1e-9 && view.Zoom() - 10.0 > 0.0) view.Wheel(-120, false, false);
  if (std::abs(view.Zoom() / 2.0 - zoom) < 1e-9) view.Wheel(-120, true, false);
  if (zoom < 1.0) view.Wheel(-120, false, false);
}

// Wheel returns the new zoom. A plain notch adds or takes 10, CTRL doubles or halves, and SHIFT
// multiplies by 1.5 or by 2/3 (3000 gives 4500 or 2000). A plain step that lands on 0 or below
// gives the smallest zoom instead, while CTRL still halves the smallest zoom itself.
TEST(PlanePathView, WheelSteps) {
  struct Case {
    double start;
    int delta;
    bool control;
    bool shift;
    double zoom;
  };
  const Case cases[] = {
      {3000.0, 120, false, false, 3010.0},
      {3000.0, -120, false, false, 2990.0},
      {3000.0, 120, true, false, 6000.0},
      {3000.0, -120, true, false, 1500.0},
      {3000.0, 120, false, true, 4500.0},
      {3000.0, -120, false, true, 2000.0},
      {5.0, -120, false, false, kPlanePathSmallestZoom},   // below 0
      {10.0, -120, false, false, kPlanePathSmallestZoom},  // exactly 0
      {kPlanePathSmallestZoom, 120, true, false, 2 * kPlanePathSmallestZoom},
      {kPlanePathSmallestZoom, -120, true, false, kPlanePathSmallestZoom / 2},
  };
  for (const Case& c : cases) {
    // A fresh view for each case, so the steps of one case never carry into the next.
    PlanePathView view;
    ZoomTo(view, c.start);
    ASSERT_NEAR(view.Zoom(), c.start, 1e-9) << c.start;
    EXPECT_NEAR(view.Wheel(c.delta, c.control, c.shift), c.zoom, 1e-12) << c.start << " " << c.delta;
    // Whatever the step, the zoom must stay above zero, the halved smallest zoom included.
    EXPECT_GT(view.Zoom(), 0.0);
  }
}

TEST(PlanePathView, ThePanFollowsTheZoomAndHomeResetsBoth) {
  PlanePathView view;
  view.Reset(400, 300);
  // kPlanePathKeyStep is 50 pixels here: three steps give 150 and minus one step gives -50.
  view.Pan(3 * kPlanePathKeyStep, -kPlanePathKeyStep);
  EXPECT_EQ(view.PanOffset().x, 150);
  EXPECT_EQ(view.PanOffset().y, -50);
  // The pan is kept in pixels at the current zoom, so it is scaled with the zoom: doubling takes
  // (150, -50) to (300, -100).
  view.Wheel(120, true, false);  // twice the zoom
  EXPECT_EQ(view.PanOffset().x, 300);
  EXPECT_EQ(view.PanOffset().y, -100);
  // The SHIFT notch back gives 300 x 2/3 = 200 and -100 x 2/3 = -66.67.
  view.Wheel(-120, false, true);  // two thirds
  EXPECT_EQ(view.PanOffset().x, 200);
  EXPECT_EQ(view.PanOffset().y, -67) << "to the nearest, halves away from zero";
  // Home puts back the default zoom and a zero pan, but keeps the size from Reset, whose halves
  // (200, 150) are the centre.
  view.Home();
  EXPECT_EQ(view.Zoom(), kPlanePathDefaultZoom);
  EXPECT_EQ(view.PanOffset().x, 0);
  EXPECT_EQ(view.PanOffset().y, 0);
  EXPECT_EQ(view.Centre().x, 200);
  EXPECT_EQ(view.Centre().y, 150);
}

TEST(PlanePathView, PixelsRoundHalvesAwayFromZeroAndAreNeverOutOfRange) {
  struct Case {
    double value;
    std::optional<int> pixel;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The table sits on the edges of int: 2147483647 and -2147483648 are kept, and one past either
  // side is refused, as are 1e300, both infinities and NaN. -1.49 gives -1 and 2.5 gives 3, so the
  // rounding goes to the nearest value and not to the even one.
  const Case cases[] = {
      {0.4, 0},           {0.5, 1},
      {-0.5, -1},         {-1.49, -1},
      {2.5, 3},           {2147483647.0, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {2147483648.0, std::nullopt},
      {-2147483649.0, std::nullopt},
      {1e300, std::nullopt},
      {inf, std::nullopt},  {-inf, std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PlanePathPixel(c.value), c.pixel) << c.value;
}

TEST(PlanePathView, TheFirstPointIsTheReferenceAndTheNextOnesAreDrawnFromTheOrigin) {
  PlanePathView view;
  view.Reset(400, 300);
  view.Pan(10, -20);
  // AddPoint takes the peer's longitude and latitude, then the own ones. The first call only
  // stores its point as the reference that every later point is measured from.
  EXPECT_FALSE(view.AddPoint(2.6, 49.02, 2.6, 49.02).has_value()) << "the first point is only remembered";
  const auto first = view.AddPoint(2.6001, 49.0201, 2.6, 49.0199);
  ASSERT_TRUE(first.has_value());
  // The origin is the centre (200, 150) moved by the pan (10, -20).
  EXPECT_EQ(first->origin.x, 210);
  EXPECT_EQ(first->origin.y, 130);
  EXPECT_TRUE(first->cross) << "the view was just shown";
  ASSERT_TRUE(first->peer.has_value());
  // 0.0001 degree x 3000 x 60 = 18 pixels east; x 42.6 = 12.78 north.
  EXPECT_EQ(first->peer->x, 228);
  // North adds to y. The peer, 0.0001 degree north, lands at 130 + 12.78 = 142.78, rounded to 143.
  // The own point, 0.0001 degree south, lands at 130 - 12.78 = 117.22, rounded to 117.
  EXPECT_EQ(first->peer->y, 143);
  ASSERT_TRUE(first->own.has_value());
  EXPECT_EQ(first->own->x, 210);
  EXPECT_EQ(first->own->y, 117);

  // The show and the pan each invalidated the view once: one mark each.
  EXPECT_TRUE(view.AddPoint(2.6, 49.02, 2.6, 49.02)->cross);
  const auto third = view.AddPoint(2.6, 49.02, 2.6, 49.02);
  ASSERT_TRUE(third.has_value());
  EXPECT_FALSE(third->cross) << "one mark per invalidation";
  // Handing out marks leaves the repaint counter at 0.
  EXPECT_EQ(view.RepaintCounter(), 0);
  // Invalidated counts one more invalidation, so the next point carries a mark again.
  view.Invalidated();
  EXPECT_TRUE(view.AddPoint(2.6, 49.02, 2.6, 49.02)->cross);

  // A point the zoom throws beyond 32 bits, or not a number, is not drawn.
  for (int i = 0; i < 40; ++i) view.Wheel(120, true, false);
  const auto far = view.AddPoint(3.6, 49.02, std::nan(""), 49.02);
  ASSERT_TRUE(far.has_value());
  EXPECT_FALSE(far->peer.has_value());
  EXPECT_FALSE(far->own.has_value());

  // A reset takes the next point as the new reference.
  view.Reset(400, 300);
  // The reference is taken from this call's peer position (10, 10), so the next peer at the same
  // place lands exactly on the centre (200, 150).
  EXPECT_FALSE(view.AddPoint(10.0, 10.0, 0.0, 0.0).has_value());
  const auto after = view.AddPoint(10.0, 10.0, 10.0, 10.0);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->peer->x, 200);
  EXPECT_EQ(after->peer->y, 150);
}

class PlanePathDialogTest : public ::testing::Test {
 protected:
  // Each test gets a fresh library state, templates and own aircraft, and a dialog that is created
  // but not shown. g_pPlanePathDlg points at this dialog, so code that reaches the dialog through
  // the global finds it.
  void SetUp() override {
    ResetKlibForTest();
    InstallDialogTemplates();
    g_ownAircraft().Reset();
    dialog_ = std::make_unique<CPlanePathDlg>();
    ASSERT_TRUE(dialog_->Create(kPlanePathTemplate));
    g_pPlanePathDlg = dialog_.get();
  }
  void TearDown() override {
    // The global is cleared before the dialog is destroyed, so it never points at a freed dialog.
    g_pPlanePathDlg = nullptr;
    dialog_.reset();
  }
  // The picture's painted pixels of the colour.
  int PixelsOf(COLORREF colour) {
    CWnd* picture = dialog_->GetDlgItem(kPlanePathPictureId);
    const HDC dc = ::GetDC(picture->m_hWnd);
    RECT r{};
    ::GetClientRect(picture->m_hWnd, &r);
    int n = 0;
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) n += GetPixel(dc, x, y) == colour ? 1 : 0;
    ::ReleaseDC(picture->m_hWnd, dc);
    return n;
  }
  // Dispatches every message queued for this thread. The tests rely on added points reaching the
  // picture only through this.
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // The zoom label's text, such as "Zoom 3000.000000".
  std::string Zoom() {
    std::string text;
    dialog_->GetDlgItem(kPlanePathZoomId)->GetWindowText(text);
    return text;
  }
  std::unique_ptr<CPlanePathDlg> dialog_;
};

TEST_F(PlanePathDialogTest, PointsAddedFromOtherThreadsAreDrawnInRedOnTheWindowsThread) {
  dialog_->ShowWindow(SW_SHOW);
  dialog_->UpdateWindow();
  Pump();
  EXPECT_EQ(Zoom(), "Zoom 3000.000000");
  const double lon = 2.6;
  const double lat = 49.0;
  // This first point, added from the test's thread, becomes the reference, so every way's points
  // are drawn from it.
  dialog_->AddPoint(&lon, &lat, true);
  std::vector<std::thread> ways;
  for (int t = 0; t < 4; ++t) {
    // Each of four threads adds 50 points east and north of the reference. Each point also comes
    // as a call with a null longitude and as a call with false as its last argument, all of them
    // made off the window's thread.
    ways.emplace_back([&, t] {
      for (int i = 1; i <= 50; ++i) {
        const double x = lon + 0.00001 * i * (t + 1);
        const double y = lat + 0.00001 * i;
        dialog_->AddPoint(&x, &y, true);
        dialog_->AddPoint(nullptr, &y, true);
        dialog_->AddPoint(&x, &y, false);
      }
    });
  }
  for (std::thread& way : ways) way.join();
  EXPECT_EQ(PixelsOf(kPlanePathPeerColour), 0) << "nothing is drawn off the window's thread";
  Pump();
  // After the pump the points reach the picture in the peer colour; 20 pixels is far below the 200
  // valid peer points added.
  EXPECT_GT(PixelsOf(kPlanePathPeerColour), 20);
}

TEST_F(PlanePathDialogTest, PointsAddedWhileTheWindowIsHiddenWakeNobodyAndDrawNothing) {
  Pump();
  // The fixture creates the dialog hidden.
  ASSERT_FALSE(dialog_->IsWindowVisible());
  std::thread way([&] {
    for (int i = 0; i < 50; ++i) {
      const double x = 2.6 + 0.00001 * i;
      const double y = 49.0 + 0.00001 * i;
      dialog_->AddPoint(&x, &y, true);
    }
  });
  way.join();
  MSG msg;
  // PM_NOREMOVE only peeks, so any queued message would still be there for Pump; msg.message is
  // printed only to name it.
  EXPECT_FALSE(PeekMessageA(&msg, dialog_->m_hWnd, 0, 0, PM_NOREMOVE)) << "message " << msg.message;
  Pump();
  EXPECT_EQ(PixelsOf(kPlanePathPeerColour), 0);

  // Shown, the view starts afresh and draws from its second point.
  dialog_->ShowWindow(SW_SHOW);
  Pump();
  // The first of the three points is the new reference, so the two after it, 0.0001 degree apart
  // eastward, must leave peer pixels.
  for (int i = 0; i < 3; ++i) {
    const double x = 2.6 + 0.0001 * i;
    const double y = 49.0;
    dialog_->AddPoint(&x, &y, true);
  }
  Pump();
  EXPECT_GT(PixelsOf(kPlanePathPeerColour), 0);
}

TEST_F(PlanePathDialogTest, KeysZoomPanAndHome) {
  dialog_->ShowWindow(SW_SHOW);
  // PreTranslateMessage returns true when the dialog takes the key itself.
  const auto key = [&](int vk) {
    MSG msg{};
    msg.hwnd = dialog_->m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = static_cast<WPARAM>(vk);
    return dialog_->PreTranslateMessage(&msg);
  };
  // Numpad + and - step the zoom by 10, like a plain wheel notch: 3000, 3010, 3000, 2990.
  EXPECT_TRUE(key(VK_ADD));
  EXPECT_EQ(Zoom(), "Zoom 3010.000000");
  EXPECT_TRUE(key(VK_SUBTRACT));
  EXPECT_TRUE(key(VK_SUBTRACT));
  EXPECT_EQ(Zoom(), "Zoom 2990.000000");
  // Each arrow pans one key step of 50: left gives x -50 and down gives y 50.
  EXPECT_TRUE(key(VK_LEFT));
  EXPECT_TRUE(key(VK_DOWN));
  EXPECT_EQ(dialog_->View().PanOffset().x, -50);
  EXPECT_EQ(dialog_->View().PanOffset().y, 50);
  EXPECT_TRUE(key(VK_HOME));
  EXPECT_EQ(Zoom(), "Zoom 3000.000000");
  EXPECT_EQ(dialog_->View().PanOffset().x, 0);
  EXPECT_EQ(dialog_->View().PanOffset().y, 0);

  // The wheel back from 5 with no key gives the smallest zoom.
  for (int i = 0; i < 299; ++i) dialog_->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(-120) << 16, 0);
  EXPECT_EQ(Zoom(), "Zoom 10.000000");
  // The cast through uint16 puts only the 16 bits of -120 into the high word. This notch from 10
  // reaches 0, which gives the smallest zoom, shown as 0.000100.
  dialog_->SendMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint16_t>(-120)) << 16, 0);
  EXPECT_EQ(Zoom(), "Zoom 0.000100");
}

}  // namespace
