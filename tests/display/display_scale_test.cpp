// The desktop's scale factor: a desktop set to twice the usual size shows every
// dialog twice as large, its controls at twice their template rectangles and
// its text drawn twice as tall, and the whole-window picture follows it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "tests/display/display_session.h"
#include "tests/support/png_pixels.h"
#include "tests/support/child_process.h"
#include "win/dialog.h"
#include "win/dialog_template.h"
#include "win/fonts.h"
#include "win/gdi_objects.h"
#include "win/display/mirror.h"
#include "win/display_hooks.h"
#include "win/window.h"

namespace {

using win::display::CurrentMirror;

constexpr int kScale = 2;
constexpr UINT kGetFont = 0x0031;  // WM_GETFONT

class DisplayScale : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factor is the desktop's, read once when the toolkit starts.
    if (QCoreApplication::instance() == nullptr) setenv("QT_SCALE_FACTOR", "2", 1);
    tk_test::StartShownDisplay();
    if (qApp->devicePixelRatio() != kScale) {
      GTEST_SKIP() << "the toolkit started unscaled in this process; run the test alone, as ctest does";
    }
    InstallDialogTemplates();
  }
  void TearDown() override { SetDialogTemplateLoader(nullptr); }

  TempFolder folder_;
};

// Rows of the picture inside `area` that hold a dark pixel: the text's ink.
int InkRows(const PngPixels& picture, int left, int top, int right, int bottom) {
  int rows = 0;
  for (int y = top; y < bottom && y < picture.height; ++y) {
    for (int x = left; x < right && x < picture.width; ++x) {
      const COLORREF pixel = picture.At(x, y);
      if (GetRValue(pixel) < 90 && GetGValue(pixel) < 90 && GetBValue(pixel) < 90) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

TEST_F(DisplayScale, EachControlStandsAtTwiceItsRectangleAndThePictureIsTwiceTheDialog) {
  for (UINT id : tk_test::kProgramDialogTemplates) {
    SCOPED_TRACE(id);
    std::string error;
    const std::optional<DialogTemplate> read = FindDialogTemplate(id, error);
    ASSERT_TRUE(read) << error;
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(id));
    const std::string path = folder_.Path() + "/" + std::to_string(id) + ".png";
    ASSERT_TRUE(win::display::CurrentHooks()->snapshotWindow(dialog.m_hWnd, path));
    const std::optional<PngPixels> picture = ReadPngPixels(path);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, kScale * (read->rect.right - read->rect.left));
    EXPECT_EQ(picture->height, kScale * (read->rect.bottom - read->rect.top));
    for (const ControlTemplate& control : read->controls) {
      SCOPED_TRACE(control.id);
      QWidget* widget = CurrentMirror()->WidgetOf(GetDlgItem(dialog.m_hWnd, control.id));
      ASSERT_NE(widget, nullptr);
      const RECT& r = control.rect;
      const double ratio = widget->devicePixelRatioF();
      const QRect onScreen(static_cast<int>(widget->x() * ratio), static_cast<int>(widget->y() * ratio),
                           static_cast<int>(widget->width() * ratio), static_cast<int>(widget->height() * ratio));
      EXPECT_EQ(onScreen, QRect(kScale * r.left, kScale * r.top, kScale * (r.right - r.left), kScale * (r.bottom - r.top)));
    }
  }
}

// The label "Watching :" of the watched-pilot window: its ink in the picture
// stands half as tall again as the dialog font's character height, so the text
// grew with the dialog rather than standing small in a large box.
TEST_F(DisplayScale, TheDialogsTextIsDrawnAtTheScaledSize) {
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(7031));
  dialog.ShowWindow(SW_SHOW);
  const std::string path = folder_.Path() + "/7031.png";
  ASSERT_TRUE(win::display::CurrentHooks()->snapshotWindow(dialog.m_hWnd, path));
  const std::optional<PngPixels> picture = ReadPngPixels(path);
  ASSERT_TRUE(picture);
  LOGFONTA font = DefaultGuiLogFont();
  const auto own = static_cast<HFONT>(SendMessageA(GetDlgItem(dialog.m_hWnd, 7124), kGetFont, 0, 0));
  if (own != 0) {
    ASSERT_EQ(GetObjectA(own, sizeof font, &font), static_cast<int>(sizeof font));
  }
  const int characterHeight = std::abs(static_cast<int>(font.lfHeight));
  ASSERT_GT(characterHeight, 0);
  // The label's template rectangle is 4 172 60 14.
  const int ink = InkRows(*picture, kScale * 4, kScale * 172, kScale * 64, kScale * 186);
  EXPECT_GT(2 * ink, 3 * characterHeight) << "ink rows " << ink << ", character height " << characterHeight;
}

}  // namespace
