/*
 * Checks the whole-window pictures the display takes against the dialog templates and against what
 * windows paint. Each test creates a dialog from one of the program's templates, snapshots it to a
 * PNG in a temporary folder and reads the pixels back. The fixture starts the shown display and
 * installs the template loader before each test, and removes the loader after. SolidWindow fills
 * its client area with one colour, so its pixels show exactly where a child stands. Two tests take
 * the picture through a separate headless Mirror rather than the running display's.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/display/display_session.h"
#include "tests/support/png_pixels.h"
#include "tests/support/child_process.h"
#include "win/brush.h"
#include "win/dialog.h"
#include "win/dialog_template.h"
#include "win/display/mirror.h"
#include "win/display/window_snapshot.h"
#include "win/display_hooks.h"
#include "win/gdi_objects.h"
#include "win/richedit.h"
#include "win/shapes.h"
#include "win/window.h"
#include "win/window_pos.h"
#include "win/window_registry.h"

namespace {

using win::display::CurrentMirror;

constexpr int kBoundMs = 20'000;
// The one colour SolidWindow paints; the tests find the child by comparing pixels with it exactly.
constexpr COLORREF kPainted = RGB(200, 30, 40);

// A window that paints itself, as the program's own drawn windows do.
class SolidWindow : public CWnd {
 public:
  ~SolidWindow() override { DestroyWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Only WM_PAINT is handled here; every other message goes to the base window procedure.
    if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(m_hWnd, &paint);
    RECT client;
    GetClientRect(&client);
    // A new brush for each paint, deleted once the fill is done, so painting holds no brush
    // between calls.
    const HBRUSH brush = CreateSolidBrush(kPainted);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(m_hWnd, &paint);
    return 0;
  }
};

class DisplaySnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    tk_test::StartShownDisplay();
    InstallDialogTemplates();
  }
  void TearDown() override { SetDialogTemplateLoader(nullptr); }

  // A self-painting child of `dialog` at `rect`, alone: the template's own
  // controls are hidden so none covers it.
  static void AddSolid(CDialog& dialog, SolidWindow& solid, const RECT& rect) {
    for (HWND child : win::detail::ChildrenOf(dialog.m_hWnd)) ShowWindow(child, SW_HIDE);
    // The child is created visible under the dialog with id 9999, then MoveWindow places it at
    // `rect`.
    ASSERT_TRUE(solid.CreateHandle(WindowCreateParams{&dialog, 9999, 0, WS_CHILD | WS_VISIBLE}));
    solid.MoveWindow(&rect);
  }

  TempFolder folder_;
};

// Every control of each of the program's dialogs stands at its template's
// rectangle in the window's widgets, and the picture is the dialog's size.
TEST_F(DisplaySnapshot, EachControlOfATemplateStandsAtItsRectangle) {
  // Every template in the program's list is checked, each inside its own scope trace so a failure
  // names the template id.
  for (UINT id : tk_test::kProgramDialogTemplates) {
    SCOPED_TRACE(id);
    std::string error;
    std::optional<DialogTemplate> read = FindDialogTemplate(id, error);
    ASSERT_TRUE(read) << error;
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(id));
    // One PNG per template in the test's temporary folder, named by its id.
    const std::string path = folder_.Path() + "/" + std::to_string(id) + ".png";
    ASSERT_TRUE(win::display::CurrentHooks()->snapshotWindow(dialog.m_hWnd, path));
    std::optional<PngPixels> picture = ReadPngPixels(path);
    ASSERT_TRUE(picture);
    // The picture's size comes from the template rectangle: left 0, top 0, right 300, bottom 200
    // gives a picture 300 by 200.
    EXPECT_EQ(picture->width, read->rect.right - read->rect.left);
    EXPECT_EQ(picture->height, read->rect.bottom - read->rect.top);
    QWidget* window = CurrentMirror()->WidgetOf(dialog.m_hWnd);
    ASSERT_NE(window, nullptr);
    for (const ControlTemplate& control : read->controls) {
      SCOPED_TRACE(control.id);
      QWidget* widget = CurrentMirror()->WidgetOf(GetDlgItem(dialog.m_hWnd, control.id));
      ASSERT_NE(widget, nullptr);
      const RECT& r = control.rect;
      // RECT's right and bottom become width and height: a rectangle 10 40 110 60 must be
      // QRect(10, 40, 100, 20) in the parent's coordinates.
      EXPECT_EQ(widget->geometry(), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
      EXPECT_EQ(widget->parentWidget(), window);
      // A control is shown exactly when its template style has WS_VISIBLE; isHidden is used rather
      // than isVisible, which would also depend on whether the dialog itself is shown.
      EXPECT_EQ(!widget->isHidden(), (control.style & WS_VISIBLE) != 0);
    }
  }
}

// The picture holds what the windows painted, where they stand.
TEST_F(DisplaySnapshot, TheWholeWindowHoldsItsPaintedChildren) {
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(7031));
  SolidWindow solid;
  // The rectangle is left, top, right, bottom, so the child covers x 150 to 189 and y 100 to 129.
  AddSolid(dialog, solid, RECT{150, 100, 190, 130});
  dialog.ShowWindow(SW_SHOW);
  const std::string path = folder_.Path() + "/shown.png";
  ASSERT_TRUE(win::display::CurrentHooks()->snapshotWindow(dialog.m_hWnd, path));
  std::optional<PngPixels> picture = ReadPngPixels(path);
  ASSERT_TRUE(picture);
  // The inner corners carry the painted colour and the pixels one step outside do not, so the
  // child is neither shifted nor a pixel too wide.
  EXPECT_EQ(picture->At(150, 100), kPainted);
  EXPECT_EQ(picture->At(189, 129), kPainted);
  EXPECT_NE(picture->At(149, 100), kPainted);
  EXPECT_NE(picture->At(190, 129), kPainted);
}

// Headless, the widgets are made offscreen for the picture and dropped after.
TEST_F(DisplaySnapshot, HeadlessTheWindowIsMadeOffscreenForThePictureAlone) {
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(7031));
  SolidWindow solid;
  AddSolid(dialog, solid, RECT{20, 30, 60, 50});
  dialog.ShowWindow(SW_SHOW);
  // A separate Mirror, not the running display's, takes this picture.
  win::display::Mirror offscreen(false, nullptr);
  const std::string path = folder_.Path() + "/headless.png";
  ASSERT_TRUE(win::display::SnapshotWindow(offscreen, dialog.m_hWnd, path));
  // Once the picture is taken, this mirror keeps no widget for the dialog or its child.
  EXPECT_EQ(offscreen.WidgetOf(dialog.m_hWnd), nullptr);
  EXPECT_EQ(offscreen.WidgetOf(solid.m_hWnd), nullptr);
  std::optional<PngPixels> picture = ReadPngPixels(path);
  ASSERT_TRUE(picture);
  std::string error;
  const std::optional<DialogTemplate> read = FindDialogTemplate(7031, error);
  ASSERT_TRUE(read) << error;
  // Only the width is checked against the template here; the painted child at 20 30 and its left
  // neighbour at 19 30 check its placement.
  EXPECT_EQ(picture->width, read->rect.right - read->rect.left);
  EXPECT_EQ(picture->At(20, 30), kPainted);
  EXPECT_NE(picture->At(19, 30), kPainted);
}

// A window made for the picture alone shows its rich edit where the caret
// is, at the end of a long text, as the shown window does: the chat's last
// lines, not its first ones.
TEST_F(DisplaySnapshot, APictureOfALongRichTextShowsItsEndWhereTheCaretIs) {
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(7057));
  // The dynamic_cast yields null when control 7005's object is not a rich edit, and the assert
  // stops the test there.
  auto* rich = dynamic_cast<CRichEditCtrl*>(CWnd::FromHandle(GetDlgItem(dialog.m_hWnd, 7005)));
  ASSERT_NE(rich, nullptr);
  const auto append = [rich](const std::string& text, COLORREF colour) {
    // The caret is put at the end before each append, so the format and ReplaceSel both act on the
    // new text.
    rich->SetSel(-1, -1);
    CHARFORMAT2 format;
    format.dwMask = CFM_COLOR | CFM_BOLD;
    format.crTextColor = colour;
    format.dwEffects = CFE_BOLD;
    rich->SetSelectionCharFormat(format);
    rich->ReplaceSel(text.c_str());
  };
  // Sixty blue lines carry the text well past the control's height, then one red line ends it;
  // only that last line is red.
  for (int i = 0; i < 60; ++i) append("line " + std::to_string(i) + "\r\n", RGB(0, 0, 255));
  append("WWWWWWWW the last line", RGB(255, 0, 0));
  // The caret is left at the very end, which is where the picture must show the text from.
  rich->SetSel(-1, -1);
  dialog.ShowWindow(SW_SHOW);
  win::display::Mirror offscreen(false, nullptr);
  const std::string path = folder_.Path() + "/chat.png";
  ASSERT_TRUE(win::display::SnapshotWindow(offscreen, dialog.m_hWnd, path));
  std::optional<PngPixels> picture = ReadPngPixels(path);
  ASSERT_TRUE(picture);
  int red = 0;
  for (int y = 0; y < picture->height; ++y) {
    for (int x = 0; x < picture->width; ++x) {
      const COLORREF pixel = picture->At(x, y);
      // A pixel counts as red when R is over 200 and G and B are under 80: the last line's pure
      // red passes, and the blue lines' ink, with R at 0, never does.
      red += GetRValue(pixel) > 200 && GetGValue(pixel) < 80 && GetBValue(pixel) < 80 ? 1 : 0;
    }
  }
  // More than 20 red pixels means the last line is inside the picture; a picture of the first
  // lines alone would have none.
  EXPECT_GT(red, 20) << "the last line is not in the picture";
}

}  // namespace
