/*
 * Checks the brush registry: a solid brush keeps the low 24 bits of its colour until DeleteObject
 * frees it, and LiveBrushCount rises and falls with each live brush. FailBrushCreationForTest
 * makes one later creation return 0. A CBrush holds one handle and frees it when it goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include <vector>

#include "win/brush.h"

namespace {

TEST(Brushes, KeepTheirColourUntilDeleted) {
  const std::size_t before = LiveBrushCount();
  const HBRUSH dark = CreateSolidBrush(0x3D2F28);
  const HBRUSH panel = CreateSolidBrush(0xFF34261E);  // the unused top byte is dropped
  ASSERT_NE(dark, 0u);
  ASSERT_NE(panel, 0u);
  EXPECT_NE(dark, panel);
  EXPECT_EQ(BrushColour(dark), COLORREF{0x3D2F28});
  EXPECT_EQ(BrushColour(panel), COLORREF{0x34261E});
  EXPECT_EQ(LiveBrushCount(), before + 2);
  EXPECT_TRUE(DeleteObject(dark));
  EXPECT_FALSE(DeleteObject(dark));  // once only
  // A deleted handle reports no colour, and a second DeleteObject on it fails.
  EXPECT_FALSE(BrushColour(dark));
  EXPECT_FALSE(DeleteObject(0));
  EXPECT_TRUE(DeleteObject(panel));
  EXPECT_EQ(LiveBrushCount(), before);
}

TEST(Brushes, TheFailureHookFailsTheKthCreationOnce) {
  // With 3, the first two creations succeed, the third returns 0, and later ones succeed again.
  FailBrushCreationForTest(3);
  std::vector<HBRUSH> made;
  for (int i = 0; i < 5; ++i) made.push_back(CreateSolidBrush(RGB(1, 2, 3)));
  EXPECT_NE(made[0], 0u);
  EXPECT_NE(made[1], 0u);
  EXPECT_EQ(made[2], 0u);
  EXPECT_NE(made[3], 0u);
  EXPECT_NE(made[4], 0u);
  for (HBRUSH b : made) DeleteObject(b);

  FailBrushCreationForTest(1);
  // 0 clears the failure that the call with 1 had set, so the next creation succeeds.
  FailBrushCreationForTest(0);  // cancelled
  const HBRUSH ok = CreateSolidBrush(0);
  EXPECT_NE(ok, 0u);
  DeleteObject(ok);
}

TEST(Brushes, TheObjectOwnsItsBrush) {
  const std::size_t before = LiveBrushCount();
  {
    CBrush brush;
    ASSERT_TRUE(brush.CreateSolidBrush(0x3D2F28));
    EXPECT_FALSE(brush.CreateSolidBrush(0));  // one brush per object
    EXPECT_EQ(BrushColour(brush), COLORREF{0x3D2F28});
    // With 1 the very next creation fails, which is the one inside failed, so failed keeps a 0
    // handle.
    FailBrushCreationForTest(1);
    CBrush failed;
    EXPECT_FALSE(failed.CreateSolidBrush(0));
    EXPECT_EQ(static_cast<HBRUSH>(failed), 0u);
  }
  // Only brush's handle was live in the block, and leaving it freed that handle, so the count is
  // back where it started.
  EXPECT_EQ(LiveBrushCount(), before);
}

}  // namespace
