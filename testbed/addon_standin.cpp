/*
 * Plays the add-on program's side of the add-on link over a loopback client: it writes the add-on
 * frames, sends them, and reads back each answer the client returns. AddonRawFrame wraps every
 * frame in the add-on sync word through BuildFrame. ReadAnswer takes an answer in three reads:
 * first the sync word and header, then the length the header counts, then trailing values whose
 * size depends on the code and sub-code. Each whole answer goes into answers_, which LastAnswer
 * and the fault checks look at, while bytes that never fill a header add to strayBytes_.
 * RunAddonStandin connects first, then runs either the login and questions or one fault, and
 * closes the link either way.
 */
#include "testbed/addon_standin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "net/frame_codes.h"

namespace {
// The login body holds the version at bytes 8 to 11, textA at 16 to 31, textB at 32 to 47 and the
// name at 48 to 79; bytes 0 to 7 and 12 to 15 stay zero.
constexpr std::size_t kLoginSize = 80;
constexpr std::size_t kDynamicsRequestSize = 24;
constexpr std::size_t kAnswerHeaderSize = 24;
// The list count is read as a little-endian word at this offset within the answer header.
constexpr std::size_t kAnswerCountOffset = 16;
constexpr std::size_t kOwnValuesSize = 16;
constexpr std::size_t kFullEntrySize = 120;
constexpr std::size_t kShortEntrySize = 72;
// ReadAnswer reads this many bytes first, the sync word plus the frame header, before it knows the
// length.
constexpr std::size_t kLeadSize = kFrameSyncSize + kFrameHeaderSize;
// A list longer than the 50 peer ways could hold is no answer of a client.
constexpr std::uint32_t kMostEntries = 50;
constexpr std::uint8_t kUnknownCode = 0x41;
// Long enough for the client to take the first piece on its own.
constexpr std::chrono::milliseconds kPieceGap{50};

// Copies at most field.size() - 1 bytes, so the field's last byte keeps its zero from the callers'
// zeroed arrays and longer text is cut; "MOVING MAP" (10 bytes) in a 16-byte field leaves bytes 10
// to 15 zero.
void PutText(std::span<std::uint8_t> field, std::string_view text) {
  const std::size_t n = std::min(text.size(), field.size() - 1);
  std::copy_n(text.begin(), n, field.begin());
}

// Little-endian: the bytes 01 00 00 00 give 1.
std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

// Falls back to "code 65" and the like when DsCmdName knows no name for the code.
std::string CodeName(std::uint8_t code) {
  const char* name = DsCmdName(code);
  return name != nullptr ? name : "code " + std::to_string(code);
}

// The values that follow an answer's counted header.
std::size_t TrailingBytes(const FrameHeader& header, std::span<const std::uint8_t> body) {
  if (body.size() < kAnswerHeaderSize) return 0;
  if (header.type == DS_CMD_FLIGHT_DYNAMICS) return kOwnValuesSize;
  if (header.type != DS_CMD_AI) return 0;
  const std::uint32_t count = std::min(U32At(body, kAnswerCountOffset), kMostEntries);
  return count * (header.subCode == 1 ? kFullEntrySize : kShortEntrySize);
}
}  // namespace

// Each byte is printed with "%02x" into a four-char buffer (two digits and the terminator), with
// pairs parted by single spaces: {0x0a, 0xff} gives "0a ff", and an empty span gives "".
std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const std::uint8_t byte : bytes) {
    std::array<char, 4> pair{};
    std::snprintf(pair.data(), pair.size(), "%02x", byte);
    if (!text.empty()) text += ' ';
    text += pair.data();
  }
  return text;
}

// These names match the --addon-fault values; any other name gives nullopt, which RunAddonStandin
// turns into status 2.
std::optional<AddonFault> AddonFaultNamed(std::string_view name) {
  if (name == "before-login") return AddonFault::kFrameBeforeLogin;
  if (name == "empty-name") return AddonFault::kEmptyName;
  if (name == "unknown-code") return AddonFault::kUnknownCode;
  if (name == "short-body") return AddonFault::kShortBody;
  if (name == "split-frame") return AddonFault::kSplitFrame;
  if (name == "pilot-frame") return AddonFault::kPilotFrame;
  return std::nullopt;
}

std::vector<std::uint8_t> AddonRawFrame(std::uint8_t code, std::uint8_t subCode, std::span<const std::uint8_t> body) {
  return BuildFrame(AddonFrameMagic, FrameHeader{code, subCode, 0, 0, 0}, body);
}

std::vector<std::uint8_t> AddonLoginFrame(const AddonStandinScript& script) {
  std::array<std::uint8_t, kLoginSize> body{};
  std::copy(script.version.begin(), script.version.end(), body.begin() + 8);
  PutText(std::span(body).subspan(16, 16), script.textA);
  PutText(std::span(body).subspan(32, 16), script.textB);
  PutText(std::span(body).subspan(48, 32), script.name);
  return AddonRawFrame(DS_CMD_LOGIN, 0, body);
}

std::vector<std::uint8_t> AddonCommonFrame(std::uint8_t subCode) { return AddonRawFrame(DS_CMD_COMMON, subCode, {}); }

// An empty callsign leaves all 24 bytes zero, which is how RunQuestions asks for the own aircraft.
std::vector<std::uint8_t> AddonDynamicsRequestFrame(std::uint8_t subCode, std::string_view callsign) {
  std::array<std::uint8_t, kDynamicsRequestSize> body{};
  PutText(body, callsign);
  return AddonRawFrame(DS_CMD_FLIGHT_DYNAMICS, subCode, body);
}

std::vector<std::uint8_t> AddonAiRequestFrame(std::uint8_t subCode) { return AddonRawFrame(DS_CMD_AI, subCode, {}); }

std::vector<std::uint8_t> AddonLogoutFrame() { return AddonRawFrame(DS_CMD_LOGOUT, 0, {}); }

AddonStandin::AddonStandin(AddonStandinScript script) : script_(std::move(script)) {}

void AddonStandin::Log(const std::string& line) {
  if (log_) log_(line);
}

bool AddonStandin::Connect(std::uint16_t port) {
  const bool linked = client_.Connect(port);
  Log(linked ? "called 127.0.0.1:" + std::to_string(port) : "could not call 127.0.0.1:" + std::to_string(port));
  return linked;
}

bool AddonStandin::Send(std::span<const std::uint8_t> frame, std::string_view what) {
  const bool sent = client_.Send(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
  Log(std::string(sent ? "sent " : "could not send ") + std::string(what) + " (" + std::to_string(frame.size()) +
      " bytes)");
  return sent;
}

// half is size / 2, so a 31-byte frame goes as 15 bytes, then 16 after kPieceGap; if the first
// piece fails, the second is never sent.
bool AddonStandin::SendInTwoPieces(std::span<const std::uint8_t> frame, std::string_view what) {
  const std::size_t half = frame.size() / 2;
  const auto piece = [&](std::span<const std::uint8_t> bytes) {
    return client_.Send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  bool sent = piece(frame.first(half));
  if (sent) {
    Log("sent the first " + std::to_string(half) + " bytes of " + std::string(what));
    std::this_thread::sleep_for(kPieceGap);
    sent = piece(frame.subspan(half));
  }
  Log(std::string(sent ? "sent the rest of " : "could not send ") + std::string(what));
  return sent;
}

// One deadline covers the whole answer: left() is worked out again before each Receive and clamped
// at 0, so every later read gets only the time that remains. take appends whatever arrived and is
// true only when the full count came.
std::optional<AddonAnswer> AddonStandin::ReadAnswer(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, ms.count()));
  };
  const auto take = [&](std::size_t count, std::vector<std::uint8_t>& into) {
    const std::string got = client_.Receive(count, left());
    into.insert(into.end(), got.begin(), got.end());
    return got.size() == count;
  };
  AddonAnswer answer;
  // A short or empty lead is counted as stray bytes, and it is logged only when some bytes came.
  if (!take(kLeadSize, answer.bytes)) {
    strayBytes_ += answer.bytes.size();
    if (!answer.bytes.empty()) Log("received " + std::to_string(answer.bytes.size()) + " stray bytes: " + HexBytes(answer.bytes));
    return std::nullopt;
  }
  // The sync word is read big-endian, unlike the little-endian count U32At reads.
  const std::uint32_t sync = (std::uint32_t{answer.bytes[0]} << 24) | (std::uint32_t{answer.bytes[1]} << 16) |
                             (std::uint32_t{answer.bytes[2]} << 8) | answer.bytes[3];
  answer.header = ReadFrameHeader(std::span(answer.bytes).subspan<kFrameSyncSize, kFrameHeaderSize>());
  // A wrong sync word is only logged; the frame is still read by the header as it came.
  if (sync != AddonFrameMagic) {
    Log("received a frame with sync word " + HexBytes(std::span(answer.bytes).first(kFrameSyncSize)));
  }
  if (!take(answer.header.length, answer.bytes)) {
    Log("received " + CodeName(answer.header.type) + " cut short: " + HexBytes(answer.bytes));
    return std::nullopt;
  }
  // Body() starts right after the lead, so TrailingBytes sees the counted answer header it needs.
  const std::size_t trailing = TrailingBytes(answer.header, answer.Body());
  if (trailing != 0 && !take(trailing, answer.bytes)) {
    Log("received " + CodeName(answer.header.type) + " without all its values: " + HexBytes(answer.bytes));
    return std::nullopt;
  }
  Log("received " + CodeName(answer.header.type) + " ( " + std::to_string(answer.header.subCode) + " ), " +
      std::to_string(answer.bytes.size()) + " bytes: " + HexBytes(answer.bytes));
  // Only answers read in full are recorded.
  answers_.push_back(answer);
  return answer;
}

// Reads and records answers until one read fails; each read gets the whole timeoutMs again, so the
// total wait can run well past it.
bool AddonStandin::WaitForClose(int timeoutMs) {
  while (ReadAnswer(timeoutMs)) {
  }
  if (client_.PeerClosed()) Log("the client ended the link");
  return client_.PeerClosed();
}

void AddonStandin::Close() {
  client_.Close();
  Log("closed the link");
}

// Nothing is read when the send fails; the answer is whatever comes next and is not matched to the
// request.
std::optional<AddonAnswer> AddonStandin::Ask(std::span<const std::uint8_t> frame, std::string_view what,
                                             int timeoutMs) {
  if (!Send(frame, what)) return std::nullopt;
  std::optional<AddonAnswer> answer = ReadAnswer(timeoutMs);
  if (!answer) Log(std::string("no answer to ") + std::string(what));
  return answer;
}

// An answer of any code other than DS_CMD_LOGIN_ACK counts as a failed login.
bool AddonStandin::LogIn(int timeoutMs) {
  const auto answer = Ask(AddonLoginFrame(script_), "DS_CMD_LOGIN " + script_.name, timeoutMs);
  return answer && answer->header.type == DS_CMD_LOGIN_ACK;
}

bool AddonStandin::RunQuestions(int timeoutMs) {
  // The two selections are sent without reading any answer.
  bool ok = Send(AddonCommonFrame(3), "DS_CMD_COMMON ( 3 ) ground speed");
  // Send comes before && ok, so it runs even when the first send failed.
  ok = Send(AddonCommonFrame(11), "DS_CMD_COMMON ( 11 ) true heading") && ok;
  const auto speed = Ask(AddonCommonFrame(4), "DS_CMD_COMMON ( 4 ) speed kind?", timeoutMs);
  const auto heading = Ask(AddonCommonFrame(12), "DS_CMD_COMMON ( 12 ) heading kind?", timeoutMs);
  const auto own = Ask(AddonDynamicsRequestFrame(1, ""), "DS_CMD_FLIGHT_DYNAMICS ( 1 ) own aircraft", timeoutMs);
  const auto full = Ask(AddonAiRequestFrame(1), "DS_CMD_AI ( 1 ) full list", timeoutMs);
  const auto brief = Ask(AddonAiRequestFrame(2), "DS_CMD_AI ( 2 ) short list", timeoutMs);
  if (full) {
    std::string names;
    for (const std::string& callsign : ListedCallsigns(*full)) names += " " + callsign;
    Log("the full list names" + (names.empty() ? std::string(" nobody") : names));
  }
  // Each Ask only has to get some answer back; the answer's code is not checked here.
  return ok && speed && heading && own && full && brief;
}

bool AddonStandin::RunFault(AddonFault fault, int timeoutMs) {
  switch (fault) {
    case AddonFault::kFrameBeforeLogin:
      // Passes only when the client ends the link after the early frame.
      return Send(AddonCommonFrame(4), "DS_CMD_COMMON ( 4 ) before the login") && WaitForClose(timeoutMs);
    case AddonFault::kEmptyName: {
      // The copy leaves script_'s name untouched for later logins.
      AddonStandinScript nameless = script_;
      nameless.name.clear();
      if (!Send(AddonLoginFrame(nameless), "DS_CMD_LOGIN without a name")) return false;
      const bool closed = WaitForClose(timeoutMs);
      // A DS_CMD_CANCEL_LINK with sub-code 0 must be among the answers recorded before the close.
      const auto cancel = LastAnswer(DS_CMD_CANCEL_LINK, 0);
      return closed && cancel.has_value();
    }
    case AddonFault::kUnknownCode:
      return LogIn(timeoutMs) && Send(AddonRawFrame(kUnknownCode, 0, {}), "an unknown code") &&
             WaitForClose(timeoutMs);
    case AddonFault::kShortBody: {
      // A login body of 40 zero bytes, half its record.
      const std::array<std::uint8_t, kLoginSize / 2> half{};
      return Send(AddonRawFrame(DS_CMD_LOGIN, 0, half), "DS_CMD_LOGIN with half its record") &&
             WaitForClose(timeoutMs);
    }
    case AddonFault::kPilotFrame: {
      // What a pilot asks of a pilot: the own position, then a latency echo.
      if (!LogIn(timeoutMs)) return false;
      // Both pilot frames carry the network sync word and go out together in one send.
      std::vector<std::uint8_t> frames =
          BuildFrame(FRAME_SYNC_NETWORK, FrameHeader{NCSMSG_PILOT, NCSUB_REQ_PLANE_PARAMS, 0, 0, 0}, {});
      const std::vector<std::uint8_t> echo =
          BuildFrame(FRAME_SYNC_NETWORK, FrameHeader{NCSMSG_PILOT, NCSUB_LATENCY_REQ_ECHO, 0, 0, 0}, {});
      frames.insert(frames.end(), echo.begin(), echo.end());
      if (!Send(frames, "NCSMSG_PILOT ( 54 ) and ( 94 ) on the add-on link")) return false;
      // silent needs no answers after this point and no stray bytes at all; strayBytes_ counts
      // over the object's whole life, so stray bytes from earlier reads fail this too.
      const std::size_t answered = answers_.size();
      const bool closed = WaitForClose(timeoutMs);
      const bool silent = answers_.size() == answered && strayBytes_ == 0;
      if (!silent) Log("the client answered the pilot frames");
      return closed && silent;
    }
    case AddonFault::kSplitFrame: {
      // Passes when the first answer after both pieces is the login acknowledgement.
      if (!SendInTwoPieces(AddonLoginFrame(script_), "DS_CMD_LOGIN " + script_.name)) return false;
      const auto answer = ReadAnswer(timeoutMs);
      return answer && answer->header.type == DS_CMD_LOGIN_ACK;
    }
  }
  // Reached only by a value outside the enum's named faults.
  return false;
}

// Searches from the newest answer back and returns a copy.
std::optional<AddonAnswer> AddonStandin::LastAnswer(std::uint8_t code, std::uint8_t subCode) const {
  for (auto it = answers_.rbegin(); it != answers_.rend(); ++it) {
    if (it->header.type == code && it->header.subCode == subCode) return *it;
  }
  return std::nullopt;
}

// Walks only whole entries from offset 24 and ignores a partial tail. A 168-byte body on sub-code
// 2 holds entries at 24 and 96. Each callsign runs to the first zero within its entry's first 16
// bytes, and the count field is not consulted.
std::vector<std::string> AddonStandin::ListedCallsigns(const AddonAnswer& answer) {
  std::vector<std::string> callsigns;
  const std::span<const std::uint8_t> body = answer.Body();
  if (answer.header.type != DS_CMD_AI || body.size() < kAnswerHeaderSize) return callsigns;
  const std::size_t entry = answer.header.subCode == 1 ? kFullEntrySize : kShortEntrySize;
  for (std::size_t at = kAnswerHeaderSize; at + entry <= body.size(); at += entry) {
    const auto* text = reinterpret_cast<const char*>(body.data() + at);
    callsigns.emplace_back(text, ::strnlen(text, 16));
  }
  return callsigns;
}

// An unknown fault name returns 2 before any connect; an empty name runs the login and questions.
int RunAddonStandin(std::uint16_t port, std::string_view faultName, std::function<void(std::string_view)> log) {
  std::optional<AddonFault> fault;
  if (!faultName.empty()) {
    fault = AddonFaultNamed(faultName);
    if (!fault) return 2;
  }
  AddonStandin addon;
  addon.SetEventLog(std::move(log));
  if (!addon.Connect(port)) return 1;
  // Both paths use the default kAnswerWaitMs for every wait.
  const bool answered = fault ? addon.RunFault(*fault) : addon.LogIn() && addon.RunQuestions();
  addon.Close();
  return answered ? 0 : 1;
}
