/*
 * Plays the plug-in side of the link on top of a FrameLinkServer: the constructor routes the
 * link's linked, frame, tick and ended hooks to private handlers, while the public setters and
 * senders may be called from any thread. State shared with the hooks sits under mutex_, and each
 * handler copies what it needs out of the lock before it sends. A link runs in order: OnLinked
 * stops ticks and may greet, OnFrame answers the client's XTK commands and, on the handshake
 * acknowledgement, starts the ticks, then OnTick sends one round of four data sets per tick.
 * sendOrder_ keeps a round and a fault's sends from mixing their bytes.
 */
#include "testbed/plugin_server.h"

#include "base/klib_settings.h"
#include "net/frame_format.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace plugin_link;

namespace {

// The default plug-in port of the client's settings.
constexpr std::uint16_t kClientPluginPort = 55007;

// Log text for a greeting: simulatorCode 11, errorCode 0 and aiCount 3 give "X-Plane 11, error 0,
// 3 AI aircraft".
std::string InfosText(const DllInfos& infos) {
  return "X-Plane " + std::to_string(infos.simulatorCode) + ", error " + std::to_string(infos.errorCode) +
         ", " + std::to_string(infos.aiCount) + " AI aircraft";
}

// XTK records are named by ClientCommandName when it knows the sub-code, else "unknown XTK code
// N"; other types show type and sub-code as numbers, each followed by the announced length.
std::string FrameText(const Frame& frame) {
  const std::string size = " (" + std::to_string(frame.header.length) + " bytes)";
  if (frame.header.type == kXtkRecordType) {
    const char* name = ClientCommandName(frame.header.subCode);
    return std::string("received ") +
           (name != nullptr ? name : "unknown XTK code " + std::to_string(frame.header.subCode)) + size;
  }
  return "received type " + std::to_string(frame.header.type) + " sub-code " +
         std::to_string(frame.header.subCode) + size;
}

}  // namespace

// The client links to its plug-in once at a time; a second caller waits for the first to end.
PluginServer::PluginServer(std::uint16_t port)
    : link_(port, kMaxClientFrameBody, 1, FrameLinkServer::WhenFull::Waits) {
  FrameLinkServer::Hooks hooks;
  hooks.linked = [this](FrameLinkServer::LinkId, SOCKET s) { OnLinked(s); };
  hooks.frame = [this](FrameLinkServer::LinkId, SOCKET s, const Frame& frame) { OnFrame(s, frame); };
  hooks.tick = [this](FrameLinkServer::LinkId, SOCKET s) { OnTick(s); };
  // On a link's end the streaming flag is cleared, so a later SetStreamInterval only stores its
  // value until the next link acknowledges, and every AI aircraft is dropped with one log line
  // each, logged outside the lock.
  hooks.ended = [this](FrameLinkServer::LinkId) {
    {
      std::lock_guard lock(mutex_);
      streaming_ = false;
    }
    for (const std::string& line : ai_.RemoveAll()) link_.Log(line);
  };
  link_.Start(std::move(hooks));
}

// Stops the link so that no hook runs against members while they are destroyed.
PluginServer::~PluginServer() { link_.Stop(); }

// With the server on port 49200 this gives "55007=49200".
std::string PluginServer::PortMapEntry() const {
  return std::to_string(kClientPluginPort) + "=" + std::to_string(Port());
}

void PluginServer::SetGreeting(Greeting when) {
  std::lock_guard lock(mutex_);
  greet_ = when;
}

void PluginServer::SetGreetingInfos(const DllInfos& infos) {
  std::lock_guard lock(mutex_);
  greeting_ = infos;
}

std::size_t PluginServer::GreetingsSent() const {
  std::lock_guard lock(mutex_);
  return greetingsSent_;
}

std::vector<PluginServer::Record> PluginServer::Records() const {
  std::vector<Record> records;
  // The bodies are moved out of the frames Frames() returns, not copied; frames of other types are
  // skipped.
  for (Frame& frame : link_.Frames()) {
    if (frame.header.type == kXtkRecordType) records.push_back({frame.header.subCode, std::move(frame.body)});
  }
  return records;
}

// Goes to the current link and, unlike SendGreeting, is not counted in GreetingsSent.
bool PluginServer::SendDllInfos(const DllInfos& infos) {
  const DllInfosBytes body = WriteDllInfos(infos);
  return SendRecord(XTK_MSG_DLL_INFOS, body);
}

bool PluginServer::SendDataSet(int index, std::span<const std::uint8_t> body) {
  const std::uint8_t code = DataSetCode(index);
  // DataSetCode gives 0 for an index it does not map, and then nothing is sent.
  return code != 0 && SendRecord(code, body);
}

void PluginServer::SetFlight(const FlightScript& flight) {
  std::lock_guard lock(mutex_);
  flight_ = flight;
}

void PluginServer::SetTransponderMode(std::uint16_t mode) {
  std::lock_guard lock(mutex_);
  // Only the script's start sample changes; DataSet2Frame reads that sample too, so fault frames
  // carry the new mode.
  flight_.start.transponderMode = mode;
}

void PluginServer::SetStreamInterval(int milliseconds) {
  bool streaming = false;
  {
    std::lock_guard lock(mutex_);
    // A negative interval is clamped to 0, e.g. -5 becomes 0, which stops the ticks.
    streamIntervalMs_ = std::max(milliseconds, 0);
    streaming = streaming_;
  }
  // Outside the lock: the link waits for a round in flight, which takes it.
  if (streaming) link_.SetTickInterval(std::max(milliseconds, 0));
}

std::uint64_t PluginServer::SamplesSent() const {
  std::lock_guard lock(mutex_);
  return samplesSent_;
}

FlightSample PluginServer::LastSample() const {
  std::lock_guard lock(mutex_);
  return lastSample_;
}

// Wakes on each round OnTick counts; true as soon as samplesSent_ reaches count (at once for 0),
// false on timeout.
bool PluginServer::WaitForSamples(std::uint64_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return samplesSent_ >= count; });
}

void PluginServer::SetAcfTitles(std::vector<std::string> titles) {
  std::lock_guard lock(mutex_);
  acfTitles_ = std::move(titles);
}

void PluginServer::SetAircraftTitle(std::string title) {
  std::lock_guard lock(mutex_);
  aircraftTitle_ = std::move(title);
}

bool PluginServer::SendAircraftLoaded(std::string_view title) {
  return SendRecord(XTK_MSG_USER_AIRCRAFT_LOADED, WriteUserAircraftLoaded(title));
}

bool PluginServer::SendAddPeerCallback(std::uint16_t way, std::uint8_t result, std::uint8_t detail) {
  return SendRecord(XTK_MSG_ADDPEER_CALLBACK, WriteAddPeerCallback(way, result, detail));
}

bool PluginServer::SendRemovePeerCallback(std::uint32_t way) {
  return SendRecord(XTK_MSG_REMOVEPEER_CALLBACK, WriteRemovePeerCallback(way));
}

void PluginServer::HoldRemovalAnswers(bool hold) {
  std::lock_guard lock(mutex_);
  holdRemovalAnswers_ = hold;
}

std::size_t PluginServer::ReleaseRemovalAnswers() {
  std::vector<std::uint32_t> ways;
  {
    std::lock_guard lock(mutex_);
    // Taken under the lock and sent outside it; a way that fails to send is not put back, and only
    // the sends that succeed are counted.
    ways.swap(heldRemovalAnswers_);
  }
  std::size_t sent = 0;
  for (const std::uint32_t way : ways) sent += SendRemovePeerCallback(way) ? 1 : 0;
  return sent;
}

// Trace sub-code 1 carries the text.
bool PluginServer::SendTraceText(std::string_view text) { return SendTraceRecord(1, WriteTraceText(text)); }

// A second data set from the script's start sample with the given transponder code, its body cut
// or zero-padded to size: with the full 28 bytes, 20 keeps the first 20 and 40 adds 12 zero bytes.
std::vector<std::uint8_t> PluginServer::DataSet2Frame(std::uint16_t code, std::size_t size) const {
  FlightSample sample;
  {
    std::lock_guard lock(mutex_);
    sample = flight_.start;
  }
  sample.transponderCode = code;
  const DataSet2Bytes full = WriteDataSet2(sample);
  std::vector<std::uint8_t> body(size, 0);
  std::copy_n(full.begin(), std::min(size, full.size()), body.begin());
  FrameHeader header;
  header.type = kXtkRecordType;
  header.subCode = XTK_MSG_PLANE_DATASET2;
  return BuildFrame(FRAME_SYNC_NETWORK, header, body);
}

bool PluginServer::InjectFault(Fault fault) {
  // Taken before DataSet2Frame takes mutex_, the same order as OnTick, so a fault never lands in
  // the middle of a round.
  std::lock_guard order(sendOrder_);
  FrameHeader header;
  header.type = kXtkRecordType;
  switch (fault) {
    case Fault::GarbageBeforeFrame: {
      std::vector<std::uint8_t> bytes = {0x00, 0xA1, 0xB2, 0x17, 0xFF, 'g', 'a', 'r', 'b', 'a', 'g', 'e', 0xC3};
      const std::vector<std::uint8_t> frame = DataSet2Frame(kGarbageCode, kDataSet2Size);
      bytes.insert(bytes.end(), frame.begin(), frame.end());
      link_.Log("fault: garbage before a frame");
      return SendRaw(bytes);
    }
    case Fault::SplitSyncWord: {
      const std::vector<std::uint8_t> frame = DataSet2Frame(kSplitCode, kDataSet2Size);
      link_.Log("fault: a sync word in two sends");
      // Only the first two bytes of the sync word go in the first send.
      if (!SendRaw(std::span(frame).first(2))) return false;
      // Apart in time, so that the client's receive sees the first half alone.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return SendRaw(std::span(frame).subspan(2));
    }
    case Fault::TruncatedBody: {
      const std::vector<std::uint8_t> frame = DataSet2Frame(kGarbageCode, kDataSet2Size);
      link_.Log("fault: a truncated body");
      // 4 + 8 bytes of sync word and header, then 10 of the 28 body bytes; the client waits for 18
      // more that never come.
      return SendRaw(std::span(frame).first(4 + 8 + 10));
    }
    case Fault::OverlongHeader: {
      std::vector<std::uint8_t> bytes = DataSet2Frame(kGarbageCode, 100);
      const std::vector<std::uint8_t> inside = DataSet2Frame(kInsideCode, kDataSet2Size);
      // Keeps only the sync word and header announcing 100 bytes, so the whole 40-byte inside
      // frame is read as part of that body.
      bytes.resize(4 + 8);
      bytes.insert(bytes.end(), inside.begin(), inside.end());
      link_.Log("fault: a header announcing more than follows");
      return SendRaw(bytes);
    }
    case Fault::ShortRecord:
      link_.Log("fault: a short record");
      return SendRaw(DataSet2Frame(kShortCode, 20));
    case Fault::SurplusRecord:
      link_.Log("fault: a record with surplus bytes");
      return SendRaw(DataSet2Frame(kSurplusCode, 40));
    case Fault::UnknownType: {
      link_.Log("fault: a frame of an unknown type");
      const std::array<std::uint8_t, 4> body{1, 2, 3, 4};
      return SendFrame(0x55, 1, body);
    }
    case Fault::UnknownCode: {
      link_.Log("fault: an unknown XTK code");
      const std::array<std::uint8_t, 4> body{1, 2, 3, 4};
      return SendRecord(99, body);
    }
    case Fault::LongTrace: {
      link_.Log("fault: a trace text of 0x5000 bytes");
      const std::string text(0x5000, 'x');
      return SendTraceRecord(1, WriteTraceText(text));
    }
    case Fault::OversizedBody: {
      link_.Log("fault: a body longer than the client reads");
      header.subCode = XTK_MSG_PLANE_DATASET1;
      // Only sync word and header are sent; the announced body never follows.
      header.length = 204'801;
      const FrameSyncBytes sync = WriteFrameSync(FRAME_SYNC_NETWORK);
      const FrameHeaderBytes head = WriteFrameHeader(header);
      std::vector<std::uint8_t> bytes(sync.size() + head.size());
      // The inner copy returns the end of the sync word, where the header is written.
      std::copy(head.begin(), head.end(), std::copy(sync.begin(), sync.end(), bytes.begin()));
      return SendRaw(bytes);
    }
  }
  // Reached only for a value outside the enumerators.
  return false;
}

// Ticks left running by an earlier link would otherwise stream before this link's handshake.
void PluginServer::OnLinked(SOCKET s) {
  // A new link streams only after its own handshake.
  link_.SetTickInterval(0);
  {
    std::lock_guard lock(mutex_);
    if (greet_ != Greeting::OnLink) return;
  }
  SendGreeting(s);
}

// The counter is raised first and lowered again if the send fails, so a test that sees the record
// also sees it counted.
void PluginServer::SendGreeting(SOCKET s) {
  DllInfos infos;
  {
    std::lock_guard lock(mutex_);
    infos = greeting_;
    // Counted before the send: a client may read the record before the send returns.
    ++greetingsSent_;
  }
  const DllInfosBytes body = WriteDllInfos(infos);
  if (!SendRecordOn(s, XTK_MSG_DLL_INFOS, body)) {
    {
      std::lock_guard lock(mutex_);
      --greetingsSent_;
    }
    link_.Log("XTK_MSG_DLL_INFOS could not be sent");
    return;
  }
  link_.Log("sent XTK_MSG_DLL_INFOS (" + InfosText(infos) + ")");
}

// Sends on the socket the hook was given rather than on the current link.
bool PluginServer::SendRecordOn(SOCKET s, std::uint8_t code, std::span<const std::uint8_t> body) {
  FrameHeader header;
  header.type = kXtkRecordType;
  header.subCode = code;
  return link_.SendOn(s, BuildFrame(FRAME_SYNC_NETWORK, header, body));
}

// Every frame is logged; only type 'k' records get an answer.
void PluginServer::OnFrame(SOCKET s, const Frame& frame) {
  link_.Log(FrameText(frame));
  if (frame.header.type != kXtkRecordType) return;
  switch (frame.header.subCode) {
    // With OnLink or Never the hello is ignored.
    case XTK_CMD_HELLO: {
      std::lock_guard lock(mutex_);
      if (greet_ != Greeting::OnHello) return;
    }
      SendGreeting(s);
      return;
    // streaming_ is set even when the interval is 0, so a later SetStreamInterval starts the ticks
    // at once.
    case XTK_CMD_DLL_INFOS_ACK: {
      int interval = 0;
      {
        std::lock_guard lock(mutex_);
        interval = streamIntervalMs_;
        streaming_ = true;
      }
      link_.SetTickInterval(interval);
      if (interval > 0) link_.Log("streaming the flight every " + std::to_string(interval) + " ms");
      return;
    }
    case XTK_CMD_MODELS_SCANNED: {
      std::string title;
      {
        std::lock_guard lock(mutex_);
        title = aircraftTitle_;
      }
      if (SendRecordOn(s, XTK_MSG_USER_AIRCRAFT_LOADED, WriteUserAircraftLoaded(title))) {
        link_.Log("sent XTK_MSG_USER_AIRCRAFT_LOADED (" + title + ")");
      }
      return;
    }
    // An unreadable request gets no answer; the slot count is capped at kAcfSlots, e.g. 300 titles
    // with 256 slots give 256.
    case XTK_CMD_GET_ACF_TABLE: {
      GetAcfTableCommand request;
      if (!ReadGetAcfTable(frame.body, request)) return;
      std::vector<std::string> titles;
      {
        std::lock_guard lock(mutex_);
        titles = acfTitles_;
      }
      const auto count = static_cast<std::uint16_t>(std::min(titles.size(), kAcfSlots));
      SendRecordOn(s, XTK_MSG_ACF_TABLE, WriteAcfTable(request.way, count, request.mode, titles));
      return;
    }
    // ai_.Add decides whether the aircraft was created and its way; the callback carries result 1
    // and detail 0, or 0 and kRefusedDetail.
    case XTK_CMD_ADD_PEER: {
      bool created = false;
      std::uint16_t way = 0;
      link_.Log(ai_.Add(frame.body, created, way));
      SendRecordOn(s, XTK_MSG_ADDPEER_CALLBACK,
                   WriteAddPeerCallback(way, created ? 1 : 0, created ? 0 : kRefusedDetail));
      return;
    }
    // The aircraft is removed before any answer, so a held answer still finds it gone; an
    // unreadable way gets neither.
    case XTK_CMD_REMOVE_PEER: {
      std::uint32_t way = 0;
      if (!ReadPeerWay(frame.header.subCode, frame.body, way)) return;
      if (const auto line = ai_.Remove(way)) link_.Log(*line);
      {
        std::lock_guard lock(mutex_);
        if (holdRemovalAnswers_) {
          heldRemovalAnswers_.push_back(way);
          return;
        }
      }
      SendRecordOn(s, XTK_MSG_REMOVEPEER_CALLBACK, WriteRemovePeerCallback(way));
      return;
    }
    // Refresh records only move the kept aircraft and are never answered.
    case XTK_CMD_PEER_POSITION:
    case XTK_CMD_PEER_FULL_STATE:
    case XTK_CMD_PEER_FLAGS:
    case XTK_CMD_PEER_AERO:
    case XTK_CMD_PEER_STATE:
    case XTK_CMD_PEER_ENGINES:
    case XTK_CMD_PEER_GEAR:
    case XTK_CMD_PEER_GEAR2:
      if (const auto line = ai_.Refresh(frame.header.subCode, frame.body)) link_.Log(*line);
      return;
    default:
      return;
  }
}

void PluginServer::OnTick(SOCKET s) {
  // Held for the whole round so a fault's bytes cannot fall between two data sets.
  std::lock_guard order(sendOrder_);
  FlightSample sample;
  {
    std::lock_guard lock(mutex_);
    // The sample index is the count of rounds sent so far, across all links.
    sample = flight_.At(samplesSent_);
  }
  // && stops at the first failed send, and a failed round is not counted, so the next tick builds
  // the same sample again.
  const bool sent = SendRecordOn(s, XTK_MSG_PLANE_DATASET1, WriteDataSet1(sample)) &&
                    SendRecordOn(s, XTK_MSG_PLANE_DATASET2, WriteDataSet2(sample)) &&
                    SendRecordOn(s, XTK_MSG_PLANE_DATASET3, WriteDataSet3(sample)) &&
                    SendRecordOn(s, XTK_MSG_PLANE_DATASET4, WriteDataSet4(sample));
  if (!sent) return;
  {
    std::lock_guard lock(mutex_);
    ++samplesSent_;
    lastSample_ = sample;
  }
  // Notified outside the lock; wakes WaitForSamples.
  changed_.notify_all();
}
