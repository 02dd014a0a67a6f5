/*
 * Carries the conversation with an external module over the registered Tavelkor message. A hello
 * records the module's window, clears its colour and posts back the addresses of both exchange
 * buffers. The print codes read NUL-ended text from buffer 1 at the offset the module sends and
 * write it to the trace output. The colour and effects codes set the output format, and the
 * module's colour is remembered for later effect changes. The lost and gone codes forget the
 * window, and TellBridgeClientGone tells the module when the program leaves.
 */
#include "app/bridge_message.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "app/app_globals.h"
#include "base/klib_settings.h"
#include "base/main_thread.h"
#include "base/print_dlg.h"
#include "base/trace_output.h"
#include "core/big_tables.h"
#include "core/settings.h"
#include "win/richedit.h"
#include "win/window.h"

namespace {

// The module's window, 0 while there is none. A hello sets it, and lost, gone or
// TellBridgeClientGone clear it.
std::atomic<HWND> g_bridgeWindow{0};
// The colour the module last chose (code 105), none until it chooses one.
// UI thread only.
std::optional<COLORREF> g_moduleColour;

// Keeps the low 24 bits of a raw value; for example, 0x7F123456 becomes 0x123456.
constexpr COLORREF kColourBits = 0x00FFFFFF;

// The module names some colours by value: those become the trace colours it means.
COLORREF BridgeColour(LPARAM value) {
  // Values not listed pass through masked, so a value with high bits set still yields a plain
  // colour.
  switch (value) {
    case 0x14A7F5:
      return Klib().Colour(kColourEmphasis);
    case 0x20C040:
      return Klib().Colour(kColour25);
    case 0xFF1010:
      return Klib().Colour(kColour24);
    case 0:
      return Klib().Colour(kColourNormal);
    case 0x1010FF:
      return Klib().Colour(kColourError);
    default:
      return static_cast<COLORREF>(value) & kColourBits;
  }
}

// The NUL-ended text at `offset` in buffer 1, cut at the buffer's end; none
// for an offset outside the buffer or before the buffer exists.
bool TextInBufferOne(LPARAM offset, std::string& text) {
  // Example: with a 16-byte buffer and offset 10, a NUL at 13 gives three characters and no NUL
  // gives the six to the end. An offset of 16 or -1 returns false and leaves text untouched.
  const win::SharedMemory& buffer = g_bridgeExchangeBuffers().buffer1;
  if (!buffer.IsOpen()) return false;
  const std::span<const std::uint8_t> bytes = buffer.Bytes();
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes.size()) return false;
  const std::span<const std::uint8_t> rest = bytes.subspan(static_cast<std::size_t>(offset));
  const void* end = std::memchr(rest.data(), 0, rest.size());
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - rest.data()) : rest.size();
  text.assign(reinterpret_cast<const char*>(rest.data()), length);
  return true;
}

// One line in the given colour; the output's format is put back after it.
void PrintLineIn(COLORREF colour, const char* text) {
  WithTraceOutput([&](CPrintDlg& output) {
    // The effects stay as they are; only the colour is swapped for the line and then restored.
    const DWORD effects = output.Effects();
    const COLORREF before = output.Colour();
    output.SetFormat(effects, colour);
    output.PrintLine("%s", text);
    output.SetFormat(effects, before);
  });
}

LPARAM AddressOf(const win::SharedMemory& block) {
  // 0 tells the module the buffer is not open.
  return block.IsOpen() ? reinterpret_cast<LPARAM>(block.Bytes().data()) : 0;
}

void Hello(HWND module) {
  // A new module starts with no colour of its own. It is then posted both buffer addresses, buffer
  // 1 first.
  g_bridgeWindow = module;
  g_moduleColour.reset();
  const BridgeExchangeBuffers& buffers = g_bridgeExchangeBuffers();
  PostMessageA(module, TavelkorMessageId(), kBridgeBufferOne, AddressOf(buffers.buffer1));
  PostMessageA(module, TavelkorMessageId(), kBridgeBufferTwo, AddressOf(buffers.buffer2));
}

}  // namespace

HWND BridgeWindow() { return g_bridgeWindow.load(); }

LRESULT OnTavelkorMsg(HWND, WPARAM code, LPARAM value) {
  // Filled only by the two print codes. Every code answers 0 except the liveness check.
  std::string text;
  switch (code) {
    case kBridgeHello:
      Hello(static_cast<HWND>(value));
      return 0;
    case kBridgeLost:
      g_bridgeWindow = 0;
      // The loss is printed only when the library's first trace bit is set.
      if (Klib().TraceBit(0)) {
        PrintLineIn(Klib().Colour(kColourError), PickLanguage("Bridge lost.", "Passerelle perdue.", "Pasarela perdida."));
      }
      return 0;
    case kBridgeBeginBlock:
      WithTraceOutput([](CPrintDlg& output) { output.RemoveDelimiters('{', '}'); });
      return 0;
    case kBridgeEndBlock:
      WithTraceOutput([](CPrintDlg& output) { output.RemoveDelimitedText('{', '}'); });
      return 0;
    case kBridgeEffects:
      // The main thread's own colour is nobody's here: the module's lines keep
      // the colour it chose, or the output's default text colour.
      if (CMainThread* main = Klib().mainThread.load()) {
        main->SetFormat(static_cast<DWORD>(value) & kPrintFormatMask,
                        g_moduleColour.value_or(Klib().Colour(kColourNormal)));
      }
      return 0;
    case kBridgePrint:
      if (TextInBufferOne(value, text)) WithTraceOutput([&](CPrintDlg& output) { output.Print("%s", text.c_str()); });
      return 0;
    case kBridgePrintLine:
      if (TextInBufferOne(value, text)) {
        WithTraceOutput([&](CPrintDlg& output) { output.PrintLine("%s", text.c_str()); });
      }
      return 0;
    case kBridgeColour:
      g_moduleColour = BridgeColour(value);
      // Only bold survives from the current effects. The colour is also kept for the module's
      // later effect changes.
      WithTraceOutput([&](CPrintDlg& output) { output.SetFormat(output.Effects() & CFE_BOLD, *g_moduleColour); });
      return 0;
    case kBridgeExchangeBufferError:
      PrintLineIn(Klib().Colour(kColourError),
                  PickLanguage("Bridge : Error creating xchange buffer D2E.",
                               "Passerelle : Erreur de cr\xE9" "ation du tampon d'\xE9" "change D2E.",
                               "Pasarela : Error en la zona de cambio D2E."));
      return 0;
    case kBridgePrintBufferError:
      WithTraceOutput([](CPrintDlg& output) {
        output.PrintLine("%s", PickLanguage("Bridge : Error on printing buffer.",
                                            "Passerelle : Erreur sur le tampon d'impression.",
                                            "Pasarela : Error en la zona de impresi\xF3n."));
      });
      return 0;
    case kBridgeGone:
      g_bridgeWindow = 0;
      return 0;
    case kBridgeLiveness:
      // The only code answered with 1.
      return 1;
    default:
      return 0;
  }
}

void TellBridgeClientGone(HWND mainDialog) {
  // exchange sends the gone notice at most once, and only to a module that said hello and was not
  // lost since.
  const HWND module = g_bridgeWindow.exchange(0);
  if (module != 0) PostMessageA(module, TavelkorMessageId(), kBridgeGone, static_cast<LPARAM>(mainDialog));
}
