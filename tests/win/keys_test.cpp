/*
 * Checks the emulated key-state table and key-name parsing. SetKeyState feeds what both
 * GetKeyState and GetAsyncKeyState report, a left or right key also holds its generic key, and
 * codes outside the table are refused. VirtualKeyFromName turns names, numbers and letters into
 * codes. The fixture clears the table before and after each test, because it is shared by the
 * whole process.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "win/keys.h"

namespace {

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetKeyStates(); }
  void TearDown() override { ResetKeyStates(); }
};

// The held bit is 0x8000. The value is cast to 16 unsigned bits first, so SHORT's sign never
// decides the test.
bool Down(SHORT state) { return (static_cast<std::uint16_t>(state) & 0x8000u) != 0; }

TEST_F(KeysTest, TheTableAnswersBothCalls) {
  EXPECT_FALSE(Down(GetAsyncKeyState(VK_CONTROL)));
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
  ASSERT_TRUE(SetKeyState(VK_CONTROL, true));
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);  // held reads negative
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 1, 1);  // and toggled
  // The async low bit means "pressed since the last async call". The first read after a press
  // gives 0x8001; that read clears the bit, so the next gives 0x8000.
  EXPECT_EQ(static_cast<std::uint16_t>(GetAsyncKeyState(VK_CONTROL)), 0x8001u);  // pressed since last asked
  EXPECT_EQ(static_cast<std::uint16_t>(GetAsyncKeyState(VK_CONTROL)), 0x8000u);
  SetKeyState(VK_CONTROL, false);
  // The toggle flips on each press, not on release. One press leaves it at 1 after the key comes
  // up, and a second press and release brings it back to 0.
  EXPECT_EQ(GetKeyState(VK_CONTROL), 1);  // up, still toggled
  SetKeyState(VK_CONTROL, true);
  SetKeyState(VK_CONTROL, false);
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
  // The key is up, yet the low bit is set, because a whole press happened between two async reads.
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 1);  // a press came and went since the last call
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
}

TEST_F(KeysTest, EitherSideHoldsTheGenericKey) {
  // Holding only the right key makes the generic key read as held, but the left key stays up.
  SetKeyState(VK_RSHIFT, true);
  EXPECT_TRUE(Down(GetKeyState(VK_SHIFT)));
  EXPECT_TRUE(Down(GetAsyncKeyState(VK_SHIFT)));
  EXPECT_FALSE(Down(GetKeyState(VK_LSHIFT)));
  SetKeyState(VK_LSHIFT, true);
  // Handing the hold from one side to the other keeps the generic key down. It goes up only once
  // both sides are up.
  SetKeyState(VK_RSHIFT, false);
  EXPECT_TRUE(Down(GetKeyState(VK_SHIFT)));
  SetKeyState(VK_LSHIFT, false);
  EXPECT_FALSE(Down(GetKeyState(VK_SHIFT)));
}

TEST_F(KeysTest, KeysOutsideTheTableAreRefused) {
  // 0 and 255 are refused just like -1 and 1000. A refused key reads 0 from both calls.
  for (int vk : {0, 255, -1, 1000}) {
    EXPECT_FALSE(SetKeyState(vk, true)) << vk;
    EXPECT_EQ(GetKeyState(vk), 0) << vk;
    EXPECT_EQ(GetAsyncKeyState(vk), 0) << vk;
  }
}

TEST(KeyNames, NamesNumbersAndLettersGiveTheirKeys) {
  struct Case {
    const char* name;
    std::optional<int> vk;
  };
  // Decimal and hex numbers, names with or without the VK_ prefix in any case, and aliases such as
  // Enter and ctrl are accepted. Function keys are accepted only from F1 to F12 and numpad keys
  // only from 0 to 9. "0", "255" and partly numeric text give nullopt.
  const std::vector<Case> cases = {
      {"9", VK_TAB},        {"0x13", VK_PAUSE},   {"TAB", VK_TAB},        {"vk_return", VK_RETURN},
      {"Enter", VK_RETURN}, {"ctrl", VK_CONTROL}, {"VK_SHIFT", VK_SHIFT}, {"F12", VK_F12},
      {"f1", VK_F1},        {"a", 'A'},           {"Z", 'Z'},             {"UP", VK_UP},
      {"F13", std::nullopt}, {"F0", std::nullopt}, {"", std::nullopt},    {"0", std::nullopt},
      {"255", std::nullopt}, {"12x", std::nullopt}, {"NOPE", std::nullopt}, {"+", std::nullopt},
      {"VK_", std::nullopt}, {"ADD", VK_ADD},      {"vk_subtract", VK_SUBTRACT}, {"Multiply", VK_MULTIPLY},
      {"DIVIDE", VK_DIVIDE}, {"DECIMAL", VK_DECIMAL}, {"NUMPAD0", VK_NUMPAD0}, {"numpad7", VK_NUMPAD0 + 7},
      {"NUMPAD9", VK_NUMPAD9}, {"NUMPAD", std::nullopt}, {"NUMPAD10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromName(c.name), c.vk) << c.name;
}

}  // namespace
