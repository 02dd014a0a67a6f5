// Check boxes and radio buttons on a dark label bar, as the voice settings
// colour theirs: the bar and the text take what the dialog answers to
// WM_CTLCOLOR*, the box keeps the window colour and its mark stays dark, as
// the platform draws them, so both read on the bar.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>

#include "tests/display/widget_fixture.h"
#include "win/brush.h"
#include "win/button_ctrl.h"
#include "win/dialog_items.h"
#include "win/display_hooks.h"

namespace {

using tk_test::WidgetFixture;

constexpr UINT kTemplate = 9307;
constexpr const char* kText =
    "dialog 9307 \"Voice\" 0 0 400 100 0\n"
    "radio 120 \"Left CTRL + Left WIN\" 10 10 170 16 WS_GROUP\n"
    "radio 121 \"Left CTRL + CAPITAL\" 190 10 170 16 0\n"
    "checkbox 122 \"Enabled\" 10 40 120 16 BS_CHECKBOX\n";

// The bar brush's colour, given as a COLORREF; LookOf compares pixels with it exactly.
constexpr COLORREF kBar = 0x34261E;
constexpr COLORREF kLabelText = RGB(200, 200, 200);

// The sum of the absolute channel differences, 0 to 765: (250, 250, 250) against white is 15.
int Distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

struct Look {
  int boxPixels = 0;
  int light = 0;  // near the window colour
  int dark = 0;   // near black: the mark, and the box's edge
  // Whether the pixel two in from the right edge, halfway down, is exactly the bar colour, that
  // is, the button is painted with the dialog's brush past its text.
  bool barBeyondText = false;
  bool textInLabelColour = false;
};

// Grabs the button as an image, finds its indicator box through the style's subElementRect for a
// radio or a check box, counts the box's light and dark pixels, and looks right of the box for
// text in the label colour.
Look LookOf(QAbstractButton& button) {
  const QImage image = button.grab().toImage();
  QStyleOptionButton option;
  option.initFrom(&button);
  const bool radio = button.inherits("QRadioButton");
  const QRect box = button.style()->subElementRect(
      radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &button);
  const QColor bar(GetRValue(kBar), GetGValue(kBar), GetBValue(kBar));
  const QColor text(GetRValue(kLabelText), GetGValue(kLabelText), GetBValue(kLabelText));
  Look look;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      ++look.boxPixels;
      // Under 60 from white counts as light; under 200 from black counts as dark, so (60, 60, 60),
      // at 180 from black, counts as dark.
      if (Distance(pixel, Qt::white) < 60) ++look.light;
      if (Distance(pixel, Qt::black) < 200) ++look.dark;
    }
  }
  look.barBeyondText = image.pixelColor(image.width() - 2, image.height() / 2) == bar;
  for (int y = 0; y < image.height() && !look.textInLabelColour; ++y) {
    // Text is searched for only right of the indicator, so the box's own pixels cannot pass for
    // label text; the outer loop stops at the first row with a match.
    for (int x = box.right() + 1; x < image.width(); ++x) {
      if (Distance(image.pixelColor(x, y), text) < 40) {
        look.textInLabelColour = true;
        break;
      }
    }
  }
  return look;
}

TEST(WidgetCheckColours, OnADarkBarTheBoxKeepsTheWindowColourAndItsMarkReads) {
  WidgetFixture fixture(kTemplate, kText);
  ASSERT_TRUE(fixture.Created());
  const HBRUSH bar = CreateSolidBrush(kBar);
  // The dialog answers WM_CTLCOLORSTATIC with the label colour and the bar brush; colours is
  // cleared at the end before the brush is deleted.
  fixture.dialog.colours[WM_CTLCOLORSTATIC] = {kLabelText, bar};
  CheckDlgButton(fixture.dialog.m_hWnd, 120, BST_CHECKED);
  CheckDlgButton(fixture.dialog.m_hWnd, 122, BST_CHECKED);
  fixture.SyncAll(~0u);
  for (const int id : {120, 121, 122}) {
    SCOPED_TRACE(id);
    auto* button = fixture.As<QAbstractButton>(id);
    ASSERT_NE(button, nullptr);
    const Look look = LookOf(*button);
    // More than 50 pixels, so the counts below come from a real indicator rather than an empty
    // rectangle.
    ASSERT_GT(look.boxPixels, 50);
    EXPECT_TRUE(look.barBeyondText) << "the button lies on the dialog's brush";
    EXPECT_TRUE(look.textInLabelColour) << "its text is in the dialog's text colour";
    // More than a fifth of the box must be light: with 100 box pixels, at least 21 must be near
    // white.
    EXPECT_GT(look.light * 5, look.boxPixels) << "its box is light, not the bar's colour (" << look.light << " light, " << look.dark << " dark)";
    // 121 is never checked, so only 120 and 122 must show a dark mark.
    if (id != 121) {
      EXPECT_GT(look.dark, 4) << "the mark of a checked one is dark on the light box";
    }
  }
  fixture.dialog.colours.clear();
  DeleteObject(bar);
}

}  // namespace
