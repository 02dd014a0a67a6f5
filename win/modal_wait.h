// Modal waits on the UI thread (a message box, a file dialog, a pop-up menu
// on the desktop) hand the thread over to the pilot. Work that runs on the
// UI thread for somebody waiting elsewhere (automation's requests) watches
// for that moment: the input it brought has been delivered, and what follows
// waits for a hand, not for the work.
#pragma once

#include <functional>

namespace win {

// Called by a modal loop on its own thread when it starts waiting: every
// watch alive on this thread that has not been told yet is told, innermost
// first, each once.
void NoteModalWaitStarted();

// Alive on one thread around a piece of work; `onModalWait` runs (on that
// thread) when a modal wait starts inside it.
class ModalWaitWatch {
 public:
  explicit ModalWaitWatch(std::function<void()> onModalWait);
  ~ModalWaitWatch();
  ModalWaitWatch(const ModalWaitWatch&) = delete;
  ModalWaitWatch& operator=(const ModalWaitWatch&) = delete;

 private:
  friend void NoteModalWaitStarted();
  std::function<void()> onModalWait_;
  bool told_ = false;
  ModalWaitWatch* outer_ = nullptr;
};

}  // namespace win
