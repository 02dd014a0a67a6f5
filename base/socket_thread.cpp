/*
 * Runs one socket link on its own thread: it opens or accepts a TCP connection, keeps a receive
 * ring and a transmit ring, and sends with non-blocking calls that give up after a time limit.
 * InitBuffers must run first, because it allocates both rings and stores the socket buffer sizes
 * that Connect and Accept later apply. Outgoing data goes either straight through SendDirect,
 * SendStream or SendDatagram and then SendLoop, or into the transmit ring, which FlushTx drains
 * through the same path. Connect and disconnect notices are posted to the thread itself. The byte
 * counters, lossAsked_, stalledSince_ and stalledWaits_ are atomics shared beyond this thread.
 */
#include "base/socket_thread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/circ_buf.h"
#include "base/klib_settings.h"
#include "base/winsock_error_codes.h"
#include "win/clock.h"

namespace {
// Trace colours: the first for a failed ring allocation, the second for a call made in the wrong
// socket mode.
constexpr COLORREF kInitFailureColour = 0x1010FF;
constexpr COLORREF kModeErrorColour = 0x1EF0FB;
// Extra bytes allocated beyond each ring's capacity; RingInit still gets only the requested size.
constexpr std::size_t kRingSlack = 16;
constexpr DWORD kMulticastLeaveDelayMs = 200;
// Starts the text of every disconnection notice that PostDisconnection sends.
constexpr std::string_view kDisconnectPrefix = "ONDISCNOW by ";

// Reason texts come from messages and peers: never read past the reason buffer's worth.
std::string_view BoundedText(const char* text, std::size_t limit = kSocketReasonSize - 1) {
  // A null reason reads as empty, so callers can pass reasons straight through.
  if (text == nullptr) return "";
  // strnlen stops at the limit, so the source needs no terminator within it: with limit 4,
  // "abcdef" yields "abcd".
  return {text, strnlen(text, limit)};
}

template <std::size_t N>
void CopyText(std::array<char, N>& to, const char* from) {
  // Copies at most N - 1 bytes and always terminates: with N = 8, "abcdefghij" becomes "abcdefg".
  const std::string_view text = BoundedText(from, N - 1);
  std::memcpy(to.data(), text.data(), text.size());
  to[text.size()] = '\0';
}

bool IsOneOf(int value, std::initializer_list<int> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// (Re)allocates the ring storage when its size changes; the ring starts empty.
bool PrepareRing(ByteRing& ring, std::unique_ptr<std::uint8_t[]>& storage, std::size_t& storageSize, DWORD size) {
  const std::size_t needed = std::size_t{size} + kRingSlack;
  // Memory is reallocated only when the size changes. A repeated call with the same size keeps the
  // storage and only resets the ring.
  if (storage == nullptr || storageSize != needed) {
    // With nothrow, a failed allocation returns false instead of throwing. The recorded size drops
    // to 0, so the next call tries again.
    storage.reset(new (std::nothrow) std::uint8_t[needed]);
    storageSize = storage == nullptr ? 0 : needed;
    if (storage == nullptr) return false;
  }
  // The ring's span points into storage it does not own. ReleaseRing clears the span before it
  // frees the memory.
  ring.storage = std::span<std::uint8_t>(storage.get(), storageSize);
  RingInit(ring, size);
  return true;
}

void ReleaseRing(ByteRing& ring, std::unique_ptr<std::uint8_t[]>& storage, std::size_t& storageSize) {
  ring.storage = {};
  RingInit(ring, 0);
  storage.reset();
  storageSize = 0;
}

// Socket options take an int, so large DWORDs are capped: 0xFFFFFFFF becomes 0x7FFFFFFF instead of
// turning negative.
int ClampToInt(DWORD value) { return static_cast<int>(std::min<DWORD>(value, 0x7FFFFFFF)); }
}  // namespace

CSoketK::CSoketK(void* ownerSlot, const char* name, DWORD kind) : CBaseThread(ownerSlot, name, kind) {}

CSoketK::~CSoketK() {
  // The owner stops the thread first; whatever is still open goes with the object.
  CloseQuietly(secondSocket_);
  CloseQuietly(socket_);
}

DWORD CSoketK::ProcessMessage(const DMessage& message) {
  // Only traces the message id relative to THRDMSG_BASE and reports it handled.
  if (Klib().TraceBit(0)) TraceLine("CSoketK::ProcessMessage() = %d", static_cast<int>(message.id - THRDMSG_BASE));
  return 1;
}

// ---- Set-up and addresses ----

std::int32_t CSoketK::InitBuffers(void* ownerSlot, DWORD mode, DWORD rxSize, DWORD txSize, DWORD rcvBuf,
                                  DWORD sndBuf) {
  // These values are stored before either ring is allocated. The two buffer sizes are applied to
  // each socket that Connect or Accept opens.
  socketOwnerSlot_ = ownerSlot;
  mode_ = mode;
  recvBufferSize_ = rcvBuf;
  sendBufferSize_ = sndBuf;
  if (!PrepareRing(rx_, rxStorage_, rxStorageSize_, rxSize)) {
    SetTraceColour(kInitFailureColour);
    TraceLine("%s %s : Error INISTP: could not allocate Rx buffer.", kSocketTraceTag, Name());
    return -1;
  }
  // When the Tx ring fails, the Rx ring is released too, so a result of -2 leaves neither ring
  // allocated.
  if (!PrepareRing(tx_, txStorage_, txStorageSize_, txSize)) {
    ReleaseRing(rx_, rxStorage_, rxStorageSize_);
    SetTraceColour(kInitFailureColour);
    TraceLine("%s %s : Error INISTP: could not allocate Tx buffer.", kSocketTraceTag, Name());
    return -2;
  }
  return 0;
}

std::int32_t CSoketK::FillAddr(bool useHostName) {
  // Cleared on every call, so a failed lookup leaves AF_INET with a zero address and port.
  resolved_ = sockaddr_in{};
  resolved_.sin_family = AF_INET;
  if (useHostName) {
    in_addr address{};
    if (ResolveHostIPv4(hostName_.data(), &address) != 0) {
      TraceLine("%s %s : Warning : Host %s not found.", kSocketTraceTag, Name(), hostName_.data());
      return -1;
    }
    resolved_.sin_addr = address;
  } else {
    // Without a host name, the local machine's name is written into hostName_ and the address
    // becomes INADDR_ANY.
    WsGetHostName(hostName_.data(), hostName_.size());
    resolved_.sin_addr.s_addr = htonl(INADDR_ANY);
  }
  // A non-empty service name takes precedence over port_.
  if (serviceName_[0] == '\0') {
    resolved_.sin_port = htons(port_);
    return 0;
  }
  std::uint16_t portNetOrder = 0;
  const int error = LookupTcpServicePort(serviceName_.data(), &portNetOrder);
  if (error != 0) {
    std::array<char, 256> detail{};
    std::snprintf(detail.data(), detail.size(), "%d is the error. Make sure this is a valid TCP service (%s).", error,
                  serviceName_.data());
    TraceLine("%s %s Warning : FillAddr Error on getservbyname() = %s", kSocketTraceTag, Name(), detail.data());
    return -2;
  }
  // The lookup already returns network byte order. Only port_, which is held in host order, goes
  // through htons.
  resolved_.sin_port = portNetOrder;
  return 0;
}

std::int32_t CSoketK::GetHost(char* nameOut, std::size_t nameSize, WORD* portOut) const {
  // A zero nameSize is rejected here, before nameSize - 1 could wrap.
  if (nameOut == nullptr || portOut == nullptr || nameSize == 0) return -1;
  // The copy is bounded by both buffers: with nameSize 5 and host "example", the caller gets
  // "exam".
  const std::string_view name = BoundedText(hostName_.data(), std::min(nameSize - 1, hostName_.size() - 1));
  std::memcpy(nameOut, name.data(), name.size());
  nameOut[name.size()] = '\0';
  *portOut = port_;
  return 0;
}

std::int32_t CSoketK::GetPeer() {
  // OnConnected clears peerKnown_ first, so it is true only after a successful lookup on the
  // current socket.
  if (WsGetPeerName(socket_, &peerAddress_) != 0) return -1;
  peerKnown_ = true;
  return 0;
}

std::int32_t CSoketK::SetRecvBufferMaxSize(DWORD size, const char* callerTag) {
  sockaddr_in name{};
  std::int32_t result = 0;
  // -10 means the socket has no local name and -20 means setsockopt refused. Nothing is traced
  // once the library is exiting. The connect paths ignore this result.
  if (WsGetSockName(socket_, &name) != 0) {
    result = -10;
  } else if (WsSetSockOptInt(socket_, SOL_SOCKET, SO_RCVBUF, ClampToInt(size)) != 0) {
    result = -20;
  }
  if (result != 0 && !Klib().Exiting()) {
    TraceLine("%s %s : SetRecvBufferMaxSize Error %d : size %d. Caller %s", kSocketTraceTag, Name(), WSAGetLastError(),
              ClampToInt(size), callerTag != nullptr ? callerTag : "");
  }
  return result;
}

std::int32_t CSoketK::SetSendBufferMaxSize(DWORD size, const char* callerTag) {
  sockaddr_in name{};
  std::int32_t result = 0;
  if (WsGetSockName(socket_, &name) != 0) {
    result = -10;
  } else if (WsSetSockOptInt(socket_, SOL_SOCKET, SO_SNDBUF, ClampToInt(size)) != 0) {
    result = -20;
  }
  if (result != 0 && !Klib().Exiting()) {
    TraceLine("%s %s : SetSendBufferMaxSize Error %d : size %d. Caller %s", kSocketTraceTag, Name(), WSAGetLastError(),
              ClampToInt(size), callerTag != nullptr ? callerTag : "");
  }
  return result;
}

// Reads the buffer sizes the system actually granted. sendBlockSize_ later sets the chunk size
// SendLoop uses.
std::int32_t CSoketK::CheckSocket(SOCKET s) {
  // Errors that say "try later" rather than "this socket is wrong".
  const auto transient = [](int error) {
    return IsOneOf(error, {WSAEWOULDBLOCK, WSAECONNABORTED, WSAECONNRESET, WSAEINPROGRESS, WSAENOBUFS});
  };
  int value = 0;
  if (WsGetSockOptInt(s, SOL_SOCKET, SO_SNDBUF, &value) != 0) {
    const int error = WSAGetLastError();
    // A lasting error is mapped by SocketCheckErrorCode. A transient one is traced and gives -1,
    // and the callers then close the socket either way.
    if (!transient(error)) return SocketCheckErrorCode(error);
    TraceLine("%s %s Warning : getsockopt() failed SO_SNDBUF, error code is : %s", kSocketTraceTag, Name(),
              WsaErrorNameOr(error, "?"));
    return -1;
  }
  // A negative value is stored as 0, which makes SendLoop skip its block loop.
  sendBlockSize_ = static_cast<DWORD>(std::max(value, 0));
  if (WsGetSockOptInt(s, SOL_SOCKET, SO_RCVBUF, &value) != 0) {
    const int error = WSAGetLastError();
    if (!transient(error)) return SocketCheckErrorCode(error);
    TraceLine("%s %s Warning : getsockopt() failed SO_RCVBUF, error code is : %s", kSocketTraceTag, Name(),
              WsaErrorNameOr(error, "?"));
    return -1;
  }
  recvBlockSize_ = static_cast<DWORD>(std::max(value, 0));
  return 0;
}

// ---- Connections ----

void CSoketK::EmptyRings() {
  RingReset(rx_);
  RingReset(tx_);
  // Data buffered for one link never reaches the next.
  pendingReads_ = 0;
}

void CSoketK::CloseQuietly(SOCKET& s) {
  // Setting the handle to INVALID_SOCKET makes repeated calls, including the one in the
  // destructor, harmless.
  if (s == INVALID_SOCKET) return;
  closesocket(s);
  s = INVALID_SOCKET;
}

std::int32_t CSoketK::Connect(const char* host, WORD port, const char* service) {
  // The rings are emptied before the mode check, so even a refused call discards buffered data.
  EmptyRings();
  if (mode_ != SOCK_MODE_TCP) {
    SetTraceColour(kModeErrorColour);
    TraceLine("%s %s System Error SOKERR_1000 ", kSocketTraceTag, Name());
    return -900;
  }
  CopyText(hostName_, host);
  CopyText(serviceName_, service);
  port_ = port;
  // A reconnect must not leak the descriptor of the previous connection.
  CloseQuietly(socket_);
  SetConnected(false);
  return OpenAndConnect();
}

std::int32_t CSoketK::OpenAndConnect() {
  // Codes: -1 socket, -2/-3 resolve/connect failed, -200/-300 when the close failed too, -201/-301
  // an exception, -10 the buffer check.
  const SOCKET s = WsSocket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return -1;
  try {
    if (FillAddr(true) != 0) return closesocket(s) == 0 ? -2 : -200;
  } catch (...) {
    closesocket(s);
    return -201;
  }
  try {
    if (WsConnect(s, resolved_) != 0) return closesocket(s) == 0 ? -3 : -300;
  } catch (...) {
    closesocket(s);
    return -301;
  }
  // socket_ receives the handle only after the connect succeeds, so the failure paths above close
  // just the local one.
  socket_ = s;
  SetRecvBufferMaxSize(recvBufferSize_, "Connect");
  SetSendBufferMaxSize(sendBufferSize_, "Connect");
  if (CheckSocket(socket_) != 0) {
    CloseQuietly(socket_);
    return -10;
  }
  OnConnected();
  return 0;
}

std::int32_t CSoketK::Accept(SOCKET listening) {
  // In any other mode nothing is accepted: AdoptAcceptedSocket traces SOKERR_1010 and returns -35.
  if (mode_ != SOCK_MODE_TCP) return AdoptAcceptedSocket(INVALID_SOCKET);
  const SOCKET s = WsAccept(listening, nullptr);
  if (s == INVALID_SOCKET) {
    EmptyRings();
    return -10;
  }
  return AdoptAcceptedSocket(s);
}

std::int32_t CSoketK::AdoptAcceptedSocket(SOCKET s) {
  EmptyRings();
  if (mode_ != SOCK_MODE_TCP) {
    TraceLine("%s %s System Error SOKERR_1010 ", kSocketTraceTag, Name());
    if (s != INVALID_SOCKET) closesocket(s);
    return -35;
  }
  if (s == INVALID_SOCKET) return -10;
  // A previously adopted socket is closed before it is replaced.
  CloseQuietly(socket_);
  socket_ = s;
  SetRecvBufferMaxSize(recvBufferSize_, "Accept");
  SetSendBufferMaxSize(sendBufferSize_, "Accept");
  if (CheckSocket(socket_) != 0) {
    CloseQuietly(socket_);
    return -10;
  }
  OnConnected();
  return 0;
}

void CSoketK::OnConnected() {
  peerKnown_ = false;
  // Multicast skips the peer lookup. A failed lookup leaves peerKnown_ false but does not fail the
  // connection.
  if (mode_ != SOCK_MODE_MULTICAST) GetPeer();
  bytesSent_.store(0, std::memory_order_relaxed);
  bytesReceived_.store(0, std::memory_order_relaxed);
  // A loss asked for the previous link is not this one's.
  lossAsked_.store(false, std::memory_order_release);
  SetLost(false);
  SetConnected(true);
  // This is the same message id that signals a disconnection. Here the first value is 1, while
  // CloseSocket and PostDisconnection send 0.
  Post(this, this, THRDMSG_DISCONNECTION, 1, 0, "CONNECT");
  sentAll_ = true;
}

void CSoketK::DropMulticastMembership() {
  ip_mreq request{};
  std::uint32_t group = 0;
  // The multicast group is parsed from hostName_ as a dotted IPv4 address.
  ParseDottedIPv4Strict(hostName_.data(), &group);
  request.imr_multiaddr.s_addr = group;
  request.imr_interface.s_addr = htonl(INADDR_ANY);
  if (setsockopt(secondSocket_, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request) != 0) {
    // The error is derived from errno, not from WSAGetLastError.
    TraceLine("%s %s System Error SOKERR_1175 ( WSA %d )", kSocketTraceTag, Name(), WsaErrorFromErrno(errno));
  }
}

void CSoketK::PostDisconnection(const char* reason) {
  std::string text(kDisconnectPrefix);
  // With reason "timeout" the posted text is "ONDISCNOW by timeout". The length sent excludes any
  // terminator.
  text.append(BoundedText(reason));
  PostData(this, this, THRDMSG_DISCONNECTION, 0, static_cast<std::uint32_t>(text.size()), text.data(), "KLCAL3");
}

void CSoketK::Disconnect(const char* reason) {
  // The link is marked down before the socket closes.
  SetConnected(false);
  pendingReads_ = 0;
  if (socket_ != INVALID_SOCKET) {
    WsShutdown(socket_, SD_BOTH);
    CloseQuietly(socket_);
  }
  if (mode_ == SOCK_MODE_MULTICAST && secondSocket_ != INVALID_SOCKET) {
    DropMulticastMembership();
    // The order is: drop the membership, wait kMulticastLeaveDelayMs, then shut down and close the
    // second socket.
    Sleep(kMulticastLeaveDelayMs);
    WsShutdown(secondSocket_, SD_BOTH);
    CloseQuietly(secondSocket_);
  }
  PostDisconnection(reason);
  sentAll_ = true;
}

void CSoketK::RequestDisconnect(const char* reason) {
  const char* text = reason != nullptr ? reason : "";
  // Only posts THRDMSG_DISCONNECT with the reason bytes; nothing is closed here.
  PostData(this, this, THRDMSG_DISCONNECT, 0, static_cast<std::uint32_t>(std::strlen(text)), text, "KLCAL2");
}

std::int32_t CSoketK::CloseSocket() {
  // When closesocket fails, socket_ keeps its handle, the link stays marked connected, and no
  // notice is posted.
  if (closesocket(socket_) != 0) {
    const int error = WSAGetLastError();
    if (Klib().TraceBit(0)) {
      TraceLine("%s %s closesocket : %s / %d", kSocketTraceTag, Name(), CloseErrorName(error), error);
    }
    return -1;
  }
  socket_ = INVALID_SOCKET;
  SetConnected(false);
  Post(this, this, THRDMSG_DISCONNECTION, 0, 0, "XCLOSE");
  return 0;
}

void CSoketK::KeepReason(const char* reason) { CopyText(reason_, reason); }

void CSoketK::ConnectionLost(const char* reason) {
  // The trace prints through %.*s with the bounded length, so an unterminated reason is never read
  // past the limit.
  const std::string_view text = BoundedText(reason);
  if (Klib().TraceBit(0)) {
    SetTraceColour(Klib().Colour(kColourEmphasis));
    TraceLine("%s %s Connection lost ( %.*s ) ( %d, %d ).", kSocketTraceTag, Name(), static_cast<int>(text.size()),
              text.data(), 0, 0);
  }
  // Copies the reason into reason_ first, so Disconnect posts from the object's own buffer.
  // SetLost(true) precedes the disconnection notice.
  KeepReason(reason);
  SetLost(true);
  Disconnect(reason_.data());
}

void CSoketK::ShutdownAndStop(DWORD exitCode) {
  // Both stop paths close only the receive side and empty the Rx ring. This one sets the stop
  // countdown and exit code directly; AbortOnSelectError posts THRDMSG_STOP instead.
  if (socket_ != INVALID_SOCKET) WsShutdown(socket_, SD_RECEIVE);
  ResetRx();
  SetStopCountdown(1);
  SetExitCode(exitCode);
}

void CSoketK::AbortOnSelectError(DWORD code) {
  if (socket_ != INVALID_SOCKET) WsShutdown(socket_, SD_RECEIVE);
  ResetRx();
  Post(this, this, THRDMSG_STOP, code, 0, "KLCAL1");
}

// ---- Receive ring ----

DWORD CSoketK::FillRxBuf(const std::uint8_t* data, std::uint32_t n) {
  // Returns a ring status code, not a byte count.
  if (data == nullptr) return RING_NULL_BUFFER;
  if (n == 0) return RING_ZERO_LENGTH;
  // Only this thread drains the ring: waiting for room here could never end well.
  return RingWriteNoWait(rx_, data, n);
}

void CSoketK::CountReceived(std::uint32_t n) {
  bytesReceived_.fetch_add(n, std::memory_order_relaxed);
  Klib().rxByteCount.fetch_add(n, std::memory_order_relaxed);
}

void CSoketK::CountSent(std::uint32_t n) {
  bytesSent_.fetch_add(n, std::memory_order_relaxed);
  Klib().txByteCount.fetch_add(n, std::memory_order_relaxed);
}

std::uint32_t CSoketK::RxRead(std::uint8_t* destination, std::uint32_t n) {
  // All or nothing: if RingRead fails, nothing is counted and 0 is returned.
  if (RingRead(rx_, destination, n) != RING_OK) return 0;
  CountReceived(n);
  return n;
}

DWORD CSoketK::RxReadByte() {
  std::uint8_t byte = 0;
  // Returns a DWORD so that RX_NO_BYTE stays apart from every byte value 0..255.
  return RxRead(&byte, 1) == 1 ? byte : RX_NO_BYTE;
}

std::uint32_t CSoketK::RxReadUpTo(std::uint8_t* destination, std::uint32_t n) {
  // Clamping to the used bytes lets the all-or-nothing read succeed: 5 used and n = 10 reads 5.
  return RxRead(destination, std::min(n, RingUsed(rx_)));
}

std::uint32_t CSoketK::RxSkip(std::uint32_t n) { return RxRead(nullptr, n); }

std::uint32_t CSoketK::RxFillPercent() const {
  if (rx_.capacity == 0) return 0;
  // The 64-bit product avoids overflow: 300 used of 1000 gives 30.
  return static_cast<std::uint32_t>(std::uint64_t{RingUsed(rx_)} * 100 / rx_.capacity);
}

void CSoketK::ResetRx() {
  RingReset(rx_);
  pendingReads_ = 0;
}

// ---- Sending ----

std::int32_t CSoketK::Send(const void* data, std::uint32_t length, bool buffered, const char* callerTag) {
  // With no connection the call returns 0, the same value as success.
  if (!IsConnected()) return 0;
  if (buffered) return SendBuffered(data, length, callerTag, 0);
  try {
    return SendDirect(data, length, "WRITA");
  } catch (...) {
    return -389;
  }
}

std::int32_t CSoketK::SendDirect(const void* data, std::uint32_t length, const char* callerTag) {
  switch (mode_) {
    case SOCK_MODE_TCP:
      return SendStream(data, length, callerTag);
    case SOCK_MODE_UDP:
      return SendDatagram(data, length, callerTag);
    default:
      // Modes other than TCP and UDP, multicast included, cannot send here.
      return -1000;
  }
}

std::int32_t CSoketK::SendBuffered(const void* data, std::uint32_t length, const char* callerTag,
                                   std::uint8_t xorKey) {
  const char* tag = callerTag != nullptr ? callerTag : "";
  // A null or empty payload is traced as WERR_0010 and returns -489.
  if (data == nullptr || length == 0) {
    const DWORD status = data == nullptr ? RING_NULL_BUFFER : RING_ZERO_LENGTH;
    Trace("\r\n%s %s System Error WERR_0010 ( %d, %4.4X, %s )", kSocketTraceTag, Name(), static_cast<int>(length),
          status, tag);
    return -489;
  }
  // When the data might not fit, the ring is flushed (call point 3), then again after 1 ms (call
  // point 4). Any negative flush result is returned as is.
  if (length >= RingFree(tx_)) {
    std::int32_t flushed = FlushTx(3);
    if (flushed >= 0) {
      Sleep(1);
      flushed = FlushTx(4);
    }
    // The failed flush has already ended the connection.
    if (flushed < 0) return flushed;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::vector<std::uint8_t> mixed;
  if (xorKey != 0) {
    // The caller's bytes stay as they are; the ring gets the mixed copy.
    mixed.assign(bytes, bytes + length);
    for (std::uint8_t& byte : mixed) byte ^= xorKey;
    bytes = mixed.data();
  }
  // If the ring still refuses the bytes, they are sent directly. Only when that also fails is -100
  // returned.
  if (CCircBuf::Write(tx_, bytes, length) == RING_OK) return 0;
  if (SendDirect(bytes, length, "SDTT1") == 0) return 0;
  Trace("\r\n%s %s System Error WERR_0001 ( %d, %d, %4.4X, %s )", kSocketTraceTag, Name(), static_cast<int>(length), 1,
        RING_NO_ROOM, tag);
  return -100;
}

std::int32_t CSoketK::FlushTx(int callPoint) {
  // Nowhere to send to; the next connection starts with an empty ring.
  if (!IsConnected()) return 0;
  // The flush block is allocated on first use and kept for later flushes.
  if (flushBlock_ == nullptr) flushBlock_ = std::make_unique<std::array<std::uint8_t, kFlushBlockSize>>();
  std::uint8_t* block = flushBlock_->data();
  std::int32_t total = 0;
  // Full blocks go first and the remainder after: with 2 blocks and r bytes queued, there are
  // three sends and the result is 2 * kFlushBlockSize + r.
  while (RingUsed(tx_) >= kFlushBlockSize) {
    const DWORD status = RingRead(tx_, block, kFlushBlockSize);
    if (status != RING_OK) {
      TraceLine("%s %s System Error SBDERR_0002 %d / %X / %d", kSocketTraceTag, Name(), callPoint, status, total);
      return -20;
    }
    // The block has left the ring: a failed send would leave a gap in the stream.
    if (SendDirect(block, kFlushBlockSize, "SBDATA A") != 0) {
      // A send that stalled has ended the link already, with its own reason.
      if (IsConnected()) ConnectionLost("SBDATA A");
      return -30;
    }
    total += static_cast<std::int32_t>(kFlushBlockSize);
  }
  const std::uint32_t rest = RingUsed(tx_);
  // An empty ring returns the count sent so far, which may be 0.
  if (rest == 0) return total;
  const DWORD status = RingRead(tx_, block, rest);
  if (status != RING_OK) {
    TraceLine("%s %s System Error SBDERR_0003 %d / %X / %d", kSocketTraceTag, Name(), callPoint, status, total);
    return -2;
  }
  if (SendDirect(block, rest, "SBDATA B") != 0) {
    if (IsConnected()) ConnectionLost("SBDATA B");
    return -3;
  }
  return total + static_cast<std::int32_t>(rest);
}

// Maps a failed send to 0 (retry) or to the final result. A retryable error the first time in a
// row gives 0; the second in a row gives -3 in the block loop or -4 in the tail loop.
std::int32_t CSoketK::SendFailure(bool blockLoop, int wsaError, int& failuresInRow) {
  const bool traced = Klib().TraceBit(0);
  if (traced) {
    const char* prefix = blockLoop ? "Send_0 : Error " : "Send(1) : Error ";
    const char* name = SendErrorName(wsaError);
    if (name != nullptr) {
      TraceLine("%s %s", prefix, name);
    } else {
      TraceLine("%s WHATS : %d", prefix, wsaError);
    }
  }
  // WSAEINPROGRESS and WSAENOBUFS are retried only while trace bit 0 is set. Otherwise they give
  // 42 and 72.
  const bool retried = IsOneOf(wsaError, {WSAEWOULDBLOCK, WSAECONNABORTED, WSAECONNRESET}) ||
                       (traced && IsOneOf(wsaError, {WSAEINPROGRESS, WSAENOBUFS}));
  if (retried) return ++failuresInRow >= 2 ? (blockLoop ? -3 : -4) : 0;
  if (wsaError == WSAEINPROGRESS) return 42;
  if (wsaError == WSAENOBUFS) return 72;
  return SendErrorCode(wsaError);
}

std::int32_t CSoketK::SendLoop(const void* data, std::uint32_t length, SendCall send) {
  if (!IsConnected()) return -10;
  // A null or empty payload returns 1 or 2. These are non-zero, so callers such as SendBuffered
  // treat them as failures.
  if (data == nullptr) return 1;
  if (length == 0) return 2;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Set from SO_SNDBUF by CheckSocket; 0 disables the block loop.
  const std::uint32_t block = sendBlockSize_;
  std::uint32_t offset = 0;
  int failuresInRow = 0;
  // Since the first attempt that moved nothing; any byte taken starts the count again.
  bool stalled = false;
  DWORD stalledSince = 0;
  // One step of either loop: 0 to go on, else the result of the whole send.
  const auto step = [&](std::uint32_t n, bool blockLoop) -> std::int32_t {
    const int sent = send(*this, bytes + offset, n);
    if (sent <= 0) {
      // A send that moves nothing without an error counts as "try again".
      const int error = sent == 0 ? WSAEWOULDBLOCK : WSAGetLastError();
      if (error != WSAEWOULDBLOCK) return SendFailure(blockLoop, error, failuresInRow);
      if (!stalled) {
        stalled = true;
        stalledSince = GetTickCount();
        // Published so that the stall start can be read outside this loop.
        stalledSince_.store(stalledSince, std::memory_order_release);
      }
      return WaitForSendRoom(stalledSince);
    }
    // Any progress clears the retry count and the stall.
    failuresInRow = 0;
    stalled = false;
    stalledWaits_.store(0, std::memory_order_release);
    offset += static_cast<std::uint32_t>(sent);
    CountSent(static_cast<std::uint32_t>(sent));
    return 0;
  };
  // With length 10000 and block 4096, two full block sends leave 1808 bytes for the tail loop. A
  // partial send just advances offset, and the same loop continues.
  std::int32_t result = 0;
  while (result == 0 && block != 0 && length - offset >= block) result = step(block, true);
  while (result == 0 && offset < length) result = step(length - offset, false);
  // The wait count is cleared whether the send ended in success or failure.
  stalledWaits_.store(0, std::memory_order_release);
  if (result != 0) return result;
  sentAll_ = true;
  return 0;
}

std::int32_t CSoketK::WaitForSendRoom(DWORD stalledSince) {
  constexpr std::int32_t kLostWhileWaiting = -5;
  constexpr std::int32_t kWaitFailed = -6;
  if (TakeAskedLoss()) return kLostWhileWaiting;
  // Unsigned subtraction stays correct when GetTickCount wraps.
  const DWORD stalled = GetTickCount() - stalledSince;
  // A thread that is to end does not wait out the limit for a peer that takes nothing.
  if (stalled >= kSendStallLimitMs || StopRequested() || Klib().Exiting()) {
    TraceLine("%s %s Error send made no progress for %u ms", kSocketTraceTag, Name(), static_cast<unsigned>(stalled));
    ResetOnClose();
    ConnectionLost(kSendStallReason);
    return kLostWhileWaiting;
  }
  // Short waits: the limit is read from the clock, and an asked loss is seen soon.
  std::array<pollfd, 1> writable{pollfd{socket_, POLLOUT, 0}};
  // Here stalled < kSendStallLimitMs, so the subtraction cannot wrap, and the last wait ends at
  // the limit.
  const DWORD waitMs = std::min(kSendWaitSliceMs, kSendStallLimitMs - stalled);
  const int ready = WsPoll(writable, static_cast<int>(waitMs));
  // A poll timeout counts one more wait and returns 0, so the caller retries at the same offset.
  if (ready < 0) return kWaitFailed;
  if (ready == 0) stalledWaits_.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

void CSoketK::ResetOnClose() {
  if (socket_ == INVALID_SOCKET) return;
  // Linger on with timeout 0 makes the next closesocket reset the connection and drop unsent data.
  const linger hard{1, 0};
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

bool CSoketK::TakeAskedLoss() {
  // The exchange clears the flag even when the link is already down, so each ask is acted on at
  // most once.
  if (!lossAsked_.exchange(false, std::memory_order_acq_rel) || !IsConnected()) return false;
  TraceLine("%s %s Error a post found the queue full too long", kSocketTraceTag, Name());
  ResetOnClose();
  ConnectionLost(kQueueFullReason);
  return true;
}

std::int32_t CSoketK::SendStream(const void* data, std::uint32_t length, const char*) {
  // Never blocks: a peer that stops reading is waited for with a limit (WaitForSendRoom).
  return SendLoop(data, length, [](CSoketK& self, const std::uint8_t* bytes, std::size_t n) {
    // MSG_DONTWAIT makes a full send buffer show as a failed send instead of a block.
    return WsSend(self.socket_, bytes, n, MSG_DONTWAIT);
  });
}

std::int32_t CSoketK::SendDatagram(const void* data, std::uint32_t length, const char*) {
  return SendLoop(data, length, [](CSoketK& self, const std::uint8_t* bytes, std::size_t n) {
    // Each datagram goes to resolved_, the address FillAddr last set.
    return WsSendTo(self.socket_, bytes, n, MSG_DONTWAIT, self.resolved_);
  });
}
