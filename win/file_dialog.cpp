/*
 * Stands in for the file dialog. DoModal takes a queued answer first, then the display's desktop
 * dialog, and otherwise acts as cancelled. It turns a relative answer into a path, adds the
 * default extension, and records every dialog shown. The queue and the record share one
 * mutex-guarded store, which tests fill and read through the free functions.
 */
#include "win/file_dialog.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "win/display_hooks.h"
#include "win/msgbox.h"
#include "win/paths.h"

namespace {

struct Answers {
  std::mutex mutex;
  std::deque<std::optional<std::string>> queued;
  std::vector<FileDialogRecord> shown;
};

Answers& TheAnswers() {
  // The store is created on first use and never deleted.
  static auto* answers = new Answers();
  return *answers;
}

bool HasExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // Only a dot after the last '/' counts: "notes.txt" has an extension, "/a.b/file" does not.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd*)
    : open_(openFileDialog != FALSE),
      defaultExtension_(defaultExtension != nullptr ? defaultExtension : ""),
      fileName_(fileName != nullptr ? fileName : ""),
      filter_(filter != nullptr ? filter : "") {
  m_ofn.Flags = flags;
}

int CFileDialog::DoModal() {
  FileDialogRecord record;
  record.open = open_;
  record.defaultExtension = defaultExtension_;
  record.filter = filter_;
  record.initialFolder = m_ofn.lpstrInitialDir != nullptr ? m_ofn.lpstrInitialDir : "";
  record.flags = m_ofn.Flags;
  std::optional<std::string> answer;
  // A queued empty answer is consumed as a cancel, without asking the display.
  if (std::optional<std::optional<std::string>> queued = TakeQueuedFileDialogAnswer()) {
    answer = std::move(*queued);
  } else if (const win::display::Hooks* hooks = win::display::CurrentHooks(); hooks != nullptr && hooks->fileDialog) {
    win::display::FileDialogAsk ask{open_, defaultExtension_, filter_, record.initialFolder, fileName_, record.flags};
    answer = hooks->fileDialog(ask);
  }
  if (answer && !answer->empty()) {
    std::string path = *answer;
    // A relative answer is joined onto the initial folder, or onto the current folder when none
    // was given.
    if (path.front() != '/') path = JoinPath(record.initialFolder.empty() ? CurrentFolder() : record.initialFolder, path);
    if (!defaultExtension_.empty() && !HasExtension(path)) {
      // A default extension is appended with its dot: "report" with "txt" or ".txt" becomes
      // "report.txt".
      path += defaultExtension_.front() == '.' ? defaultExtension_ : "." + defaultExtension_;
    }
    record.chosen = path;
  }
  std::fprintf(stderr, "file dialog: %s %s\n", open_ ? "open" : "save",
               record.chosen.empty() ? "(cancelled)" : record.chosen.c_str());
  path_ = record.chosen;
  {
    Answers& a = TheAnswers();
    std::lock_guard lock(a.mutex);
    // Cancelled dialogs are recorded too, with an empty chosen path.
    a.shown.push_back(record);
  }
  return path_.empty() ? IDCANCEL : IDOK;
}

void QueueFileDialogAnswer(std::optional<std::string> answer) {
  {
    Answers& a = TheAnswers();
    std::lock_guard lock(a.mutex);
    a.queued.push_back(std::move(answer));
  }
  // A dialog waiting on the desktop looks at the queue when its loop wakes.
  const win::display::Hooks* hooks = win::display::CurrentHooks();
  if (hooks != nullptr && hooks->wakeUiThread) hooks->wakeUiThread();
}

// The outer nullopt means the queue is empty; an inner nullopt is a queued cancel.
std::optional<std::optional<std::string>> TakeQueuedFileDialogAnswer() {
  Answers& a = TheAnswers();
  std::lock_guard lock(a.mutex);
  if (a.queued.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(a.queued.front());
  a.queued.pop_front();
  return answer;
}

// Only pending answers are dropped; the record of shown dialogs is kept.
void ClearFileDialogAnswers() {
  Answers& a = TheAnswers();
  std::lock_guard lock(a.mutex);
  a.queued.clear();
}

std::vector<FileDialogRecord> ShownFileDialogs() {
  Answers& a = TheAnswers();
  std::lock_guard lock(a.mutex);
  return a.shown;
}

void ClearShownFileDialogs() {
  Answers& a = TheAnswers();
  std::lock_guard lock(a.mutex);
  a.shown.clear();
}
