/*
 * Keeps one message queue per thread and builds posting, sending and the message loop on it.
 * CurrentQueue makes a thread's queue on first use and registers it by thread id so other threads
 * can find it. A thread_local holder releases the queue when the thread ends, which fails any
 * sends still waiting. A cross-thread send becomes a SentCall pushed onto the owner's queue; the
 * sender waits on its own queue's condition, serving sends aimed at itself meanwhile, until the
 * owner runs the call and Complete sets done under the sender's lock. GetMessageA and PeekMessageA
 * check, in order, sent calls, posted messages, the quit flag, paint messages and due timers.
 */
#include "win/message_queue.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "win/clock.h"
#include "win/display_hooks.h"
#include "win/message_filter.h"
#include "win/os_thread.h"
#include "win/remote_link.h"
#include "win/update_region.h"
#include "win/window.h"
#include "win/window_registry.h"

namespace win::detail {
namespace {

// Maps thread ids to their queues under one mutex. CurrentQueue adds entries and the thread's
// holder removes them at thread end, so lookups find only threads that have made a queue and not
// yet ended.
struct QueueRegistry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

// Never destroyed: threads that outlive main may still post.
QueueRegistry& Queues() {
  static QueueRegistry* registry = new QueueRegistry();
  return *registry;
}

// The outcome is written under the reply queue's lock, the same lock the sender holds while it
// tests done, so the sender cannot test done and then sleep past this wake. answered false marks a
// call released without being served, with result 0.
void Complete(SentCall& call, LRESULT result, bool answered) {
  ThreadQueue& reply = *call.replyTo;
  std::lock_guard lock(reply.mutex);
  call.result = result;
  call.answered = answered;
  call.done = true;
  WakeQueue(reply);
}

// Runs a handed call on the owner's thread and answers it. The paint message is handled by
// painting and answered 0 instead of going to the window procedure.
void Serve(const std::shared_ptr<SentCall>& call) {
  if (call->message == PaintNowMessage()) {
    PaintNow(call->hwnd);
    Complete(*call, 0, true);
    return;
  }
  Complete(*call, CallWindowProcedure(call->hwnd, call->message, call->wParam, call->lParam), true);
}

// The caller holds the queue's lock.
std::shared_ptr<SentCall> TakeSent(ThreadQueue& queue) {
  if (queue.sent.empty()) return nullptr;
  std::shared_ptr<SentCall> call = std::move(queue.sent.front());
  queue.sent.pop_front();
  // Marking started under the owner's lock lets WithdrawUnstarted decide, under that same lock,
  // whether the sender may still take the call back.
  call->started = true;
  return call;
}

// Stops taking sends and releases those waiting; returns with the lock released.
void EndServing(std::unique_lock<std::mutex>& lock, ThreadQueue& queue) {
  // Setting ended first makes HandToOwner refuse new calls. Complete takes each sender's own lock,
  // so the waiting calls are moved out and answered only after this queue's lock is released,
  // never while holding two queue locks at once.
  queue.ended = true;
  std::deque<std::shared_ptr<SentCall>> waiting;
  waiting.swap(queue.sent);
  lock.unlock();
  for (const auto& call : waiting) Complete(*call, 0, false);
}

// Releases the thread's queue when the thread ends, so nobody waits on it.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;

  QueueHolder() = default;
  QueueHolder(const QueueHolder&) = delete;
  QueueHolder& operator=(const QueueHolder&) = delete;
  // Unregisters first so no new post or send finds the queue by id. It then marks the queue gone,
  // drops posted messages, timers and pending updates, and finally fails every waiting send.
  // Others holding the shared_ptr keep the object alive, and gone makes them refuse it.
  ~QueueHolder() {
    if (!queue) return;
    {
      std::lock_guard lock(Queues().mutex);
      Queues().queues.erase(queue->threadId);
    }
    std::unique_lock lock(queue->mutex);
    queue->gone = true;
    queue->posted.clear();
    queue->timers.timers.clear();
    queue->updates.clear();
    EndServing(lock, *queue);
  }
};

// One per thread; its destructor runs at thread exit, and that is what releases the queue.
thread_local QueueHolder t_holder;

// Takes the first matching message in arrival order, so messages that fail the filter stay queued
// in place. With remove false it only copies the message, as a non-removing peek needs.
bool TakePosted(ThreadQueue& queue, HWND filter, UINT first, UINT last, bool remove, MSG* out) {
  auto it = std::find_if(queue.posted.begin(), queue.posted.end(), [&](const MSG& m) {
    return PassesFilter(m.hwnd, m.message, filter, first, last);
  });
  if (it == queue.posted.end()) return false;
  *out = *it;
  if (remove) queue.posted.erase(it);
  return true;
}

MSG QuitMessage(const ThreadQueue& queue) {
  MSG quit;
  quit.message = WM_QUIT;
  // Widening through intptr_t sign-extends a negative code into the WPARAM; for example, -1
  // becomes all bits set and reads back as -1 when cast to int.
  quit.wParam = static_cast<WPARAM>(static_cast<std::intptr_t>(queue.quitCode));
  quit.time = GetTickCount();
  return quit;
}

// The display's hooks when `queue` is its UI thread's: that thread waits in
// the display's events, which serve the windows on screen meanwhile.
const win::display::Hooks* DisplayWaitOf(const ThreadQueue& queue) {
  const win::display::Hooks* hooks = win::display::CurrentHooks();
  // All three must hold; otherwise the caller waits on the queue's condition instead of the
  // display.
  if (hooks == nullptr || hooks->uiThread != queue.threadId || !hooks->waitForEvents) return nullptr;
  return hooks;
}

// While messages keep coming the UI thread never waits; the display still
// gets its turn this often, so the windows on screen keep up.
constexpr std::uint64_t kDisplayTurnMs = 15;
// Tick of this thread's last display turn, compared against kDisplayTurnMs by GetMessageA.
thread_local std::uint64_t t_lastDisplayTurn = 0;

// The queue's lock is dropped across the display wait so other threads can post and send, and
// their WakeQueue reaches the display's wake hook. The turn time is recorded before relocking.
void GiveDisplayItsTurn(std::unique_lock<std::mutex>& lock, const win::display::Hooks& hooks, int timeoutMs) {
  lock.unlock();
  hooks.waitForEvents(timeoutMs);
  t_lastDisplayTurn = GetTickCount64();
  lock.lock();
}

}  // namespace

// notify_all reaches a thread waiting on the condition in SendToOwner or GetMessageA. The display
// hook covers the UI thread while it waits in the display's events, where the condition would not
// reach it.
void WakeQueue(ThreadQueue& queue) {
  queue.wake.notify_all();
  const win::display::Hooks* hooks = win::display::CurrentHooks();
  if (hooks != nullptr && hooks->uiThread == queue.threadId && hooks->wakeUiThread) hooks->wakeUiThread();
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  // The first call on a thread makes and registers the queue; later calls return the same one. The
  // registry lock is taken on its own, not under any queue's lock.
  if (!t_holder.queue) {
    auto queue = std::make_shared<ThreadQueue>();
    queue->threadId = GetCurrentThreadId();
    {
      std::lock_guard lock(Queues().mutex);
      Queues().queues[queue->threadId] = queue;
    }
    t_holder.queue = std::move(queue);
  }
  return t_holder.queue;
}

// Null when the thread never made a queue or has ended. The returned shared_ptr keeps the queue
// alive even if its thread ends meanwhile, and gone then makes posts fail.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
  std::lock_guard lock(Queues().mutex);
  auto it = Queues().queues.find(threadId);
  return it == Queues().queues.end() ? nullptr : it->second;
}

BOOL PostToQueue(ThreadQueue& queue, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(queue.mutex);
  // A gone queue, or one already holding kPostedMessageLimit messages, returns FALSE. With none
  // taken, the 10,000th post is accepted and the 10,001st refused.
  if (queue.gone || queue.posted.size() >= kPostedMessageLimit) return FALSE;
  queue.posted.push_back(MSG{hwnd, message, wParam, lParam, GetTickCount()});
  WakeQueue(queue);
  return TRUE;
}

std::shared_ptr<SentCall> HandToOwner(const std::shared_ptr<WindowSlot>& window, UINT message, WPARAM wParam,
                                      LPARAM lParam) {
  const std::shared_ptr<ThreadQueue>& owner = window->owner;
  auto call = std::make_shared<SentCall>();
  call->hwnd = window->hwnd;
  call->message = message;
  call->wParam = wParam;
  call->lParam = lParam;
  // The reply queue is the caller's own, made if needed, because Complete locks and wakes it.
  call->replyTo = CurrentQueue();
  std::lock_guard lock(owner->mutex);
  // ended covers a loop that took WM_QUIT and gone covers an exited thread; either way nothing is
  // queued.
  if (owner->ended || owner->gone) return nullptr;
  {
    // Checked under the owner's lock: a window destroyed after this releases
    // the call through ForgetWindow, one destroyed before is refused here.
    std::lock_guard state(window->stateMutex);
    if (window->window == nullptr) return nullptr;
  }
  owner->sent.push_back(call);
  WakeQueue(*owner);
  return call;
}

// Under the owner's lock, started tells whether TakeSent has already taken the call; if not,
// erasing it means the owner never runs it. It also returns true when an unstarted call was
// already released from the deque by EndServing or FailSentCalls.
bool WithdrawUnstarted(ThreadQueue& owner, const std::shared_ptr<SentCall>& call) {
  std::lock_guard lock(owner.mutex);
  if (call->started) return false;
  auto it = std::find(owner.sent.begin(), owner.sent.end(), call);
  if (it != owner.sent.end()) owner.sent.erase(it);
  return true;
}

bool SendToOwner(const std::shared_ptr<WindowSlot>& window, UINT message, WPARAM wParam, LPARAM lParam,
                 int timeoutMs, LRESULT* result) {
  // Zeroed first so every false return leaves 0.
  if (result != nullptr) *result = 0;
  const std::shared_ptr<ThreadQueue>& owner = window->owner;
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  const std::shared_ptr<SentCall> call = HandToOwner(window, message, wParam, lParam);
  if (!call) return false;

  // A negative timeout is clamped to 0 only for the deadline arithmetic; timed decides whether the
  // deadline is used at all, so -1 waits without limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  bool timed = timeoutMs >= 0;
  // This lock guards both the caller's own sent deque and call->done, since Complete sets done
  // under this queue's lock.
  std::unique_lock lock(self->mutex);
  while (!call->done) {
    // Serving our own windows meanwhile keeps two threads sending to each other from deadlocking.
    if (std::shared_ptr<SentCall> incoming = TakeSent(*self)) {
      lock.unlock();
      Serve(incoming);
      lock.lock();
      continue;
    }
    if (!timed) {
      self->wake.wait(lock);
      continue;
    }
    // wait_until can report timeout after a racing Complete has already set done, and the
    // !call->done test keeps that answer. Otherwise the call is taken back if the owner has not
    // started it.
    if (self->wake.wait_until(lock, deadline) == std::cv_status::timeout && !call->done) {
      lock.unlock();
      if (WithdrawUnstarted(*owner, call)) return false;
      // Already running: its arguments point into our frame, so wait for the end.
      lock.lock();
      // From here the loop waits without a deadline until the owner finishes the call.
      timed = false;
    }
  }
  if (result != nullptr) *result = call->result;
  // False when EndServing or FailSentCalls released the call unserved.
  return call->answered;
}

void FailSentCalls(ThreadQueue& queue, HWND hwnd) {
  std::deque<std::shared_ptr<SentCall>> released;
  {
    std::lock_guard lock(queue.mutex);
    // stable_partition keeps calls for other windows at the front in their order and moves the
    // rest to the back to be released. With hwnd 0 the predicate is false for every call, so all
    // are released.
    auto keep = std::stable_partition(queue.sent.begin(), queue.sent.end(),
                                      [hwnd](const auto& call) { return hwnd != 0 && call->hwnd != hwnd; });
    released.assign(std::make_move_iterator(keep), std::make_move_iterator(queue.sent.end()));
    queue.sent.erase(keep, queue.sent.end());
  }
  // Answered outside the lock, as in EndServing.
  for (const auto& call : released) Complete(*call, 0, false);
}

void ForgetWindow(ThreadQueue& queue, HWND hwnd) {
  // FailSentCalls takes the queue's lock itself, so it runs before the lock for timers and updates
  // is taken here.
  FailSentCalls(queue, hwnd);
  std::lock_guard lock(queue.mutex);
  RemoveWindowTimers(queue.timers, hwnd);
  queue.updates.erase(hwnd);
}

void ServeWaitingSends() {
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  std::unique_lock lock(queue->mutex);
  // Drains every call waiting now, including calls handed in while earlier ones run, and unlocks
  // around each so senders can still queue.
  while (std::shared_ptr<SentCall> call = TakeSent(*queue)) {
    lock.unlock();
    Serve(call);
    lock.lock();
  }
}

std::size_t QueuedSendCount(DWORD threadId) {
  std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId);
  if (!queue) return 0;
  std::lock_guard lock(queue->mutex);
  // Counts only calls not yet taken, since TakeSent removes a call when it starts.
  return queue->sent.size();
}

}  // namespace win::detail

using namespace win::detail;

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // hwnd 0 posts a thread message to the caller's own queue.
  if (hwnd == 0) return PostToQueue(*CurrentQueue(), 0, message, wParam, lParam);
  SlotPtr slot = FindSlot(hwnd);
  // A handle with no slot in this process is tried as a remote window; -1 means no timeout.
  if (!slot) return RemoteCall(hwnd, RemoteKind::Post, message, wParam, lParam, -1, nullptr) ? TRUE : FALSE;
  {
    std::lock_guard state(slot->stateMutex);
    if (slot->window == nullptr) return FALSE;
  }
  return PostToQueue(*slot->owner, hwnd, message, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  SlotPtr slot = FindSlot(hwnd);
  if (!slot) {
    LRESULT result = 0;
    RemoteCall(hwnd, RemoteKind::Send, message, wParam, lParam, -1, &result);
    return result;
  }
  // Thread-safe windows, and windows on their owner's thread, get a direct call. Any other thread
  // goes through the owner's queue, waits without limit, and gets 0 if the owner cannot serve the
  // call.
  if (slot->threadSafe || slot->ownerThread == GetCurrentThreadId()) {
    return CallWindowProcedure(slot, message, wParam, lParam);
  }
  LRESULT result = 0;
  SendToOwner(slot, message, wParam, lParam, -1, &result);
  return result;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            UINT_PTR* result) {
  if (result != nullptr) *result = 0;
  SlotPtr slot = FindSlot(hwnd);
  LRESULT answer = 0;
  if (!slot) {
    // The UINT timeout is capped at 0x7FFFFFFF before converting to int, so 0xFFFFFFFF stays
    // positive instead of becoming -1, which would mean no limit.
    const int wait = static_cast<int>(std::min<UINT>(timeoutMs, 0x7FFFFFFF));
    if (!RemoteCall(hwnd, RemoteKind::Send, message, wParam, lParam, wait, &answer)) return 0;
    if (result != nullptr) *result = static_cast<UINT_PTR>(answer);
    return 1;
  }
  if (slot->threadSafe || slot->ownerThread == GetCurrentThreadId()) {
    {
      std::lock_guard state(slot->stateMutex);
      // The direct path checks the window here; on the queued path, HandToOwner checks it.
      if (slot->window == nullptr) return 0;
    }
    answer = CallWindowProcedure(slot, message, wParam, lParam);
  } else {
    const int wait = static_cast<int>(std::min<UINT>(timeoutMs, 0x7FFFFFFF));
    if (!SendToOwner(slot, message, wParam, lParam, wait, &answer)) return 0;
  }
  if (result != nullptr) *result = static_cast<UINT_PTR>(answer);
  return 1;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId);
  if (!queue) return FALSE;
  return PostToQueue(*queue, 0, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  std::lock_guard lock(queue->mutex);
  // Quit is a flag, not a queued message, so it is seen only after posted messages are exhausted;
  // repeated calls keep the last exit code.
  queue->quitPosted = true;
  queue->quitCode = exitCode;
  WakeQueue(*queue);
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) return -1;
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  std::unique_lock lock(queue->mutex);
  // Clearing ended lets sends be handed to this thread again after an earlier WM_QUIT stopped
  // serving.
  queue->ended = false;  // pumping again
  for (;;) {
    const win::display::Hooks* display = DisplayWaitOf(*queue);
    // Even while work keeps arriving, the UI thread gives the display a zero-timeout turn once
    // kDisplayTurnMs has passed since its last turn.
    if (display != nullptr && GetTickCount64() - t_lastDisplayTurn >= kDisplayTurnMs) {
      GiveDisplayItsTurn(lock, *display, 0);
      continue;
    }
    if (std::shared_ptr<SentCall> call = TakeSent(*queue)) {
      lock.unlock();
      Serve(call);
      lock.lock();
      continue;
    }
    if (TakePosted(*queue, hwnd, filterMin, filterMax, true, msg)) {
      if (msg->message != WM_QUIT) return TRUE;
      // A WM_QUIT posted as an ordinary message ends the loop like the quit flag does: serving
      // stops and waiting sends are released.
      EndServing(lock, *queue);
      return 0;
    }
    if (queue->quitPosted) {
      // Cleared so the next GetMessageA pumps normally.
      queue->quitPosted = false;
      *msg = QuitMessage(*queue);
      EndServing(lock, *queue);
      return 0;
    }
    if (TakePaintMessage(*queue, hwnd, filterMin, filterMax, true, msg)) return TRUE;
    const std::uint64_t now = GetTickCount64();
    if (TakeDueTimer(queue->timers, now, hwnd, filterMin, filterMax, true, msg)) return TRUE;
    std::optional<std::uint64_t> due = NextTimerDue(queue->timers, hwnd, filterMin, filterMax);
    if (display != nullptr) {
      // Waits until the next due timer, at least 1 ms when it is already due; for example, due
      // 1000 at now 990 waits 10 ms. With no timer the display waits with -1, that is, until
      // woken.
      const std::uint64_t waitMs = due ? (*due > now ? *due - now : 1) : 0;
      GiveDisplayItsTurn(lock, *display, due ? static_cast<int>(std::min<std::uint64_t>(waitMs, 0x7FFFFFFF)) : -1);
    } else if (due) {
      const std::uint64_t waitMs = *due > now ? *due - now : 1;
      // The lock is released during the wait; a post, send or quit wakes it through WakeQueue.
      queue->wake.wait_for(lock, std::chrono::milliseconds(waitMs));
    } else {
      queue->wake.wait(lock);
    }
  }
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (msg == nullptr) return FALSE;
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  std::unique_lock lock(queue->mutex);
  // Serves every waiting send before looking, as GetMessageA does, but never waits and gives the
  // display no turn.
  while (std::shared_ptr<SentCall> call = TakeSent(*queue)) {
    lock.unlock();
    Serve(call);
    lock.lock();
  }
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  if (TakePosted(*queue, hwnd, filterMin, filterMax, remove, msg)) return TRUE;
  // Unlike GetMessageA, seeing the quit flag here does not stop serving sends.
  if (queue->quitPosted) {
    *msg = QuitMessage(*queue);
    if (remove) queue->quitPosted = false;
    return TRUE;
  }
  if (TakePaintMessage(*queue, hwnd, filterMin, filterMax, remove, msg)) return TRUE;
  return TakeDueTimer(queue->timers, GetTickCount64(), hwnd, filterMin, filterMax, remove, msg) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  // A WM_TIMER with nonzero lParam calls a timer procedure. The procedure is looked up under the
  // lock and called after the lock is released.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    TIMERPROC proc = nullptr;
    {
      std::shared_ptr<ThreadQueue> queue = CurrentQueue();
      std::lock_guard lock(queue->mutex);
      proc = RunningTimerProc(queue->timers, msg->hwnd, msg->wParam);
    }
    // Only a procedure that is set for this timer: lParam alone is no proof.
    if (proc != nullptr && reinterpret_cast<LPARAM>(proc) == msg->lParam) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    }
    return 0;
  }
  SlotPtr slot = FindSlot(msg->hwnd);
  if (!slot) return 0;
  // Another thread's window is served by its own loop, never from here.
  if (!slot->threadSafe && slot->ownerThread != GetCurrentThreadId()) return 0;
  return CallWindowProcedure(slot, msg->message, msg->wParam, msg->lParam);
}

// Does no translation and returns FALSE for every message.
BOOL TranslateMessage(const MSG*) { return FALSE; }
