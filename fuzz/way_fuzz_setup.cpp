/*
 * Prepares the network library for the way fuzz target and gives each input a connected Unix
 * socket pair. SetUpWayLibrary fills in the settings, then creates the locks, the trusted-address
 * list, the LZ buffers and the table lock, and installs a pause hook that returns at once. One
 * background reader, shared by all pairs, drains the far end so the code under test can keep
 * writing. Each pair registers its far end with the reader on construction and unregisters it
 * before the socket is closed.
 */
#include "fuzz/way_fuzz_setup.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/klib_locks.h"
#include "base/klib_settings.h"
#include "base/lz77.h"
#include "base/trusted_addresses.h"
#include "net/orv_sok.h"
#include "net/way_record.h"
#include "net/way_table_lock.h"

namespace {
void NoPause(DWORD) {}

// Reads until read returns 0 or fails. Both descriptors passed in are non-blocking, so this stops
// once nothing is waiting.
void DropWhatIsWaiting(int fd) {
  std::array<char, 4096> sink{};
  while (read(fd, sink.data(), sink.size()) > 0) {
  }
}

// The thread that reads the far end of the socket pair in use; made once, as
// a thread per input would cost more than most inputs.
class FarEndReader {
 public:
  static FarEndReader& Get() {
    static FarEndReader* reader = new FarEndReader();  // runs to the process's end
    return *reader;
  }
  // Once it returns, the reader no longer reads the end it watched before.
  void Watch(int fd) {
    std::lock_guard lock(mutex_);
    watched_ = fd;
    const char wake = 0;
    if (write(wake_[1], &wake, 1) != 1) std::perror("write");
  }

 private:
  FarEndReader() {
    if (pipe(wake_.data()) != 0) {
      std::perror("pipe");
      std::abort();
    }
    fcntl(wake_[0], F_SETFL, fcntl(wake_[0], F_GETFL) | O_NONBLOCK);
    std::thread([this] { Run(); }).detach();
  }
  void Run() {
    for (;;) {
      int fd = -1;
      {
        std::lock_guard lock(mutex_);
        fd = watched_;
      }
      // poll runs without the lock, so Watch is never kept waiting by a blocked reader.
      std::array<pollfd, 2> ready{pollfd{wake_[0], POLLIN, 0}, pollfd{fd, POLLIN, 0}};
      if (poll(ready.data(), fd >= 0 ? 2 : 1, -1) <= 0) continue;
      if ((ready[0].revents & POLLIN) != 0) DropWhatIsWaiting(wake_[0]);
      std::lock_guard lock(mutex_);
      // The descriptor is read only while it is still the watched one, checked under the lock. An
      // end that Watch has replaced, and that may already be closed, is never read.
      if (fd >= 0 && fd == watched_ && (ready[1].revents & POLLIN) != 0) DropWhatIsWaiting(fd);
    }
  }

  std::mutex mutex_;
  int watched_ = -1;
  std::array<int, 2> wake_{-1, -1};
};
}  // namespace

// Settings come first, because AllocTrustedAddresses takes its size from trustedListSize. The
// table lock is set up only once, however many times this runs.
void SetUpWayLibrary() {
  KlibSettings& k = Klib();
  k.logTag = "app_TK";
  k.trustedListSize = 1000;
  k.frameSync = FRAME_SYNC_NETWORK;
  k.maxZipInput = 1 << 20;
  for (int id = 0; id < static_cast<int>(KlibLockId::Count); ++id) GetKlibLock(static_cast<KlibLockId>(id)).Create();
  AllocTrustedAddresses(k.trustedListSize);
  AllocLzBuffers(64 * 1024);
  if (!WayTableLock().Initialised()) WayTableLock().Init();
  COrvSok::SetPauseFunction(&NoPause);
}

WaySocketPair::WaySocketPair() {
  std::array<int, 2> ends{};
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()) != 0) {
    std::perror("socketpair");
    std::abort();
  }
  wayEnd = ends[0];
  farEnd = ends[1];
  // Non-blocking, so draining the far end stops when it is empty.
  fcntl(farEnd, F_SETFL, fcntl(farEnd, F_GETFL) | O_NONBLOCK);
  FarEndReader::Get().Watch(farEnd);
}

WaySocketPair::~WaySocketPair() {
  // Unwatched before close, so the reader never reads a closed descriptor. wayEnd is closed here
  // only when adopted is false.
  FarEndReader::Get().Watch(-1);
  if (!adopted) close(wayEnd);
  close(farEnd);
}

void WaySocketPair::DrainFarEnd() const { DropWhatIsWaiting(farEnd); }
