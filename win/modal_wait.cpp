#include "win/modal_wait.h"

#include <utility>

namespace win {

namespace {
// The innermost watch of this thread; each links to the one it runs inside.
thread_local ModalWaitWatch* t_innermost = nullptr;
}  // namespace

ModalWaitWatch::ModalWaitWatch(std::function<void()> onModalWait)
    : onModalWait_(std::move(onModalWait)), outer_(t_innermost) {
  t_innermost = this;
}

ModalWaitWatch::~ModalWaitWatch() { t_innermost = outer_; }

void NoteModalWaitStarted() {
  for (ModalWaitWatch* watch = t_innermost; watch != nullptr; watch = watch->outer_) {
    if (watch->told_) continue;
    watch->told_ = true;
    if (watch->onModalWait_) watch->onModalWait_();
  }
}

}  // namespace win
