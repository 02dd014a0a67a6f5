/*
 * Drives OnTavelkorMsg with the bridge's message codes and checks what reaches a rich edit control
 * set as the trace output. Each test starts with two exchange buffers named from the process id;
 * buffer 1 holds "Hello bridge" at 0, "second text" at 50 and an unterminated "TAIL!" in its last
 * five bytes. Printing is checked through Printed and ColourOf, format changes through the print
 * dialog and main_, and the hello and goodbye exchange through messages posted to a window of the
 * test's thread.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/bridge_message.h"
#include "base/print_dlg.h"
#include "core/big_tables.h"
#include "core/settings.h"
#include "support/klib_fixture.h"
#include "win/richedit.h"
#include "win/window.h"

namespace {

// A colour no message sets, so a test sees whether a message changed or kept the current colour.
constexpr COLORREF kStartColour = 0x0A0B0C;

class BridgeMessage : public KlibFixture {
 protected:
  void SetUp() override {
    KlibFixture::SetUp();
    edit_.Create(0, nullptr, 1);
    print_.AttachRichEdit(&edit_, nullptr);
    print_.SetFormat(0, kStartColour);
    Klib().traceOutput = &print_;
    const auto pid = static_cast<std::uint32_t>(getpid());
    // Both buffers are needed: a failed creation ends the test before any message is sent.
    ASSERT_TRUE(Buffers().buffer1.Create(BridgeBufferName(pid, 1), kBridgeExchangeBufferSize));
    ASSERT_TRUE(Buffers().buffer2.Create(BridgeBufferName(pid, 2), kBridgeExchangeBufferSize));
    Put(0, "Hello bridge");
    Put(50, "second text");
    // The buffer's last bytes, with no NUL after them.
    const std::string tail = "TAIL!";
    // No NUL follows, so a print from there must stop at the buffer's end.
    std::copy(tail.begin(), tail.end(), Buffer1().end() - static_cast<std::ptrdiff_t>(tail.size()));
    // Language 0 gives the English texts.
    Language = 0;
  }
  void TearDown() override {
    // Forgets a module window a test linked, so the next test starts without one.
    TellBridgeClientGone(0);
    Klib().traceOutput = nullptr;
    Buffers().buffer1.Close();
    Buffers().buffer2.Close();
    Language = 0;
    KlibFixture::TearDown();
  }

  static BridgeExchangeBuffers& Buffers() { return g_bridgeExchangeBuffers(); }
  static std::span<std::uint8_t> Buffer1() { return Buffers().buffer1.Bytes(); }
  static void Put(std::size_t offset, const std::string& text) {
    std::copy(text.begin(), text.end(), Buffer1().begin() + static_cast<std::ptrdiff_t>(offset));
    // Writes a NUL after the text; offset plus size must stay inside the buffer.
    Buffer1()[offset + text.size()] = 0;
  }

  // The printed text without its line breaks.
  std::string Printed() const {
    std::string text = edit_.Text();
    // Strips CR and LF so a printed line and a plain print compare alike.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    return text;
  }
  // The colour of the run holding `text`, or 1 when no run holds it.
  COLORREF ColourOf(const std::string& text) const {
    for (const TextRun& run : edit_.Runs()) {
      if (run.text.find(text) != std::string::npos) return run.colour;
    }
    // Returned when no run holds the text.
    return 1;
  }

  CRichEditCtrl edit_;
  CPrintDlg print_;
};

// Offsets are checked against the buffer: 53 starts three bytes into "second text", size - 5 reads
// the tail up to the end, and offsets at the size, negative or at either int64 limit print
// nothing; only 1320 answers 1.
TEST_F(BridgeMessage, EachCodeHasItsEffectAndAnswer) {
  const std::int64_t size = static_cast<std::int64_t>(kBridgeExchangeBufferSize);
  const struct {
    WPARAM code;
    std::int64_t value;
    LRESULT answer;
    const char* printed;
  } cases[] = {
      {104, 0, 0, "Hello bridge"},  // buffer 1 from its start
      {103, 0, 0, "Hello bridge"},
      {104, 50, 0, "second text"},
      {103, 53, 0, "ond text"},
      {103, size - 5, 0, "TAIL!"},  // stops at the buffer's end
      {104, size - 1, 0, "!"},
      {103, size, 0, ""},  // outside the buffer: nothing
      {104, size, 0, ""},
      {104, -1, 0, ""},
      {103, std::numeric_limits<std::int64_t>::min(), 0, ""},
      {104, std::numeric_limits<std::int64_t>::max(), 0, ""},
      {106, 0, 0, "Bridge : Error creating xchange buffer D2E."},
      {107, 0, 0, "Bridge : Error on printing buffer."},
      {1320, 0, 1, ""},
      {1319, 0, 0, ""},
      {2, 0, 0, ""},
      {99, 0, 0, ""},
      {108, 0, 0, ""},
      {1000, 0, 0, ""},
      {1299, 0, 0, ""},
      {1301, 0, 0, ""},
      {1321, 0, 0, ""},
      {0xFFFFFFFF, 0, 0, ""},
  };
  for (const auto& c : cases) {
    print_.Clear();
    EXPECT_EQ(OnTavelkorMsg(0, c.code, static_cast<LPARAM>(c.value)), c.answer) << c.code << " " << c.value;
    EXPECT_EQ(Printed(), c.printed) << c.code << " " << c.value;
  }
}

// The colour of a printed text comes from the trace output's current format.
TEST_F(BridgeMessage, TextsArePrintedInTheTraceOutputsFormat) {
  print_.SetFormat(CFE_ITALIC, 0x112233);
  OnTavelkorMsg(0, kBridgePrintLine, 0);
  EXPECT_EQ(ColourOf("Hello bridge"), 0x112233u);
  // A '%' in the module's text is printed as it stands.
  Put(300, "100% sure %s");
  OnTavelkorMsg(0, kBridgePrint, 300);
  EXPECT_NE(edit_.Text().find("100% sure %s"), std::string::npos);
}

// With buffer 1 closed, both print codes answer 0 and print nothing.
TEST_F(BridgeMessage, NothingIsReadBeforeTheBuffersExist) {
  Buffers().buffer1.Close();
  EXPECT_EQ(OnTavelkorMsg(0, kBridgePrintLine, 0), 0);
  EXPECT_EQ(OnTavelkorMsg(0, kBridgePrint, 0), 0);
  EXPECT_EQ(Printed(), "");
}

// Language 1 and 2 pick their own texts and every other value English; the lost text needs trace
// bit 0, and only the lost and exchange-buffer texts take the error colour.
TEST_F(BridgeMessage, ErrorTextsFollowTheLanguageAndTheLostOneTheTraceBit) {
  const struct {
    int language;
    WPARAM code;
    bool traceBit0;
    const char* printed;
    bool errorColour;
  } cases[] = {
      {1, kBridgeLost, true, "Passerelle perdue.", true},
      {2, kBridgeLost, true, "Pasarela perdida.", true},
      {0, kBridgeLost, true, "Bridge lost.", true},
      {3, kBridgeLost, true, "Bridge lost.", true},
      {1, kBridgeLost, false, "", false},
      {1, kBridgeExchangeBufferError, false, "Passerelle : Erreur de cr\xE9" "ation du tampon d'\xE9" "change D2E.", true},
      {2, kBridgeExchangeBufferError, false, "Pasarela : Error en la zona de cambio D2E.", true},
      {1, kBridgePrintBufferError, false, "Passerelle : Erreur sur le tampon d'impression.", false},
      {2, kBridgePrintBufferError, false, "Pasarela : Error en la zona de impresi\xF3n.", false},
  };
  for (const auto& c : cases) {
    print_.Clear();
    Language = c.language;
    // 0xFFFFFFFE clears only bit 0, so no other trace bit can hide a failure.
    Klib().traceMask = c.traceBit0 ? 1u : 0xFFFFFFFEu;
    EXPECT_EQ(OnTavelkorMsg(0, c.code, 0), 0);
    EXPECT_EQ(Printed(), c.printed) << c.language << " " << c.code;
    if (*c.printed != '\0') {
      EXPECT_EQ(ColourOf(c.printed), c.errorColour ? Klib().Colour(kColourError) : kStartColour) << c.printed;
    }
    // The error colour is not left behind.
    EXPECT_EQ(print_.Colour(), kStartColour);
  }
}

// Some values name a trace colour, others are the colour itself: the top byte is dropped
// (0x7F123456 gives 0x123456) and -1 gives 0xFFFFFF; bold survives, italic does not.
TEST_F(BridgeMessage, TheColourCodeKeepsTheBoldStateAndNamesTheTraceColours) {
  const struct {
    std::int64_t value;
    COLORREF colour;
  } cases[] = {
      {0x14A7F5, Klib().Colour(19)}, {0x20C040, Klib().Colour(25)}, {0xFF1010, Klib().Colour(24)},
      {0, Klib().Colour(17)},        {0x1010FF, Klib().Colour(20)}, {0x123456, 0x123456},
      {0x7F123456, 0x123456},        {-1, 0xFFFFFF},
  };
  // Without this the named cases could pass by printing the value itself.
  ASSERT_NE(Klib().Colour(25), 0x20C040u);  // the trace colours are not the values naming them
  for (const auto& c : cases) {
    for (DWORD effects : {DWORD{0}, DWORD{CFE_BOLD | CFE_ITALIC}}) {
      print_.SetFormat(effects, kStartColour);
      EXPECT_EQ(OnTavelkorMsg(0, kBridgeColour, static_cast<LPARAM>(c.value)), 0);
      EXPECT_EQ(print_.Colour(), c.colour) << std::hex << c.value;
      EXPECT_EQ(print_.Effects(), effects & CFE_BOLD) << std::hex << c.value;
    }
  }
  // The chosen colour also holds for the texts printed after it.
  print_.SetFormat(0, kStartColour);
  OnTavelkorMsg(0, kBridgeColour, 0x123456);
  OnTavelkorMsg(0, kBridgePrintLine, 50);
  EXPECT_EQ(ColourOf("second text"), 0x123456u);
}

// Effects go both to the print output and to main_, masked: -1 is stored as kPrintFormatMask.
TEST_F(BridgeMessage, TheEffectsGoToTheMainThreadMaskedToTheirBits) {
  EXPECT_EQ(OnTavelkorMsg(0, kBridgeEffects, CFE_BOLD), 0);
  EXPECT_EQ(main_->StoredEffects(), DWORD{CFE_BOLD});
  EXPECT_EQ(print_.Effects(), DWORD{CFE_BOLD});
  OnTavelkorMsg(0, kBridgeEffects, static_cast<LPARAM>(-1));
  EXPECT_EQ(main_->StoredEffects(), kPrintFormatMask);
  OnTavelkorMsg(0, kBridgeEffects, 0);
  EXPECT_EQ(main_->StoredEffects(), 0u);
}

// Begin drops only the braces; end drops braces and text, leaving the two spaces around them.
TEST_F(BridgeMessage, DelimitedBlocksLoseTheirMarksOrTheirText) {
  const struct {
    WPARAM code;
    const char* left;
  } cases[] = {
      {kBridgeBeginBlock, "before inside after"},
      {kBridgeEndBlock, "before  after"},
  };
  for (const auto& c : cases) {
    print_.Clear();
    print_.PrintText("before {inside} after");
    EXPECT_EQ(OnTavelkorMsg(0, c.code, 0), 0);
    EXPECT_EQ(Printed(), c.left) << c.code;
  }
}

// A window of the test's thread standing for the module's.
class ModuleProbe : public CWnd {
 public:
  ~ModuleProbe() override { DestroyWindow(); }
};

// Removes only the bridge's messages posted to hwnd, so each check sees just the posts since the
// last call.
std::vector<MSG> TakePosts(HWND hwnd) {
  std::vector<MSG> posts;
  MSG msg;
  while (PeekMessageA(&msg, hwnd, TavelkorMessageId(), TavelkorMessageId(), PM_REMOVE)) posts.push_back(msg);
  return posts;
}

// After a hello, an effects message restores the module's colour, or the normal trace colour if it
// chose none, even when another writer set a colour in between; main_ stores that colour too.
TEST_F(BridgeMessage, TheEffectsKeepTheModulesColourOrTheDefaultTextColour) {
  ModuleProbe module;
  ASSERT_TRUE(module.CreateHandle(WindowCreateParams{}));
  struct Case {
    std::optional<std::int64_t> chosen;  // the module's code 105, none: it chose no colour
    COLORREF colour;
  };
  for (const Case& c : {Case{std::nullopt, Klib().Colour(kColourNormal)}, Case{0x123456, 0x123456},
                        Case{0x1010FF, Klib().Colour(kColourError)}}) {
    SCOPED_TRACE(c.colour);
    OnTavelkorMsg(0, kBridgeHello, static_cast<LPARAM>(module.m_hWnd));
    if (c.chosen) OnTavelkorMsg(0, kBridgeColour, static_cast<LPARAM>(*c.chosen));
    // Another writer's colour in between is not the module's.
    print_.SetFormat(0, kStartColour);
    print_.Clear();
    OnTavelkorMsg(0, kBridgeEffects, CFE_BOLD);
    OnTavelkorMsg(0, kBridgePrintLine, 0);
    EXPECT_EQ(ColourOf("Hello bridge"), c.colour);
    EXPECT_EQ(print_.Effects(), DWORD{CFE_BOLD});
    EXPECT_EQ(main_->StoredColour(), c.colour);
  }
}

// A hello makes the window the bridge's and posts buffer 1's address, then buffer 2's; a goodbye
// posts the main dialog's handle once and forgets the window, so a second goodbye posts nothing.
TEST_F(BridgeMessage, HelloIsAnsweredWithBothBuffersAndQuittingSaysGoodbye) {
  ModuleProbe module;
  ASSERT_TRUE(module.CreateHandle(WindowCreateParams{}));
  EXPECT_EQ(OnTavelkorMsg(0, kBridgeHello, static_cast<LPARAM>(module.m_hWnd)), 0);
  EXPECT_EQ(BridgeWindow(), module.m_hWnd);
  std::vector<MSG> posts = TakePosts(module.m_hWnd);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].wParam, WPARAM{kBridgeBufferOne});
  EXPECT_EQ(posts[0].lParam, reinterpret_cast<LPARAM>(Buffers().buffer1.Bytes().data()));
  EXPECT_EQ(posts[1].wParam, WPARAM{kBridgeBufferTwo});
  EXPECT_EQ(posts[1].lParam, reinterpret_cast<LPARAM>(Buffers().buffer2.Bytes().data()));

  // An arbitrary handle, only checked as passed through.
  const HWND mainDialog = 0x00123456;
  TellBridgeClientGone(mainDialog);
  posts = TakePosts(module.m_hWnd);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].wParam, WPARAM{kBridgeGone});
  EXPECT_EQ(posts[0].lParam, static_cast<LPARAM>(mainDialog));
  EXPECT_EQ(BridgeWindow(), 0u);
  TellBridgeClientGone(mainDialog);
  EXPECT_TRUE(TakePosts(module.m_hWnd).empty());
}

// Both the lost and the gone code forget the module, so a later goodbye posts nothing to it.
TEST_F(BridgeMessage, TheModuleIsForgottenWhenLostOrGone) {
  ModuleProbe module;
  ASSERT_TRUE(module.CreateHandle(WindowCreateParams{}));
  for (WPARAM forget : {WPARAM{kBridgeLost}, WPARAM{kBridgeGone}}) {
    OnTavelkorMsg(0, kBridgeHello, static_cast<LPARAM>(module.m_hWnd));
    TakePosts(module.m_hWnd);
    OnTavelkorMsg(0, forget, 0);
    EXPECT_EQ(BridgeWindow(), 0u) << forget;
    TellBridgeClientGone(1);
    EXPECT_TRUE(TakePosts(module.m_hWnd).empty()) << forget;
  }
}

}  // namespace
