// Text: the default dialog font, metrics and extents, and DrawText's flags.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "win/gdi.h"

namespace {

// Memory DC with a 32-bit bitmap filled white and the default GUI font selected. Its destructor
// restores the font and then the bitmap before freeing them.
struct TextDc {
  TextDc(int width, int height) {
    dc = CreateCompatibleDC(0);
    bitmap = CreateCompatibleBitmap(0, width, height);
    old = SelectObject(dc, bitmap);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  }
  ~TextDc() {
    SelectObject(dc, oldFont);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The smallest rectangle holding every pixel that is not white.
  RECT Ink(int width, int height) const {
    // Starts inverted, so the first inked pixel sets all four sides. With no ink at all, left
    // stays above right, which is the case the centred test asserts against.
    RECT ink{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (GetPixel(dc, x, y) == 0xFFFFFF) continue;
        ink.left = std::min<LONG>(ink.left, x);
        ink.top = std::min<LONG>(ink.top, y);
        ink.right = std::max<LONG>(ink.right, x + 1);
        ink.bottom = std::max<LONG>(ink.bottom, y + 1);
      }
    }
    return ink;
  }
  // Counts pixels exactly equal to colour. A count of 0 therefore counts pure black pixels.
  int Count(COLORREF colour, int width, int height) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += GetPixel(dc, x, y) == colour ? 1 : 0;
    return n;
  }
  HDC dc = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ old = 0, oldFont = 0;
};

TEST(GdiText, DefaultGuiFontIsElevenPixelLiberationSansAndUnknownFacesGetIt) {
  LOGFONTA log{};
  // A negative height of -11 asks for an 11-pixel character height.
  ASSERT_EQ(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof log, &log), static_cast<int>(sizeof log));
  EXPECT_EQ(log.lfHeight, -11);
  EXPECT_STREQ(log.lfFaceName, "MS Shell Dlg");

  TextDc t(10, 10);
  TEXTMETRICA gui{};
  ASSERT_TRUE(GetTextMetricsA(t.dc, &gui));
  // The metrics' height is the ascent plus the descent, from 12 to 14 pixels for this font.
  EXPECT_EQ(gui.tmHeight, gui.tmAscent + gui.tmDescent);
  EXPECT_GE(gui.tmHeight, 12);
  EXPECT_LE(gui.tmHeight, 14);
  EXPECT_GT(gui.tmAveCharWidth, 3);

  // A face that does not exist gets the default font's metrics and extents, as the checks below
  // show.
  HFONT unknown = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "No Such Face");
  HGDIOBJ previous = SelectObject(t.dc, unknown);
  TEXTMETRICA same{};
  ASSERT_TRUE(GetTextMetricsA(t.dc, &same));
  EXPECT_EQ(same.tmHeight, gui.tmHeight);
  EXPECT_EQ(same.tmAveCharWidth, gui.tmAveCharWidth);
  SIZE a{}, b{};
  ASSERT_TRUE(GetTextExtentPoint32A(t.dc, "Connect", 7, &a));
  SelectObject(t.dc, previous);
  ASSERT_TRUE(GetTextExtentPoint32A(t.dc, "Connect", 7, &b));
  EXPECT_EQ(a, b);
  DeleteObject(unknown);
}

TEST(GdiText, ExtentsGrowWithTheTextAndTheFontAndAgreeBetweenNarrowAndWide) {
  TextDc t(10, 10);
  SIZE one{}, two{}, wide{};
  ASSERT_TRUE(GetTextExtentPoint32A(t.dc, "W", 1, &one));
  ASSERT_TRUE(GetTextExtentPoint32A(t.dc, "WW", 2, &two));
  ASSERT_TRUE(GetTextExtentPoint32W(t.dc, L"WW", 2, &wide));
  // Extents add up with no kerning: "WW" is exactly twice "W", and the wide-character call
  // measures the same.
  EXPECT_EQ(two.cx, 2 * one.cx);
  EXPECT_EQ(wide, two);
  SIZE space{};
  ASSERT_TRUE(GetTextExtentPoint32A(t.dc, "W ", 2, &space));
  EXPECT_GT(space.cx, one.cx);  // a trailing blank counts
  HFONT big = CreateFontA(-22, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
  HGDIOBJ previous = SelectObject(t.dc, big);
  SIZE bigW{};
  ASSERT_TRUE(GetTextExtentPoint32A(t.dc, "W", 1, &bigW));
  EXPECT_GT(bigW.cx, one.cx);
  EXPECT_GT(bigW.cy, one.cy);
  SelectObject(t.dc, previous);
  DeleteObject(big);
  // A 0 DC makes the call fail.
  EXPECT_FALSE(GetTextExtentPoint32A(0, "W", 1, &one));
}

TEST(GdiText, CalcRectMeasuresWithoutDrawing) {
  TextDc t(200, 60);
  TEXTMETRICA m{};
  GetTextMetricsA(t.dc, &m);
  SIZE extent{};
  GetTextExtentPoint32A(t.dc, "Flight plan", 11, &extent);
  struct Case {
    const char* text;
    RECT box;
    UINT flags;
    LONG width, lines;
  };
  // Each case measures only. Height is lines times tmHeight, left and top are kept, and bottom
  // moves down. In the last case the box is one pixel narrower than "Flight plan", so word break
  // gives 2 lines.
  const std::array<Case, 5> cases = {{
      {"Flight plan", {10, 5, 190, 55}, DT_CALCRECT, extent.cx, 1},
      {"Flight plan", {10, 5, 190, 55}, DT_CALCRECT | DT_CENTER | DT_WORDBREAK, extent.cx, 1},
      {"Flight\nplan", {10, 5, 190, 55}, DT_CALCRECT, -1, 2},
      {"Flight\nplan", {10, 5, 190, 55}, DT_CALCRECT | DT_SINGLELINE, -1, 1},
      {"Flight plan", {10, 5, 10 + extent.cx - 1, 55}, DT_CALCRECT | DT_WORDBREAK, -1, 2},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RECT r = c.box;
    // With a -1 count the text is read up to its terminating zero.
    const int height = DrawTextA(t.dc, c.text, -1, &r, c.flags);
    EXPECT_EQ(height, c.lines * m.tmHeight);
    EXPECT_EQ(r.left, c.box.left);
    EXPECT_EQ(r.top, c.box.top);
    EXPECT_EQ(r.bottom, c.box.top + c.lines * m.tmHeight);
    if (c.width >= 0) {
      EXPECT_EQ(r.right - r.left, c.width);
    }
  }
  EXPECT_EQ(t.Count(0xFFFFFF, 200, 60), 200 * 60);  // nothing drawn
}

TEST(GdiText, CentredTextSitsInTheMiddleAndClipsToItsRectangle) {
  TextDc t(120, 40);
  SetBkMode(t.dc, TRANSPARENT);
  SetTextColor(t.dc, RGB(0, 0, 0));
  RECT box{0, 0, 120, 40};
  ASSERT_GT(DrawTextA(t.dc, "HH", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  const RECT ink = t.Ink(120, 40);
  ASSERT_LT(ink.left, ink.right);
  // Centred: the ink's margins differ by at most the glyphs' side bearings.
  EXPECT_LE(std::abs((ink.left - 0) - (120 - ink.right)), 3);
  EXPECT_LE(std::abs((ink.top - 0) - (40 - ink.bottom)), 6);

  TextDc clipped(120, 40);
  SetBkMode(clipped.dc, TRANSPARENT);
  // The box is 5 pixels wide, so four W's run past it, and the drawing is clipped at x 5.
  RECT narrow{0, 0, 5, 40};
  DrawTextA(clipped.dc, "WWWW", -1, &narrow, DT_LEFT | DT_SINGLELINE);
  const RECT cut = clipped.Ink(120, 40);
  EXPECT_LE(cut.right, 5);
  RECT noclip{0, 0, 5, 40};
  // The ink now includes both drawings, but the first one ended at 5, so ink past 5 comes from the
  // unclipped second drawing.
  DrawTextA(clipped.dc, "WWWW", -1, &noclip, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(clipped.Ink(120, 40).right, 5);
}

TEST(GdiText, WordBreakPutsEachWordThatDoesNotFitOnTheNextLine) {
  TextDc t(200, 80);
  SetBkMode(t.dc, TRANSPARENT);
  TEXTMETRICA m{};
  GetTextMetricsA(t.dc, &m);
  SIZE word{};
  GetTextExtentPoint32A(t.dc, "Radio", 5, &word);
  // The box fits one "Radio" with 2 pixels to spare but not two words, so each word goes on its
  // own line. That gives three lines, and the ink reaching below 2 lines shows the third line was
  // drawn.
  RECT box{0, 0, word.cx + 2, 80};
  const int height = DrawTextA(t.dc, "Radio Radio Radio", -1, &box, DT_WORDBREAK);
  EXPECT_EQ(height, 3 * m.tmHeight);
  const RECT ink = t.Ink(200, 80);
  EXPECT_LE(ink.right, word.cx + 2);
  EXPECT_GT(ink.bottom, 2 * m.tmHeight);
}

TEST(GdiText, PrefixUnderlinesTheMarkedLetterUnlessNoPrefix) {
  TextDc with(60, 20), without(60, 20), plain(60, 20);
  for (TextDc* t : {&with, &without, &plain}) SetBkMode(t->dc, TRANSPARENT);
  RECT a{0, 0, 60, 20}, b{0, 0, 60, 20}, c{0, 0, 60, 20};
  DrawTextA(with.dc, "&Lm", -1, &a, DT_SINGLELINE);
  DrawTextA(plain.dc, "Lm", -1, &b, DT_SINGLELINE);
  DrawTextA(without.dc, "&Lm", -1, &c, DT_SINGLELINE | DT_NOPREFIX);
  // Black pixel counts: the underlined drawing has more black pixels than the plain "Lm".
  const int underlined = with.Count(0, 60, 20), bare = plain.Count(0, 60, 20);
  EXPECT_GT(underlined, bare);  // the same letters plus a line under the L
  EXPECT_GT(without.Count(0, 60, 20), bare);  // the '&' itself is drawn
  // "&&" is one ampersand, without an underline.
  SIZE amp{}, two{};
  GetTextExtentPoint32A(plain.dc, "&", 1, &amp);
  RECT calc{0, 0, 60, 20};
  // As measured by DrawText, "&&" is as wide as a single '&'. The raw extent of "&&" is wider,
  // because GetTextExtentPoint32A does not collapse it.
  DrawTextA(plain.dc, "&&", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right, amp.cx);
  GetTextExtentPoint32A(plain.dc, "&&", 2, &two);
  EXPECT_GT(two.cx, amp.cx);
}

TEST(GdiText, EndEllipsisShortensWhatDoesNotFit) {
  TextDc t(200, 20);
  SIZE full{};
  GetTextExtentPoint32A(t.dc, "Frequency 122.800", 17, &full);
  // The box is half the text's width, so the ellipsis must shorten the text to fit. The measured
  // right side stays within the box and above 0.
  RECT box{0, 0, full.cx / 2, 20};
  RECT calc = box;
  DrawTextA(t.dc, "Frequency 122.800", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(calc.right, box.right);
  EXPECT_GT(calc.right, 0);
}

TEST(GdiText, TabsExpandToEightAverageCharactersAndRightAlignmentEndsAtTheRight) {
  TextDc t(200, 20);
  TEXTMETRICA m{};
  GetTextMetricsA(t.dc, &m);
  RECT tabbed{0, 0, 200, 20};
  DrawTextA(t.dc, "a\tb", -1, &tabbed, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
  SIZE b{};
  GetTextExtentPoint32A(t.dc, "b", 1, &b);
  // The tab stops at 8 average character widths, so "a\tb" ends there plus the width of "b",
  // within a tolerance of 8 pixels.
  EXPECT_GE(tabbed.right, 8 * m.tmAveCharWidth + b.cx);
  EXPECT_LT(tabbed.right, 8 * m.tmAveCharWidth + b.cx + 8);
  SetBkMode(t.dc, TRANSPARENT);
  RECT box{0, 0, 200, 20};
  // Right alignment puts the H in the last 20 pixels, up to x 200.
  DrawTextA(t.dc, "H", -1, &box, DT_RIGHT | DT_SINGLELINE);
  const RECT ink = t.Ink(200, 20);
  EXPECT_GT(ink.left, 180);
  EXPECT_LE(ink.right, 200);
}

TEST(GdiText, OpaqueTextFillsItsCellWithTheBackgroundColour) {
  TextDc t(80, 20);
  SetBkMode(t.dc, OPAQUE);
  SetBkColor(t.dc, RGB(0, 0, 255));
  SetTextColor(t.dc, RGB(255, 0, 0));
  ASSERT_TRUE(TextOutA(t.dc, 2, 3, "Hi", 2));
  SIZE s{};
  GetTextExtentPoint32A(t.dc, "Hi", 2, &s);
  // An opaque cell of s.cx by s.cy pixels at (2,3) is entirely blue background or red glyph.
  // Pixels at (1,3) and (2,2), just left of and above the cell, stay white.
  EXPECT_EQ(t.Count(RGB(0, 0, 255), 80, 20) + t.Count(RGB(255, 0, 0), 80, 20), s.cx * s.cy);
  EXPECT_GT(t.Count(RGB(255, 0, 0), 80, 20), 0);
  EXPECT_EQ(GetPixel(t.dc, 1, 3), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(t.dc, 2, 2), 0xFFFFFFu);
}

}  // namespace
