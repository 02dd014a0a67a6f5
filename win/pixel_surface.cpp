/*
 * Gives drawing code pixel access to whatever a DC draws on, and fills rectangles with brushes.
 * SurfaceView wraps either a DIB section's raw bits or a QImage (1-bpp or 32-bit rows). ViewOf
 * prefers the DC's window picture over its selected bitmap, and ClipOf narrows to the surface, the
 * window's area and the DC's clip. ToDevice maps logical points through the window and viewport
 * origins. PatternFill clips the device rectangle, takes each point's brush colour from
 * BrushPixel, combines it with the destination through ApplyRop, and writes the result back by
 * whole colour rows or through Get and Set.
 */
#include "win/pixel_surface.h"

#include <algorithm>
#include <cstdlib>

#include "win/raster_ops.h"
#include "win/sys_colors.h"

namespace win::detail {

// A DIB section is read from its bits; any other bitmap goes through its QImage, and a bitmap with
// no image becomes an empty view that Valid rejects.
SurfaceView::SurfaceView(BitmapObject& bitmap) : width_(bitmap.width), height_(bitmap.height) {
  if (bitmap.dib) {
    dib_ = &bitmap;
  } else {
    image_ = bitmap.image.get();
    mono_ = image_ != nullptr && image_->format() == QImage::Format_Mono;
    if (image_ == nullptr) width_ = height_ = 0;
  }
}

SurfaceView::SurfaceView(QImage& image) : image_(&image), width_(image.width()), height_(image.height()) {}

std::uint8_t* SurfaceView::DibRow(int y) const {
  // A bottom-up DIB stores the last row first: with height 10, y 0 is stored row 9.
  const int row = dib_->topDown ? y : height_ - 1 - y;
  return dib_->bits.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(dib_->stride);
}

COLORREF SurfaceView::Get(int x, int y) const {
  if (image_ != nullptr) {
    if (mono_) return image_->pixelIndex(x, y) != 0 ? kWhite : 0;
    // Non-mono images are read as 32-bit QRgb scanlines.
    return FromQRgb(reinterpret_cast<const QRgb*>(image_->constScanLine(y))[x]);
  }
  const std::uint8_t* row = DibRow(y);
  auto entry = [&](int index) {
    const RGBQUAD& q = dib_->table[static_cast<std::size_t>(index)];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  };
  switch (dib_->bitsPerPixel) {
    // 1 bpp keeps the leftmost pixel in the high bit (x 10 is bit 5 of byte 1); 4 bpp keeps the
    // even pixel in the high nibble.
    case 1: return entry((row[x / 8] >> (7 - x % 8)) & 1);
    case 4: return entry((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF);
    case 8: return entry(row[x]);
    // Pixel bytes are stored blue, green, red; any depth other than those listed uses the 32-bit
    // layout.
    case 24: return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    default: return RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
  }
}

void SurfaceView::Set(int x, int y, COLORREF colour) {
  // Drops COLORREF's high byte, so only plain RGB is written or matched.
  colour &= 0xFFFFFF;
  if (image_ != nullptr) {
    if (mono_) {
      image_->setPixel(x, y, MonoOf(colour) == kWhite ? 1 : 0);
    } else {
      reinterpret_cast<QRgb*>(image_->scanLine(y))[x] = ToQRgb(colour);
    }
    return;
  }
  std::uint8_t* row = DibRow(y);
  const int bpp = dib_->bitsPerPixel;
  if (bpp == 24 || bpp == 32) {
    const int step = bpp / 8;
    row[x * step] = GetBValue(colour);
    row[x * step + 1] = GetGValue(colour);
    row[x * step + 2] = GetRValue(colour);
    return;
  }
  // Picks the table entry nearest by squared RGB distance; on a tie the first entry wins, and an
  // empty table gives index 0.
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < dib_->tableSize; ++i) {
    const RGBQUAD& q = dib_->table[static_cast<std::size_t>(i)];
    const long dr = q.rgbRed - GetRValue(colour), dg = q.rgbGreen - GetGValue(colour),
               db = q.rgbBlue - GetBValue(colour);
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  const auto index = static_cast<std::uint8_t>(best);
  if (bpp == 8) {
    row[x] = index;
  } else if (bpp == 4) {
    const int shift = x % 2 == 0 ? 4 : 0;
    // Clears the pixel's nibble, then ORs in the index, leaving the neighbouring pixel intact.
    row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & ~(0xF << shift)) | ((index & 0xF) << shift));
  } else {
    const int shift = 7 - x % 8;
    row[x / 8] = static_cast<std::uint8_t>((row[x / 8] & ~(1 << shift)) | ((index & 1) << shift));
  }
}

QRgb* SurfaceView::ColourRow(int y) {
  // Null for 1-bpp images and DIBs, so callers fall back to Get and Set.
  if (image_ == nullptr || mono_) return nullptr;
  return reinterpret_cast<QRgb*>(image_->scanLine(y));
}

SurfaceView ViewOf(GdiTable& table, DcObject& dc) {
  // A window's picture wins over any bitmap selected into the DC.
  if (dc.surface) return SurfaceView(*dc.surface);
  if (BitmapObject* bitmap = Find<BitmapObject>(table, dc.state.bitmap)) return SurfaceView(*bitmap);
  return SurfaceView();
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Disjoint rectangles become an all-zero rectangle, which IsEmpty reports as empty.
  if (IsEmpty(r)) r = RECT{};
  return r;
}

RECT ClipOf(GdiTable& table, DcObject& dc) {
  const SurfaceView view = ViewOf(table, dc);
  RECT clip{0, 0, view.Width(), view.Height()};
  // surfaceClip applies only to DCs that draw on a window's picture.
  if (dc.surface) clip = Intersect(clip, dc.surfaceClip);
  if (dc.state.clip) clip = Intersect(clip, *dc.state.clip);
  return clip;
}

POINT ToDevice(const DcState& state, int x, int y) {
  // With windowOrg (10,0) and viewportOrg (0,5), logical (12,3) maps to device (2,8).
  return POINT{x - state.windowOrg.x + state.viewportOrg.x, y - state.windowOrg.y + state.viewportOrg.y};
}

RECT ToDevice(const DcState& state, const RECT& rect) {
  const POINT a = ToDevice(state, rect.left, rect.top);
  const POINT b = ToDevice(state, rect.right, rect.bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

namespace {
bool HasPattern(const BrushObject& brush) {
  return brush.style == BS_PATTERN && brush.pattern && brush.pattern->width > 0 && brush.pattern->height > 0;
}
}  // namespace

std::optional<COLORREF> BrushPixel(const BrushObject& brush, const DcState& state, bool monoSurface, int x, int y) {
  if (brush.style == BS_NULL) return std::nullopt;
  if (HasPattern(brush)) {
    const Pattern& p = *brush.pattern;
    // Wraps negative coordinates too: x -1 with width 8 gives 7, so the pattern tiles from the
    // device origin.
    const int px = ((x % p.width) + p.width) % p.width;
    const int py = ((y % p.height) + p.height) % p.height;
    const std::size_t at = static_cast<std::size_t>(py) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(px);
    if (p.mono) {
      if (monoSurface) return p.bits[at] ? kWhite : 0;
      // On a colour surface a 1-bpp pattern's set bits take the DC's background colour and its
      // clear bits the text colour.
      return p.bits[at] ? state.bkColour : state.textColour;
    }
    return monoSurface ? MonoOf(p.colours[at]) : p.colours[at];
  }
  return monoSurface ? MonoOf(brush.colour) : brush.colour;
}

const BrushObject* FindBrush(GdiTable& table, HBRUSH brush) {
  // Handles 1 to 31 stand for a system colour index + 1: handle 6 gives index 5's brush.
  if (brush >= 1 && brush <= 31) {
    const HBRUSH system = SysColourBrush(table, static_cast<int>(brush) - 1);
    return Find<BrushObject>(table, system);
  }
  return Find<BrushObject>(table, brush);
}

void PatternFill(GdiTable& table, DcObject& dc, const RECT& deviceRect, const BrushObject& brush, DWORD rop) {
  SurfaceView view = ViewOf(table, dc);
  if (!view.Valid()) return;
  const RECT area = Intersect(deviceRect, ClipOf(table, dc));
  const std::uint8_t code = RopCode(rop);
  const bool usesPattern = RopUsesPattern(code);
  // A null brush with a raster operation that uses the pattern draws nothing; operations without
  // the pattern still run.
  if (usesPattern && brush.style == BS_NULL) return;
  const auto pattern = [&](int x, int y) {
    return usesPattern ? BrushPixel(brush, dc.state, view.Mono(), x, y).value_or(0) : 0;
  };
  // A window's background filled at every repaint: a colour picture takes a
  // brush of one colour copied whole rows at a time.
  const bool oneColourCopied = code == RopCode(PATCOPY) && !HasPattern(brush);
  for (int y = area.top; y < area.bottom; ++y) {
    if (QRgb* row = view.ColourRow(y)) {
      if (oneColourCopied) {
        // The colour is computed once per row at area.left, since a brush without a pattern gives
        // one colour everywhere.
        std::fill(row + area.left, row + area.right, ToQRgb(pattern(area.left, y) & kWhite));
        continue;
      }
      // Colour rows apply the operation in place; the source operand is 0, since a fill has no
      // source.
      for (int x = area.left; x < area.right; ++x) row[x] = ToQRgb(ApplyRop(code, pattern(x, y), 0, FromQRgb(row[x])));
      continue;
    }
    // 1-bpp and DIB surfaces go pixel by pixel through Get and Set, which convert to black or
    // white or the nearest table entry.
    for (int x = area.left; x < area.right; ++x) view.Set(x, y, ApplyRop(code, pattern(x, y), 0, view.Get(x, y)));
  }
}

}  // namespace win::detail
