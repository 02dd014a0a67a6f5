// Edges, frames, the focus rectangle, DrawStateA, lines and system colours.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "win/gdi.h"

namespace {

// Memory DC with a colour bitmap selected into it, filled with one colour so that any pixel a call
// leaves alone still reads as that colour. A 0 DC gives a 32-bit bitmap, as the monochrome test
// shows.
struct Canvas {
  Canvas(int w, int h, COLORREF fill) : width(w), height(h) {
    dc = CreateCompatibleDC(0);
    bitmap = CreateCompatibleBitmap(0, w, h);
    old = SelectObject(dc, bitmap);
    // The brush can be freed right after the fill, because the colour is already in the bitmap.
    HBRUSH brush = CreateSolidBrush(fill);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  // The old bitmap goes back into the DC first, because a bitmap still selected in a DC cannot be
  // deleted.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  int width, height;
  HDC dc = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ old = 0;
};

// The classic scheme's colours, which the system colour test checks and the drawing tests expect
// at their edges.
constexpr COLORREF kFace = RGB(192, 192, 192), kShadow = RGB(128, 128, 128), kWhite = RGB(255, 255, 255),
                   kBlack = RGB(0, 0, 0), kGreen = RGB(0, 255, 0);

TEST(GdiSysColors, ClassicSchemeAndItsBrushesFollowChanges) {
  ResetSysColorsForTest();
  struct Case {
    int index;
    COLORREF colour;
  };
  // Each index is checked twice: once for its colour, and once for the colour of the brush that
  // GetSysColorBrush returns for it.
  const std::array<Case, 12> cases = {{{COLOR_BTNFACE, kFace},
                                       {COLOR_BTNSHADOW, kShadow},
                                       {COLOR_BTNHIGHLIGHT, kWhite},
                                       {COLOR_3DDKSHADOW, kBlack},
                                       {COLOR_3DLIGHT, kFace},
                                       {COLOR_HIGHLIGHT, RGB(0, 0, 128)},
                                       {COLOR_HIGHLIGHTTEXT, kWhite},
                                       {COLOR_GRAYTEXT, kShadow},
                                       {COLOR_MENU, kFace},
                                       {COLOR_WINDOW, kWhite},
                                       {COLOR_WINDOWFRAME, kBlack},
                                       {COLOR_BTNTEXT, kBlack}}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
    EXPECT_EQ(BrushColour(GetSysColorBrush(c.index)), c.colour) << c.index;
  }
  // Index 31 is outside the table and reads as 0. A negative index gets no brush at all.
  EXPECT_EQ(GetSysColor(31), 0u);
  EXPECT_EQ(GetSysColorBrush(-1), 0u);
  const HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_FALSE(DeleteObject(face));  // a stock brush
  // The brush handle stays the same after the colour changes, while the colour it reports follows
  // the new value. Code that keeps the handle therefore draws in the current scheme.
  SetSysColorForTest(COLOR_BTNFACE, RGB(1, 2, 3));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(1, 2, 3));
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
  EXPECT_EQ(BrushColour(face), RGB(1, 2, 3));
  // Restores the classic scheme, because the drawing tests below expect its colours.
  ResetSysColorsForTest();
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), kFace);
}

// Each stock object refuses DeleteObject and comes back as the same handle. GetObjectA with no
// buffer still reports a size above zero.
TEST(GdiShapes, StockObjectsAreNeverDeleted) {
  for (int index : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN, DEFAULT_GUI_FONT,
                    SYSTEM_FONT}) {
    const HGDIOBJ stock = GetStockObject(index);
    ASSERT_NE(stock, 0u) << index;
    EXPECT_FALSE(DeleteObject(stock)) << index;
    EXPECT_EQ(GetStockObject(index), stock);
    EXPECT_GT(GetObjectA(stock, 0, nullptr), 0);
  }
  EXPECT_EQ(BrushColour(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), kBlack);
  // An unknown stock index gives 0.
  EXPECT_EQ(GetStockObject(999), 0u);
}

// Counts each kind of object separately. The pattern brush made from bitmap adds one brush and no
// bitmap, so each count ends where it started once each object is deleted.
TEST(GdiShapes, DeletingObjectsOfEveryKindAndBitmapsStillSelected) {
  const std::size_t bitmaps = LiveBitmapCount(), pens = LivePenCount(), fonts = LiveFontCount(),
                    brushes = LiveBrushCount(), dcs = LiveDcCount();
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, kGreen);
  const LOGFONTA log = DefaultGuiLogFont();
  HFONT font = CreateFontIndirectA(&log);
  HBRUSH brush = CreatePatternBrush(bitmap);
  HDC dc = CreateCompatibleDC(0);
  EXPECT_EQ(LiveBitmapCount(), bitmaps + 1);
  EXPECT_EQ(LivePenCount(), pens + 1);
  EXPECT_EQ(LiveFontCount(), fonts + 1);
  EXPECT_EQ(LiveBrushCount(), brushes + 1);
  EXPECT_EQ(LiveDcCount(), dcs + 1);
  HGDIOBJ old = SelectObject(dc, bitmap);
  EXPECT_FALSE(DeleteObject(bitmap));  // still in the DC
  HDC other = CreateCompatibleDC(0);
  // A bitmap selected in one DC cannot also be selected into a second one. The call returns 0, and
  // the bitmap stays in dc.
  EXPECT_EQ(SelectObject(other, bitmap), 0u);  // one DC at a time
  DeleteDC(other);
  SelectObject(dc, old);
  for (HGDIOBJ o : {HGDIOBJ{bitmap}, HGDIOBJ{pen}, HGDIOBJ{font}, HGDIOBJ{brush}}) {
    EXPECT_TRUE(DeleteObject(o));
    EXPECT_FALSE(DeleteObject(o));
  }
  // A DC is not freed by DeleteObject, so the DC count is unchanged until DeleteDC.
  EXPECT_FALSE(DeleteObject(dc));  // DCs go with DeleteDC
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(LiveBitmapCount(), bitmaps);
  EXPECT_EQ(LivePenCount(), pens);
  EXPECT_EQ(LiveFontCount(), fonts);
  EXPECT_EQ(LiveBrushCount(), brushes);
  EXPECT_EQ(LiveDcCount(), dcs);
}

// A compatible bitmap follows the bitmap selected in the DC. A fresh memory DC holds a monochrome
// one, so the 3 by 3 bitmap has 1 bit per pixel, and its 3-bit rows are padded to 2 bytes. With
// the 32-bit bitmap selected, the next one is 32-bit too.
TEST(GdiShapes, CompatibleBitmapOfAFreshMemoryDcIsMonochromeAsOnWindows) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP mono = CreateCompatibleBitmap(dc, 3, 3);
  HBITMAP colour = CreateCompatibleBitmap(0, 3, 3);
  BITMAP a{}, b{};
  GetObjectA(mono, sizeof a, &a);
  GetObjectA(colour, sizeof b, &b);
  EXPECT_EQ(a.bmBitsPixel, 1);
  EXPECT_EQ(a.bmWidthBytes, 2);
  EXPECT_EQ(b.bmBitsPixel, 32);
  EXPECT_EQ(b.bmWidth, 3);
  HGDIOBJ old = SelectObject(dc, colour);
  HBITMAP second = CreateCompatibleBitmap(dc, 3, 3);
  BITMAP c{};
  GetObjectA(second, sizeof c, &c);
  EXPECT_EQ(c.bmBitsPixel, 32);
  SelectObject(dc, old);
  for (HBITMAP h : {mono, colour, second}) DeleteObject(h);
  DeleteDC(dc);
}

TEST(GdiShapes, Draw3dRectFrameRectAndFillSolidRect) {
  Canvas c(6, 5, kGreen);
  CDC* dc = CDC::FromHandle(c.dc);
  // For the 6 by 5 box, the top row x 0 to 4 and the left column y 0 to 3 are white. The pixel
  // (5,0) and the bottom row at y 4 take the shadow.
  dc->Draw3dRect(0, 0, 6, 5, kWhite, kShadow);
  // Top and left in the first colour; bottom and right, with both far corners, in the second.
  EXPECT_EQ(GetPixel(c.dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 4, 0), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 5, 0), kShadow);
  EXPECT_EQ(GetPixel(c.dc, 0, 3), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 0, 4), kShadow);
  EXPECT_EQ(GetPixel(c.dc, 5, 4), kShadow);
  EXPECT_EQ(GetPixel(c.dc, 1, 1), kGreen);
  EXPECT_EQ(dc->GetBkColor(), kShadow);  // the class library leaves the last colour as background
  // Right and bottom are exclusive, so the frame covers x 1 to 4 and y 1 to 3. (4,3) is its far
  // corner, and (2,2) stays green.
  RECT inner{1, 1, 5, 4};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FrameRect(c.dc, &inner, black);
  EXPECT_EQ(GetPixel(c.dc, 1, 1), kBlack);
  EXPECT_EQ(GetPixel(c.dc, 4, 3), kBlack);
  EXPECT_EQ(GetPixel(c.dc, 2, 2), kGreen);
  // Width 2 and height 1 from (2,2) cover exactly (2,2) and (3,2).
  dc->FillSolidRect(2, 2, 2, 1, RGB(9, 9, 9));
  EXPECT_EQ(GetPixel(c.dc, 2, 2), RGB(9, 9, 9));
  EXPECT_EQ(GetPixel(c.dc, 3, 2), RGB(9, 9, 9));
  // FillRect also takes a system colour index + 1 for a brush.
  const RECT one{2, 2, 3, 3};
  FillRect(c.dc, &one, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
  EXPECT_EQ(GetPixel(c.dc, 2, 2), kFace);
}

// Inversion turns each channel into 255 minus its value: (10,200,30) becomes (245,55,225) and
// (255,0,128) becomes (0,255,127). The rectangle {1,1,4,3} excludes column 4 and row 3.
TEST(GdiShapes, InvertRectInvertsEveryPixelOfItsRectangleOnce) {
  Canvas c(5, 4, RGB(10, 200, 30));
  SetPixel(c.dc, 2, 1, RGB(255, 0, 128));
  const RECT part{1, 1, 4, 3};
  ASSERT_TRUE(InvertRect(c.dc, &part));
  EXPECT_EQ(GetPixel(c.dc, 1, 1), RGB(245, 55, 225));
  EXPECT_EQ(GetPixel(c.dc, 2, 1), RGB(0, 255, 127));
  EXPECT_EQ(GetPixel(c.dc, 3, 2), RGB(245, 55, 225));
  EXPECT_EQ(GetPixel(c.dc, 4, 2), RGB(10, 200, 30)) << "outside";
  EXPECT_EQ(GetPixel(c.dc, 1, 3), RGB(10, 200, 30)) << "outside";
  ASSERT_TRUE(InvertRect(c.dc, &part));
  EXPECT_EQ(GetPixel(c.dc, 2, 1), RGB(255, 0, 128)) << "twice gives it back";
  EXPECT_EQ(GetPixel(c.dc, 3, 2), RGB(10, 200, 30));
}

TEST(GdiShapes, DrawEdgeLaysItsRingsInTheSystemColours) {
  struct Case {
    const char* name;
    UINT edge, flags;
    COLORREF outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
  };
  // The top byte marks an inner ring that is not drawn, and shown turns it into the canvas green
  // for the pixel checks.
  const COLORREF none = 0xFF000000;  // not drawn: the canvas shows
  const std::array<Case, 4> cases = {{
      {"raised", EDGE_RAISED, BF_RECT, kFace, kBlack, kWhite, kShadow},
      {"sunken", EDGE_SUNKEN, BF_RECT, kShadow, kWhite, kBlack, kFace},
      {"sunken outer", BDR_SUNKENOUTER, BF_RECT, kShadow, kWhite, none, none},
      {"etched", EDGE_ETCHED, BF_RECT, kShadow, kWhite, kWhite, kShadow},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(8, 8, kGreen);
    RECT r{0, 0, 8, 8};
    ASSERT_TRUE(DrawEdge(canvas.dc, &r, c.edge, c.flags | BF_ADJUST));
    auto shown = [&](COLORREF expected) { return expected == none ? kGreen : expected; };
    EXPECT_EQ(GetPixel(canvas.dc, 0, 3), c.outerTopLeft);
    EXPECT_EQ(GetPixel(canvas.dc, 3, 0), c.outerTopLeft);
    EXPECT_EQ(GetPixel(canvas.dc, 7, 3), c.outerBottomRight);
    EXPECT_EQ(GetPixel(canvas.dc, 3, 7), c.outerBottomRight);
    EXPECT_EQ(GetPixel(canvas.dc, 7, 0), c.outerBottomRight);  // the far corners
    EXPECT_EQ(GetPixel(canvas.dc, 0, 7), c.outerBottomRight);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 3), shown(c.innerTopLeft));
    EXPECT_EQ(GetPixel(canvas.dc, 6, 3), shown(c.innerBottomRight));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 3), kGreen);
    // BF_ADJUST shrinks r by one pixel for each ring drawn. Two rings give {2,2,6,6}, and the
    // single sunken outer ring gives {1,1,7,7}.
    const LONG rings = c.innerTopLeft == none ? 1 : 2;
    EXPECT_EQ(r, (RECT{rings, rings, 8 - rings, 8 - rings}));
  }
  Canvas only(5, 5, kGreen);
  RECT r{0, 0, 5, 5};
  // Only the bottom edge is drawn, plus the middle fill. Row 4 takes the outer ring's black, row 3
  // the inner ring's shadow, and the top row the face colour of the middle.
  DrawEdge(only.dc, &r, EDGE_RAISED, BF_BOTTOM | BF_MIDDLE);
  EXPECT_EQ(GetPixel(only.dc, 2, 0), kFace);  // the middle, no top edge
  EXPECT_EQ(GetPixel(only.dc, 2, 4), kBlack);
  EXPECT_EQ(GetPixel(only.dc, 2, 3), kShadow);
}

// The frame pixels checked fit a checkerboard: those where x plus y is even turn white, such as
// (1,1), (3,1) and (4,4), while (2,1) and (4,3) stay black. A second call inverts the same pixels
// back.
TEST(GdiShapes, FocusRectangleInvertsEveryOtherFramePixelAndUndoesItself) {
  Canvas c(6, 6, kBlack);
  const RECT r{1, 1, 5, 5};
  ASSERT_TRUE(DrawFocusRect(c.dc, &r));
  EXPECT_EQ(GetPixel(c.dc, 1, 1), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 2, 1), kBlack);
  EXPECT_EQ(GetPixel(c.dc, 3, 1), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 4, 3), kBlack);
  EXPECT_EQ(GetPixel(c.dc, 4, 4), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 2, 2), kBlack);  // the inside
  EXPECT_EQ(GetPixel(c.dc, 0, 0), kBlack);
  ASSERT_TRUE(DrawFocusRect(c.dc, &r));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(GetPixel(c.dc, x, y), kBlack) << x << "," << y;
}

// With DSS_DISABLED the image is drawn at (1,1), so its black pixel at (1,1) lands on (2,2) as the
// shadow, and again one down and right at (3,3) as the highlight.
TEST(GdiShapes, DisabledDrawStateEmbossesTheImageShape) {
  // The image: white but for a black pixel at (1,1).
  Canvas image(3, 3, kWhite);
  SetPixel(image.dc, 1, 1, kBlack);
  Canvas target(6, 6, kGreen);
  ASSERT_TRUE(DrawStateA(target.dc, 0, nullptr, static_cast<LPARAM>(image.bitmap), 0, 1, 1, 0, 0, DST_BITMAP | DSS_DISABLED));
  EXPECT_EQ(GetPixel(target.dc, 2, 2), kShadow);  // in place: the shadow
  EXPECT_EQ(GetPixel(target.dc, 3, 3), kWhite);   // one down and right: the highlight
  EXPECT_EQ(GetPixel(target.dc, 1, 1), kGreen);   // white image pixels leave the target
  EXPECT_EQ(GetPixel(target.dc, 3, 2), kGreen);
  // Drawn normally at (3,3), the whole image is copied, white included. The image's (1,1)
  // therefore lands on (4,4) as black.
  ASSERT_TRUE(DrawStateA(target.dc, 0, nullptr, static_cast<LPARAM>(image.bitmap), 0, 3, 3, 0, 0, DST_BITMAP));
  EXPECT_EQ(GetPixel(target.dc, 3, 3), kWhite);  // normal: the image as it is
  EXPECT_EQ(GetPixel(target.dc, 4, 4), kBlack);
}

TEST(GdiShapes, LinesLeaveOutTheirLastPointAndRectanglesUseThePen) {
  Canvas c(6, 6, kWhite);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(c.dc, pen);
  // The line from (0,0) to (4,0) colours x 0 to 3 only. The next segment starts at (4,0), so that
  // pixel is then coloured, while (4,4) is left out.
  MoveToEx(c.dc, 0, 0, nullptr);
  ASSERT_TRUE(LineTo(c.dc, 4, 0));
  EXPECT_EQ(GetPixel(c.dc, 3, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 4, 0), kWhite);
  LineTo(c.dc, 4, 4);
  EXPECT_EQ(GetPixel(c.dc, 4, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 4, 3), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 4, 4), kWhite);
  HGDIOBJ oldBrush = SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  Canvas r(5, 5, kWhite);
  SelectObject(r.dc, pen);
  SelectObject(r.dc, GetStockObject(BLACK_BRUSH));
  // The pen outlines x and y 0 to 3, the black brush fills the inside, and (4,4) lies outside the
  // box.
  Rectangle(r.dc, 0, 0, 4, 4);
  EXPECT_EQ(GetPixel(r.dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(r.dc, 3, 3), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(r.dc, 1, 1), kBlack);
  EXPECT_EQ(GetPixel(r.dc, 4, 4), kWhite);
  // The stock pen replaces pen in r.dc, so pen is selected in neither DC by the time DeleteObject
  // frees it.
  SelectObject(r.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, oldBrush);
  SelectObject(c.dc, oldPen);
  DeleteObject(pen);
}

TEST(GdiShapes, EllipseFillsInsideItsBox) {
  Canvas c(12, 12, kWhite);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  // With NULL_PEN only the fill is drawn. The box's corners lie outside the curve, and (1,6) and
  // (10,6) lie just outside the box, which ends before x 10.
  ASSERT_TRUE(Ellipse(c.dc, 2, 2, 10, 10));
  EXPECT_EQ(GetPixel(c.dc, 6, 6), kBlack);
  EXPECT_EQ(GetPixel(c.dc, 2, 2), kWhite);  // the corners of the box stay
  EXPECT_EQ(GetPixel(c.dc, 9, 9), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 1, 6), kWhite);
  EXPECT_EQ(GetPixel(c.dc, 10, 6), kWhite);
  // Puts stock objects back in place of the ones selected above. The Canvas destructor restores
  // only the bitmap.
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiShapes, SaveDcRestoresColoursOriginsAndObjects) {
  Canvas c(4, 4, kWhite);
  SetTextColor(c.dc, RGB(1, 1, 1));
  // The first save gives level 1. RestoreDC with -1 then returns to the latest saved state,
  // undoing the text colour, the origin and the brush.
  const int saved = SaveDC(c.dc);
  ASSERT_EQ(saved, 1);
  SetTextColor(c.dc, RGB(2, 2, 2));
  SetWindowOrgEx(c.dc, 5, 5, nullptr);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetTextColor(c.dc), RGB(1, 1, 1));
  POINT origin{};
  GetWindowOrgEx(c.dc, &origin);
  EXPECT_EQ(origin, (POINT{0, 0}));
  // A fresh DC's brush is the white stock brush. The restore brings it back, while the Canvas
  // bitmap stays selected.
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BITMAP), c.bitmap);
  EXPECT_FALSE(RestoreDC(c.dc, -1));  // nothing saved any more
}

}  // namespace
