/*
 * Records every message box and answers it, and keeps per-thread stacks of boxes that wait so
 * automation can answer them. MessageBoxA echoes and logs the box under the shared log's lock. It
 * then answers with the answer a test set, else with what the display hook returns, else with the
 * default button that DefaultMessageBoxAnswer picks from MessageBoxButtons. A WaitingMessageBox
 * joins its thread's stack when built and leaves it when destroyed, and AnswerWaitingMessageBox
 * pops the innermost one and runs its callback.
 */
#include "win/msgbox.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "win/display_hooks.h"
#include "win/os_thread.h"
#include "win/sound.h"

namespace {
// Shared by all threads; the mutex guards the other fields, and answer, when set, overrides every
// box.
struct BoxLog {
  std::mutex mutex;
  std::vector<MessageBoxRecord> shown;
  std::optional<int> answer;
  bool echo = true;
};

// Never destroyed: threads that outlive main may still show a box.
BoxLog& Log() {
  static BoxLog* log = new BoxLog();
  return *log;
}

}  // namespace

std::span<const int> MessageBoxButtons(UINT type) {
  static constexpr int kOk[] = {IDOK};
  static constexpr int kOkCancel[] = {IDOK, IDCANCEL};
  static constexpr int kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
  static constexpr int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
  static constexpr int kYesNo[] = {IDYES, IDNO};
  static constexpr int kRetryCancel[] = {IDRETRY, IDCANCEL};
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return kOkCancel;
    case MB_ABORTRETRYIGNORE: return kAbortRetryIgnore;
    case MB_YESNOCANCEL: return kYesNoCancel;
    case MB_YESNO: return kYesNo;
    case MB_RETRYCANCEL: return kRetryCancel;
    default: return kOk;
  }
}

int DefaultMessageBoxAnswer(UINT type) {
  const std::span<const int> buttons = MessageBoxButtons(type);
  // The MB_DEFMASK nibble shifted down is a zero-based index: MB_DEFBUTTON3 (0x0200) gives 2, and
  // on MB_YESNO's two buttons the min clamps it to 1, so IDNO answers.
  const std::size_t index = (type & MB_DEFMASK) >> 8;
  return buttons[std::min(index, buttons.size() - 1)];
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  // A null caption becomes "Error" and a null text becomes empty; both are copied into
  // std::string, so the log does not point at the caller's buffers.
  MessageBoxRecord record{caption != nullptr ? caption : "Error", text != nullptr ? text : "", type, owner};
  std::optional<int> answer;
  {
    BoxLog& log = Log();
    std::lock_guard lock(log.mutex);
    if (log.echo) std::fprintf(stderr, "%s: %s\n", record.title.c_str(), record.text.c_str());
    log.shown.push_back(record);
    // The answer is read under the same lock that records the box, so a concurrent
    // SetMessageBoxAnswer either applies to this box or does not.
    answer = log.answer;
  }
  if (answer) return *answer;
  // Asked without the log's lock: a box waiting for the pilot keeps the UI
  // thread's messages served, and their handlers may raise boxes of their own.
  const win::display::Hooks* hooks = win::display::CurrentHooks();
  if (hooks != nullptr && hooks->messageBox) {
    // Tells the hook whether it runs on the UI thread, where it may wait for the pilot; per the
    // header, other threads take the default button.
    const bool onUiThread = GetCurrentThreadId() == hooks->uiThread;
    // A hook that returns nullopt falls through to the default button.
    if (std::optional<int> shown = hooks->messageBox(owner, record.text, record.title, type, onUiThread)) {
      return *shown;
    }
  }
  return DefaultMessageBoxAnswer(type);
}

namespace {
std::atomic<std::size_t> g_beeps{0};

// The boxes waiting on this thread, innermost last.
thread_local std::vector<WaitingMessageBox*> t_waiting;
}  // namespace

WaitingMessageBox::WaitingMessageBox(MessageBoxRecord record, std::function<void(int answer)> answer)
    : record_(std::move(record)), answer_(std::move(answer)) {
  // The stack is thread_local, so the box must be destroyed on the thread that built it, or its
  // erase misses.
  t_waiting.push_back(this);
}

// Uses erase, not pop, because AnswerWaitingMessageBox may already have removed it, and boxes may
// end out of order.
WaitingMessageBox::~WaitingMessageBox() { std::erase(t_waiting, this); }

BoxAnswer AnswerWaitingMessageBox(int answer) {
  if (t_waiting.empty()) return BoxAnswer::kNoBoxWaits;
  const WaitingMessageBox& box = *t_waiting.back();
  const std::span<const int> buttons = MessageBoxButtons(box.Record().type);
  // An answer that is not one of this box's buttons leaves it waiting.
  if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) return BoxAnswer::kNoSuchButton;
  // Answered, it waits no more, though its loop may serve a request or two before it ends.
  t_waiting.pop_back();
  // Pop removed only the pointer; the box is still alive, so the reference is valid for the
  // callback.
  box.Answer(answer);
  return BoxAnswer::kAnswered;
}

std::vector<MessageBoxRecord> WaitingMessageBoxes() {
  std::vector<MessageBoxRecord> boxes;
  // The order of the pushes makes the outermost box first.
  for (const WaitingMessageBox* box : t_waiting) boxes.push_back(box->Record());
  return boxes;
}

BOOL MessageBeep(UINT) {
  // Counted atomically, outside the log's lock, so beeping never contends with a box.
  g_beeps.fetch_add(1);
  PlayDefaultSound();
  return TRUE;
}

std::size_t MessageBeepCount() { return g_beeps.load(); }

std::vector<MessageBoxRecord> ShownMessageBoxes() {
  std::lock_guard lock(Log().mutex);
  return Log().shown;
}

void ClearShownMessageBoxes() {
  std::lock_guard lock(Log().mutex);
  Log().shown.clear();
}

void SetMessageBoxAnswer(std::optional<int> answer) {
  std::lock_guard lock(Log().mutex);
  Log().answer = answer;
}

void SetMessageBoxEcho(bool echo) {
  std::lock_guard lock(Log().mutex);
  Log().echo = echo;
}
