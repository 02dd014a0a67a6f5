/*
 * Turns one automation request line into its answer lines. AnswerAutomationRequest splits off the
 * command word and dispatches on it. Reads such as dump, text, focus, boxes and painted are
 * answered on the calling thread from EnumerateWindows snapshots. Acts capture the target's HWND
 * in a lambda that Act runs on the UI thread through the given RunOnUiThread. Targets are found by
 * template and control id through FindTarget, and an act re-checks its window, which may have gone
 * since the lookup. A successful answer ends with "ok"; a failure is a single "error <reason>"
 * line.
 */
#include "win/automation_commands.h"

#include <charconv>
#include <cstdio>
#include <algorithm>
#include <optional>

#include "win/app.h"
#include "win/automation_protocol.h"
#include "win/bitmap_resource.h"
#include "win/button_ctrl.h"
#include "win/control_base.h"
#include "win/display_hooks.h"
#include "win/edit_ctrl.h"
#include "win/file_dialog.h"
#include "win/focus.h"
#include "win/key_input.h"
#include "win/keys.h"
#include "win/menu.h"
#include "win/msgbox.h"
#include "win/paint.h"
#include "win/richedit.h"
#include "win/static_ctrl.h"
#include "win/window.h"
#include "win/window_pos.h"
#include "win/window_class.h"

namespace win::detail {
namespace {

using Lines = std::vector<std::string>;

// Bounds each query sent to a control from the calling thread, so a busy UI thread makes the query
// fail instead of holding the request.
constexpr UINT kSendTimeoutMs = 1000;
// Upper bound of a timer request's count; every period becomes one WM_TIMER, all sent within a
// single act.
constexpr long long kMaxTimerBurst = 100'000;

// Splits on spaces, with runs of spaces collapsed: "a  b " gives "a" and "b". Tabs stay inside
// words.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const std::size_t end = text.find(' ');
    words.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  }
  return words;
}

// The whole text must be a decimal in [low, high], so "12x", "", "+5" and out-of-range values
// fail; from_chars takes a leading minus but no plus.
std::optional<long long> Number(std::string_view text, long long low, long long high) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

Lines Error(const std::string& reason) { return Lines{"error " + reason}; }

// The bitmap resource a button or picture shows, when it shows one.
std::optional<UINT> ShownBitmap(const WindowInfo& control) {
  UINT message = 0;
  if (control.kind == "button" || control.kind == "ownerdraw" || control.kind == "checkbox" ||
      control.kind == "radio") {
    message = BM_GETIMAGE;
  } else if (control.kind == "picture" || control.kind == "static") {
    message = STM_GETIMAGE;
  } else {
    return std::nullopt;
  }
  UINT_PTR answered = 0;
  // Zero means the send failed or timed out, and the control is then listed without an image.
  if (SendMessageTimeoutA(control.hwnd, message, IMAGE_BITMAP, 0, SMTO_NORMAL, kSendTimeoutMs, &answered) == 0) {
    return std::nullopt;
  }
  return BitmapResourceId(static_cast<HBITMAP>(answered));
}

bool HasItems(std::string_view kind) {
  return kind == "listbox" || kind == "combo" || kind == "listview" || kind == "tab";
}

// The dialogs are the windows made from a template; their controls are their children.
std::optional<WindowInfo> FindDialog(const std::vector<WindowInfo>& windows, UINT templateId) {
  // The first window made from that template wins when several are open.
  for (const WindowInfo& w : windows) {
    if (w.templateId == templateId) return w;
  }
  return std::nullopt;
}

struct Target {
  WindowInfo dialog;
  WindowInfo control;
};

// A control by template and id, or the error to answer.
std::optional<Target> FindTarget(std::string_view templateText, std::string_view idText, std::string& error) {
  // Template ids start at 1 because templateId 0 marks a window not made from a template; control
  // ids may be 0.
  std::optional<long long> templateId = Number(templateText, 1, 0xFFFF);
  std::optional<long long> id = Number(idText, 0, 0xFFFF);
  if (!templateId || !id) {
    error = "bad template or control id";
    return std::nullopt;
  }
  const std::vector<WindowInfo> windows = EnumerateWindows();
  std::optional<WindowInfo> dialog = FindDialog(windows, static_cast<UINT>(*templateId));
  if (!dialog) {
    error = "no window " + std::string(templateText);
    return std::nullopt;
  }
  for (const WindowInfo& w : windows) {
    // A control is a direct child with no template of its own, so children made from a template
    // are never matched.
    if (w.parent == dialog->hwnd && w.templateId == 0 && w.controlId == static_cast<int>(*id)) {
      return Target{*dialog, w};
    }
  }
  error = "no control " + std::string(idText) + " in window " + std::string(templateText);
  return std::nullopt;
}

// Lists each template window, then its direct controls with their image and items where they have
// them, then top-level windows without a template that have a class name, and ends with "ok".
Lines Dump() {
  Lines lines;
  const std::vector<WindowInfo> windows = EnumerateWindows();
  for (const WindowInfo& w : windows) {
    if (w.templateId == 0) continue;
    lines.push_back("window " + std::to_string(w.templateId) + " visible=" + (w.visible ? "1" : "0") +
                    " text=" + AutomationField(w.text));
    for (const WindowInfo& c : windows) {
      if (c.parent != w.hwnd || c.templateId != 0) continue;
      lines.push_back("control " + std::to_string(w.templateId) + " " + std::to_string(c.controlId) +
                      " kind=" + c.kind + " visible=" + (c.visible ? "1" : "0") + " enabled=" +
                      (c.enabled ? "1" : "0") + " text=" + AutomationField(c.text));
      if (const std::optional<UINT> image = ShownBitmap(c)) lines.push_back("image " + std::to_string(*image));
      if (!HasItems(c.kind)) continue;
      std::vector<std::string> items;
      UINT_PTR answered = 0;
      // The control fills items through the pointer; an answer of zero means it did not take the
      // message, and no items are listed.
      if (SendMessageTimeoutA(c.hwnd, ControlItemsMessage(), 0, reinterpret_cast<LPARAM>(&items), SMTO_NORMAL,
                              kSendTimeoutMs, &answered) != 0 &&
          answered != 0) {
        for (std::size_t i = 0; i < items.size(); ++i) {
          lines.push_back("item " + std::to_string(i) + " " + AutomationField(items[i]));
        }
      }
    }
  }
  for (const WindowInfo& w : windows) {
    if (w.templateId != 0 || w.parent != 0) continue;
    const std::string className = WindowClassName(w.hwnd);
    if (className.empty()) continue;
    lines.push_back("classwindow " + AutomationField(className) + " visible=" + (w.visible ? "1" : "0") +
                    " text=" + AutomationField(w.text));
  }
  lines.emplace_back("ok");
  return lines;
}

Lines Text(const std::vector<std::string_view>& args) {
  if (args.size() != 2) return Error("usage: text <template> <id>");
  std::string error;
  std::optional<Target> target = FindTarget(args[0], args[1], error);
  if (!target) return Error(error);
  // The text comes from the window snapshot FindTarget took; the UI thread is not asked.
  return Lines{AutomationField(target->control.text), "ok"};
}

// Runs `act` on the UI thread; its answer is "ok" or the error it sets, after
// the lines it gathered into `gathered`. An act that opened a modal wait (a
// box, a file dialog) has delivered its input: "ok" then, while the wait goes
// on, and what it would have gathered is not waited for.
Lines Act(const RunOnUiThread& runOnUi, std::function<std::string()> act,
          const std::shared_ptr<Lines>& gathered = nullptr) {
  // Shared with the lambda, because on kWaitsForPilot this function returns while the act still
  // runs inside its modal wait.
  auto error = std::make_shared<std::string>();
  switch (runOnUi([error, act = std::move(act)] { *error = act(); })) {
    case UiRun::kNotRunning: return Error("the UI thread is not running");
    case UiRun::kWaitsForPilot: return Lines{"ok"};
    case UiRun::kDone: break;
  }
  // An error answer drops whatever the act gathered.
  if (!error->empty()) return Error(*error);
  Lines lines = gathered ? std::move(*gathered) : Lines{};
  lines.emplace_back("ok");
  return lines;
}

// The keys a click may hold for itself: CTRL, SHIFT or both.
std::optional<std::vector<int>> ClickKeys(std::string_view name) {
  if (name == "ctrl") return std::vector<int>{VK_LCONTROL};
  if (name == "shift") return std::vector<int>{VK_LSHIFT};
  if (name == "ctrl+shift") return std::vector<int>{VK_LCONTROL, VK_LSHIFT};
  return std::nullopt;
}

Lines Click(const std::vector<std::string_view>& args, const RunOnUiThread& runOnUi) {
  // The modifier name is checked before the target is looked up, so a bad modifier answers usage
  // even for a missing control.
  if (args.size() != 2 && args.size() != 3) return Error("usage: click <template> <id> [ctrl|shift|ctrl+shift]");
  std::vector<int> keys;
  if (args.size() == 3) {
    std::optional<std::vector<int>> named = ClickKeys(args[2]);
    if (!named) return Error("usage: click <template> <id> [ctrl|shift|ctrl+shift]");
    keys = *named;
  }
  std::string error;
  std::optional<Target> target = FindTarget(args[0], args[1], error);
  if (!target) return Error(error);
  const HWND control = target->control.hwnd;
  return Act(runOnUi, [control, keys]() -> std::string {
    if (!IsWindow(control)) return "the control has gone";
    if (!IsWindowEnabled(control)) return "disabled";
    // Held for this click only: the keys a test or the user holds stay as they are.
    std::vector<int> pressed;
    for (int vk : keys) {
      // Only keys that are not already down are pressed and released again; a key that SetKeyState
      // will not set is left out.
      if ((GetKeyState(vk) & 0x8000) == 0 && SetKeyState(vk, true) != FALSE) pressed.push_back(vk);
    }
    // The control answers nonzero when it took the click; zero becomes "not clickable".
    const bool clicked = SendMessageA(control, ControlClickMessage(), 0, 0) != 0;
    for (int vk : pressed) SetKeyState(vk, false);
    return clicked ? "" : "not clickable";
  });
}

Lines SetText(std::string_view rest, const RunOnUiThread& runOnUi) {
  // settext <template> <id> <text>: the text is everything after the id's blank.
  const std::size_t first = rest.find(' ');
  // Parsed from rest by hand rather than with Words, so spacing in the text survives: "12 5 a  b"
  // gives template 12, id 5 and text "a  b", and "12 5" sets an empty text.
  const std::size_t second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
  if (first == std::string_view::npos) return Error("usage: settext <template> <id> <text>");
  const std::string_view idText =
      second == std::string_view::npos ? rest.substr(first + 1) : rest.substr(first + 1, second - first - 1);
  const std::string_view field = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
  // AutomationText undoes the protocol's escapes; a malformed escape fails the request before any
  // lookup.
  std::optional<std::string> text = AutomationText(field);
  if (!text) return Error("bad escape in the text");
  std::string error;
  std::optional<Target> target = FindTarget(rest.substr(0, first), idText, error);
  if (!target) return Error(error);
  const HWND control = target->control.hwnd;
  // Three paths by kind: combos and address controls get the type message, edits get select-all
  // and replace, and any other kind only gets SetWindowTextA, with no enabled or read-only check.
  const bool typed = target->control.kind == "edit";
  const bool fields = target->control.kind == "combo" || target->control.kind == "ipaddress";
  return Act(runOnUi, [control, typed, fields, text]() -> std::string {
    if (!IsWindow(control)) return "the control has gone";
    if (fields) {
      // A combo's edit part or an address: typed as a user would, with its notices.
      if (!IsWindowEnabled(control)) return "disabled";
      SetFocus(control);
      const LRESULT done = SendMessageA(control, ControlTypeMessage(), 0, reinterpret_cast<LPARAM>(text->c_str()));
      // kTypingRefused maps to read-only and kTextRefused to its own error; any other answer
      // counts as typed.
      if (done == kTypingRefused) return "read-only";
      return done == kTextRefused ? "the control refuses that text" : "";
    }
    if (!typed) {
      SetWindowTextA(control, text->c_str());
      return "";
    }
    // Typed as a user would: all replaced, within the limit, with EN_CHANGE.
    if (!IsWindowEnabled(control)) return "disabled";
    if ((SendMessageA(control, ControlStyleMessage(), 0, 0) & ES_READONLY) != 0) return "read-only";
    // A user clicks into the field before typing.
    SetFocus(control);
    SendMessageA(control, EM_SETSEL, 0, -1);
    // Selecting 0 to -1 first covers the whole text, so the replacement takes the place of the old
    // text; TRUE lets it be undone.
    SendMessageA(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text->c_str()));
    return "";
  });
}

// select and dblclick: an item picked (and double-clicked) as the user would.
Lines Pick(const std::vector<std::string_view>& args, const RunOnUiThread& runOnUi, bool twice) {
  if (args.size() != 3) return Error(twice ? "usage: dblclick <template> <id> <index>" : "usage: select <template> <id> <index>");
  // The index is bounded only to a 32-bit int; the control decides whether the item exists, and a
  // zero answer becomes "cannot select that".
  std::optional<long long> index = Number(args[2], 0, 0x7FFFFFFF);
  if (!index) return Error("bad index");
  std::string error;
  std::optional<Target> target = FindTarget(args[0], args[1], error);
  if (!target) return Error(error);
  const HWND control = target->control.hwnd;
  const auto wanted = static_cast<WPARAM>(*index);
  const UINT message = twice ? ControlDoubleClickMessage() : ControlSelectMessage();
  return Act(runOnUi, [control, wanted, message]() -> std::string {
    if (!IsWindow(control)) return "the control has gone";
    if (!IsWindowEnabled(control)) return "disabled";
    return SendMessageA(control, message, wanted, 0) != 0 ? "" : "cannot select that";
  });
}

Lines Check(const std::vector<std::string_view>& args, const RunOnUiThread& runOnUi) {
  // Only the literal words "0" and "1" are accepted.
  if (args.size() != 3 || (args[2] != "0" && args[2] != "1")) return Error("usage: check <template> <id> <0|1>");
  std::string error;
  std::optional<Target> target = FindTarget(args[0], args[1], error);
  if (!target) return Error(error);
  if (target->control.kind != "checkbox" && target->control.kind != "radio") return Error("not a check box");
  const HWND control = target->control.hwnd;
  const bool wanted = args[2] == "1";
  return Act(runOnUi, [control, wanted]() -> std::string {
    if (!IsWindow(control)) return "the control has gone";
    if (!IsWindowEnabled(control)) return "disabled";
    // Only BST_CHECKED counts as checked, so any other state asked for 1 gets one click.
    const bool checked = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // A user changes the state only by clicking.
    if (checked != wanted) SendMessageA(control, ControlClickMessage(), 0, 0);
    return "";
  });
}

Lines Command(const std::vector<std::string_view>& args, const RunOnUiThread& runOnUi) {
  if (args.size() != 2) return Error("usage: command <template> <command-id>");
  std::optional<long long> templateId = Number(args[0], 1, 0xFFFF);
  std::optional<long long> command = Number(args[1], 0, 0xFFFF);
  if (!templateId || !command) return Error("bad template or command id");
  std::optional<WindowInfo> dialog = FindDialog(EnumerateWindows(), static_cast<UINT>(*templateId));
  if (!dialog) return Error("no window " + std::string(args[0]));
  // FindDialog takes the first window with that template; the command goes with lParam 0 and the
  // high word of wParam 0.
  const HWND hwnd = dialog->hwnd;
  const auto wParam = static_cast<WPARAM>(*command);
  return Act(runOnUi, [hwnd, wParam]() -> std::string {
    if (!IsWindow(hwnd)) return "the window has gone";
    SendMessageA(hwnd, WM_COMMAND, wParam, 0);
    return "";
  });
}

// A trackbar's thumb dragged by the user to `position`: the notices of a drag
// (TB_THUMBTRACK, TB_THUMBPOSITION at the release, TB_ENDTRACK) to its parent
// as WM_HSCROLL, or WM_VSCROLL for a vertical one.
Lines SetPos(const std::vector<std::string_view>& args, const RunOnUiThread& runOnUi) {
  constexpr UINT kGetPos = WM_USER;
  constexpr UINT kGetRangeMin = WM_USER + 1;
  constexpr UINT kGetRangeMax = WM_USER + 2;
  constexpr UINT kSetPos = WM_USER + 5;
  constexpr UINT kHScroll = 0x0114;
  constexpr UINT kVScroll = 0x0115;
  constexpr WORD kThumbPosition = 4;
  constexpr WORD kThumbTrack = 5;
  constexpr WORD kEndTrack = 8;
  constexpr DWORD kVertical = 0x0002;
  if (args.size() != 3) return Error("usage: setpos <template> <id> <position>");
  // Parsed before the lookup, but a bad position is reported only after the target proves to be a
  // trackbar, so a wrong control or kind is reported first.
  std::optional<long long> position = Number(args[2], -0x7FFFFFFF, 0x7FFFFFFF);
  std::string error;
  std::optional<Target> target = FindTarget(args[0], args[1], error);
  if (!target) return Error(error);
  if (target->control.kind != "trackbar") return Error("not a slider");
  if (!position) return Error("bad position");
  const HWND control = target->control.hwnd;
  const auto wanted = static_cast<LONG>(*position);
  return Act(runOnUi, [control, wanted]() -> std::string {
    if (!IsWindow(control)) return "the control has gone";
    if (!IsWindowEnabled(control)) return "disabled";
    const auto low = static_cast<LONG>(SendMessageA(control, kGetRangeMin, 0, 0));
    const auto high = static_cast<LONG>(SendMessageA(control, kGetRangeMax, 0, 0));
    // Checked against the control's own range on the UI thread, so an out-of-range value moves
    // nothing.
    if (wanted < low || wanted > high) return "bad position";
    const bool vertical = (SendMessageA(control, ControlStyleMessage(), 0, 0) & kVertical) != 0;
    const HWND parent = GetParent(control);
    const UINT scroll = vertical ? kVScroll : kHScroll;
    // The code goes in the low word, the position cut to 16 bits in the high word, and the control
    // in lParam; a position of 70000 would arrive as 4464.
    const auto tell = [&](WORD code, LONG at) {
      if (parent != 0) {
        SendMessageA(parent, scroll, MAKELONG(code, static_cast<WORD>(at)), static_cast<LPARAM>(control));
      }
    };
    // The thumb is taken where it is and moved there as the mouse goes.
    SendMessageA(control, kSetPos, TRUE, wanted);
    tell(kThumbTrack, wanted);
    // The release reports the position the control holds, read back with kGetPos rather than
    // assumed to be wanted.
    tell(kThumbPosition, static_cast<LONG>(SendMessageA(control, kGetPos, 0, 0)));
    tell(kEndTrack, 0);
    return "";
  });
}

// Delivers a dialog's timer as if that many periods had passed, so that a test
// runs long countdowns without waiting for them.
Lines Timer(const std::vector<std::string_view>& args, const RunOnUiThread& runOnUi) {
  if (args.size() != 3) return Error("usage: timer <template> <timer-id> <count>");
  std::optional<long long> templateId = Number(args[0], 1, 0xFFFF);
  std::optional<long long> timerId = Number(args[1], 1, 0xFFFF);
  // The window is rechecked before each tick, so a dialog that one tick closes ends the burst with
  // an error.
  std::optional<long long> count = Number(args[2], 1, kMaxTimerBurst);
  if (!templateId || !timerId || !count) return Error("bad template, timer id or count");
  std::optional<WindowInfo> dialog = FindDialog(EnumerateWindows(), static_cast<UINT>(*templateId));
  if (!dialog) return Error("no window " + std::string(args[0]));
  const HWND hwnd = dialog->hwnd;
  const auto id = static_cast<WPARAM>(*timerId);
  const auto times = *count;
  return Act(runOnUi, [hwnd, id, times]() -> std::string {
    for (long long i = 0; i < times; ++i) {
      if (!IsWindow(hwnd)) return "the window has gone";
      SendMessageA(hwnd, WM_TIMER, id, 0);
    }
    return "";
  });
}

Lines Key(const std::vector<std::string_view>& args, const RunOnUiThread& runOnUi) {
  if (args.size() != 2 || (args[1] != "down" && args[1] != "up")) return Error("usage: key <virtual-key> <down|up>");
  std::optional<int> vk = VirtualKeyFromName(args[0]);
  if (!vk) return Error("unknown key " + std::string(args[0]));
  const bool down = args[1] == "down";
  // Set on the calling thread before the act is handed over, so the new state holds even when the
  // UI thread is not running and the request answers an error.
  SetKeyState(*vk, down);
  // The key message goes to the window with the focus, else to the main
  // window, through what the application's loop does with it (its windows'
  // PreTranslateMessage first), before the answer: a request that follows
  // (a text typed, another key) always comes after it, as a user's would.
  return Act(runOnUi, [key = *vk, down] {
    win::DeliverKeyMessage(key, down);
    return std::string();
  });
}

// The dialog and id of the control with the focus.
Lines Focus() {
  // Searched in a fresh EnumerateWindows; a focused window that automation cannot name answers
  // "focus none", as no focus does.
  const HWND focus = GetFocus();
  if (focus == 0) return Lines{"focus none", "ok"};
  for (const WindowInfo& w : EnumerateWindows()) {
    if (w.hwnd != focus) continue;
    if (w.templateId != 0) return Lines{"focus " + std::to_string(w.templateId), "ok"};
    // A focused control is named by its parent's template and its own id.
    for (const WindowInfo& d : EnumerateWindows()) {
      if (d.hwnd == w.parent && d.templateId != 0) {
        return Lines{"focus " + std::to_string(d.templateId) + " " + std::to_string(w.controlId), "ok"};
      }
    }
  }
  return Lines{"focus none", "ok"};
}

// A rich edit's text as its runs, each with its colour and effects.
Lines Runs(const std::vector<std::string_view>& args, const RunOnUiThread& runOnUi) {
  if (args.size() != 2) return Error("usage: runs <template> <id>");
  std::string error;
  std::optional<Target> target = FindTarget(args[0], args[1], error);
  if (!target) return Error(error);
  const HWND control = target->control.hwnd;
  auto lines = std::make_shared<Lines>();
  return Act(
      runOnUi,
      [control, lines]() -> std::string {
        // Any window whose object is not a CRichEditCtrl answers "not a rich edit".
        const auto* edit = dynamic_cast<const CRichEditCtrl*>(CWnd::FromHandle(control));
        if (edit == nullptr) return "not a rich edit";
        for (const TextRun& run : edit->Runs()) {
          char head[32];
          // The colour is printed as six hex digits from its low 24 bits, then the effects in
          // decimal: colour 0x0000FF with effects 1 gives "run 0000FF 1 ".
          std::snprintf(head, sizeof head, "run %06X %u ", static_cast<unsigned>(run.colour & 0xFFFFFF),
                        static_cast<unsigned>(run.effects));
          lines->push_back(head + AutomationField(run.text));
        }
        return "";
      },
      lines);
}

// The answer the next file dialog takes: a path, or none to cancel it.
Lines FileDialog(std::string_view rest) {
  // An empty path queues a cancel; the answer waits for the next file dialog, so this request
  // never touches the UI thread.
  std::optional<std::string> path = AutomationText(rest);
  if (!path) return Error("bad escape in the text");
  QueueFileDialogAnswer(path->empty() ? std::nullopt : std::optional<std::string>(*path));
  return Lines{"ok"};
}

Lines FileDialogs() {
  Lines lines;
  for (const FileDialogRecord& d : ShownFileDialogs()) {
    // After the open or save word, the four fields are separated by tabs.
    lines.push_back("filedialog " + std::string(d.open ? "open" : "save") + " " + AutomationField(d.defaultExtension) +
                    "\t" + AutomationField(d.filter) + "\t" + AutomationField(d.initialFolder) + "\t" +
                    AutomationField(d.chosen));
  }
  lines.emplace_back("ok");
  return lines;
}

// Depth-first: each item, then its popup's items one level deeper. The id is -1 for a popup and 0
// for a separator, whose text is left empty.
void MenuLines(const std::vector<MenuItemSnapshot>& items, int depth, Lines& lines) {
  for (const MenuItemSnapshot& item : items) {
    const bool popup = (item.flags & MF_POPUP) != 0;
    const bool separator = (item.flags & MF_SEPARATOR) != 0;
    const long long id = popup ? -1 : separator ? 0 : static_cast<long long>(item.id);
    const bool enabled = (item.flags & (MF_GRAYED | MF_DISABLED)) == 0;
    lines.push_back("menuitem " + std::to_string(depth) + " " + std::to_string(id) + " enabled=" + (enabled ? "1" : "0") +
                    " checked=" + ((item.flags & MF_CHECKED) != 0 ? "1" : "0") +
                    " text=" + AutomationField(separator ? std::string() : item.text));
    if (popup) MenuLines(item.popup, depth + 1, lines);
  }
}

// The context menu a right-click on the dialog opens: WM_CONTEXTMENU to it,
// and the popup its handler tracks is held here, listed, and closed or chosen.
Lines Menu(const std::vector<std::string_view>& args, const RunOnUiThread& runOnUi) {
  if (args.size() != 1 && args.size() != 2) return Error("usage: menu <template> [<command-id>]");
  std::optional<long long> templateId = Number(args[0], 1, 0xFFFF);
  // With a template alone the menu is listed; command is then 0 and unused, while a chosen id must
  // be at least 1.
  std::optional<long long> command = args.size() == 2 ? Number(args[1], 1, 0xFFFF) : std::optional<long long>(0);
  if (!templateId || !command) return Error("bad template or command id");
  std::optional<WindowInfo> dialog = FindDialog(EnumerateWindows(), static_cast<UINT>(*templateId));
  if (!dialog) return Error("no window " + std::string(args[0]));
  const HWND hwnd = dialog->hwnd;
  const bool choosing = args.size() == 2;
  const auto wanted = static_cast<UINT>(*command);
  auto lines = std::make_shared<Lines>();
  const auto act = [hwnd, choosing, wanted, lines]() -> std::string {
    if (!IsWindow(hwnd)) return "the window has gone";
    std::optional<MenuChoice> verdict;
    // The capture sees the popup the handler tracks. Listing returns nullopt so that nothing is
    // chosen; choosing returns the id only when FindMenuChoice finds it choosable.
    SetMenuCapture([&](const MenuSnapshot& menu) -> std::optional<UINT> {
      if (!choosing) {
        MenuLines(menu.items, 0, *lines);
        return std::nullopt;
      }
      verdict = FindMenuChoice(menu.items, wanted);
      return *verdict == MenuChoice::kChoosable ? std::optional<UINT>(wanted) : std::nullopt;
    });
    // Right-clicked a little inside the window, in screen coordinates.
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    // Five pixels in from the window's top-left corner, each coordinate cut to 16 bits for
    // MAKELONG.
    const auto x = static_cast<WORD>(rect.left + 5);
    const auto y = static_cast<WORD>(rect.top + 5);
    SendMessageA(hwnd, WM_CONTEXTMENU, static_cast<WPARAM>(hwnd), static_cast<LPARAM>(MAKELONG(x, y)));
    const bool taken = MenuCaptureTaken();
    // Cleared before any return, so a later popup is not captured.
    SetMenuCapture(nullptr);
    if (!taken) return "no menu";
    if (choosing && verdict == MenuChoice::kAbsent) return "no menu item " + std::to_string(wanted);
    if (choosing && verdict == MenuChoice::kDisabled) return "disabled";
    return "";
  };
  return Act(runOnUi, act, lines);
}

// "<template>" for a dialog, "<template> <id>" for one of its controls;
// empty for a window automation cannot name.
std::string AutomationName(const std::vector<WindowInfo>& windows, HWND hwnd) {
  auto find = [&](HWND wanted) -> const WindowInfo* {
    for (const WindowInfo& w : windows) {
      if (w.hwnd == wanted) return &w;
    }
    return nullptr;
  };
  const WindowInfo* w = find(hwnd);
  if (w == nullptr) return {};
  if (w->templateId != 0) return std::to_string(w->templateId);
  const WindowInfo* dialog = find(w->parent);
  if (dialog == nullptr || dialog->templateId == 0) return {};
  return std::to_string(dialog->templateId) + " " + std::to_string(w->controlId);
}

// Every window that painted since the last request, with its painted pixels.
Lines Painted() {
  Lines lines;
  const std::vector<WindowInfo> windows = EnumerateWindows();
  // Taking the reports clears them, so each paint is reported to one request only; windows without
  // a name are dropped but still taken.
  for (const win::PaintedReport& report : win::TakePaintedSinceLastReport()) {
    const std::string name = AutomationName(windows, report.hwnd);
    if (!name.empty()) lines.push_back("painted " + name + " " + std::to_string(report.pixels));
  }
  lines.emplace_back("ok");
  return lines;
}

// Every window whose widgets the display repainted since the last request,
// with how many times; nothing without a display on screen.
Lines Repaints() {
  Lines lines;
  const win::display::Hooks* hooks = win::display::CurrentHooks();
  // Without display hooks or a repaint source, the answer is only "ok".
  if (hooks != nullptr && hooks->takeRepaints) {
    const std::vector<WindowInfo> windows = EnumerateWindows();
    for (const auto& [hwnd, count] : hooks->takeRepaints()) {
      const std::string name = AutomationName(windows, hwnd);
      if (!name.empty()) lines.push_back("repaints " + name + " " + std::to_string(count));
    }
  }
  lines.emplace_back("ok");
  return lines;
}

// snapshot <template> [<id>] <file.png>: the control's surface once its pending paint has run, or
// the whole window as it shows.
Lines Snapshot(std::string_view rest, const RunOnUiThread& runOnUi) {
  const std::vector<std::string_view> words = Words(rest);
  if (words.size() < 2) return Error("usage: snapshot <template> [<id>] <file.png>");
  // The optional id is recognised by shape: with three or more words, a numeric second word is an
  // id. So "7 5 out.png" snapshots control 5, "7 out.png" snapshots window 7, and with two words
  // the second is always the path.
  const bool control = words.size() >= 3 && Number(words[1], 0, 0xFFFF).has_value();
  const std::string_view after = control ? words[1] : words[0];
  // The words are views into rest, so the pointer difference gives the offset just past the
  // template or id.
  const std::size_t at = static_cast<std::size_t>(after.data() + after.size() - rest.data()) + 1;
  // The path is taken raw from rest after that word, so it may hold spaces; min keeps the offset
  // inside rest.
  std::optional<std::string> path = AutomationText(rest.substr(std::min(at, rest.size())));
  if (!path) return Error("bad escape in the text");
  if (path->empty()) return Error("usage: snapshot <template> [<id>] <file.png>");
  HWND hwnd = 0;
  if (control) {
    std::string error;
    std::optional<Target> target = FindTarget(words[0], words[1], error);
    if (!target) return Error(error);
    hwnd = target->control.hwnd;
  } else {
    std::optional<long long> templateId = Number(words[0], 1, 0xFFFF);
    if (!templateId) return Error("bad template or control id");
    std::optional<WindowInfo> dialog = FindDialog(EnumerateWindows(), static_cast<UINT>(*templateId));
    if (!dialog) return Error("no window " + std::string(words[0]));
    hwnd = dialog->hwnd;
  }
  // Captured by value because the lambda may outlive this request once a modal wait answers it
  // early.
  return Act(runOnUi, [hwnd, control, path = *path]() -> std::string {
    if (!IsWindow(hwnd)) return control ? "the control has gone" : "the window has gone";
    bool saved = false;
    if (control) {
      saved = win::SaveWindowSurfacePng(hwnd, path);
    } else if (const win::display::Hooks* hooks = win::display::CurrentHooks(); hooks && hooks->snapshotWindow) {
      // The window as the display shows it: its widgets and painted surfaces together.
      saved = hooks->snapshotWindow(hwnd, path);
    } else {
      saved = win::SaveWindowPicturePng(hwnd, path);
    }
    return saved ? "" : "cannot write the snapshot " + path;
  });
}

std::string BoxLine(const MessageBoxRecord& box) {
  // Title and text are separated by a tab.
  return "box " + AutomationField(box.title) + "\t" + AutomationField(box.text);
}

Lines Boxes() {
  Lines lines;
  for (const MessageBoxRecord& box : ShownMessageBoxes()) lines.push_back(BoxLine(box));
  lines.emplace_back("ok");
  return lines;
}

std::optional<int> BoxButton(std::string_view name) {
  // Lower-case names only; any other spelling is a usage error.
  static constexpr std::pair<std::string_view, int> kButtons[] = {
      {"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
      {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
  for (const auto& [known, answer] : kButtons) {
    if (known == name) return answer;
  }
  return std::nullopt;
}

// box: the boxes that wait for the pilot now; box <button>: the innermost
// one answered with that button, as his click on it.
Lines Box(const std::vector<std::string_view>& args, const RunOnUiThread& runOnUi) {
  constexpr const char* kUsage = "usage: box [ok|cancel|abort|retry|ignore|yes|no]";
  if (args.size() > 1) return Error(kUsage);
  // Without a button, the waiting boxes are read on the UI thread, where their modal waits run.
  if (args.empty()) {
    auto lines = std::make_shared<Lines>();
    return Act(
        runOnUi,
        [lines]() -> std::string {
          for (const MessageBoxRecord& box : WaitingMessageBoxes()) lines->push_back(BoxLine(box));
          return "";
        },
        lines);
  }
  const std::optional<int> button = BoxButton(args[0]);
  if (!button) return Error(kUsage);
  const std::string name(args[0]);
  return Act(runOnUi, [answer = *button, name]() -> std::string {
    // Only the innermost waiting box is answered; each outcome maps to "ok" or its own error.
    switch (AnswerWaitingMessageBox(answer)) {
      case BoxAnswer::kAnswered: return "";
      case BoxAnswer::kNoBoxWaits: return "no box waits";
      case BoxAnswer::kNoSuchButton: return "the box has no button " + name;
    }
    return "";
  });
}

}  // namespace

std::vector<std::string> AnswerAutomationRequest(std::string_view line, const RunOnUiThread& runOnUi) {
  // Only the first space separates the command. rest keeps its exact spacing for settext, snapshot
  // and filedialog, while the other commands use its words. An empty line matches no command and
  // answers "empty request".
  const std::size_t blank = line.find(' ');
  const std::string_view command = line.substr(0, blank);
  const std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  const std::vector<std::string_view> args = Words(rest);
  if (command == "dump") return args.empty() ? Dump() : Error("usage: dump");
  if (command == "text") return Text(args);
  if (command == "click") return Click(args, runOnUi);
  if (command == "settext") return SetText(rest, runOnUi);
  if (command == "select") return Pick(args, runOnUi, false);
  if (command == "dblclick") return Pick(args, runOnUi, true);
  if (command == "menu") return Menu(args, runOnUi);
  if (command == "setpos") return SetPos(args, runOnUi);
  if (command == "check") return Check(args, runOnUi);
  if (command == "command") return Command(args, runOnUi);
  if (command == "key") return Key(args, runOnUi);
  if (command == "timer") return Timer(args, runOnUi);
  if (command == "boxes") return args.empty() ? Boxes() : Error("usage: boxes");
  if (command == "box") return Box(args, runOnUi);
  if (command == "runs") return Runs(args, runOnUi);
  if (command == "painted") return args.empty() ? Painted() : Error("usage: painted");
  if (command == "repaints") return args.empty() ? Repaints() : Error("usage: repaints");
  if (command == "snapshot") return Snapshot(rest, runOnUi);
  if (command == "focus") return args.empty() ? Focus() : Error("usage: focus");
  if (command == "filedialog") return FileDialog(rest);
  if (command == "filedialogs") return args.empty() ? FileDialogs() : Error("usage: filedialogs");
  if (command == "quit") {
    if (!args.empty()) return Error("usage: quit");
    // Quit is asked for directly, without Act.
    return RequestApplicationQuit() ? Lines{"ok"} : Error("no application to quit");
  }
  if (command.empty()) return Error("empty request");
  // At most 64 bytes of an unknown command are echoed, with bytes outside printable ASCII shown as
  // '?', so the answer stays one line.
  std::string shown(command.substr(0, 64));
  for (char& c : shown) {
    if (c < 0x21 || c > 0x7E) c = '?';  // the client's bytes, shown safely
  }
  return Error("unknown command " + shown);
}

}  // namespace win::detail
