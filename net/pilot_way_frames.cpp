// Frames received on a pilot way: the login exchange, the cancel reasons,
// the admission notice, the logout and out-of-range notices, the packets and
// the radio changes. Every frame comes whole (its body read by its header's
// length); a body shorter than its record is a protocol error.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/byte_order.h"
#include "base/klib_settings.h"
#include "core/text_fields.h"
#include "net/compressed_record.h"
#include "net/frame_codes.h"
#include "net/orv_sok.h"
#include "net/pilot_records.h"
#include "net/peer_traffic_hooks.h"

namespace {
constexpr int kSyserrUnknownPilotSub = 6900;
constexpr int kSyserrPacketTooLong = 6910;
constexpr int kSyserrShortPilotBody = 6920;
// Frames of these sub-codes and above need the logged-in bit.
constexpr std::uint8_t kLastUngatedPilotSub = NCSUB_LOGOUT;

// Each sub-code here has a case in ProcessPilotFrame, so a null result marks exactly the sub-codes
// that will fall to that switch's default case. TracePilotFrame relies on the null to report such
// frames even when frame tracing is off. Every string takes two arguments: the log tag and the way
// name.
const char* RxLine(std::uint8_t subCode) {
  switch (subCode) {
    case NCSUB_LOGIN:
      return "\t%s %s PRx NCSUB_LOGIN";
    case NCSUB_LOGIN_ACK:
      return "\t%s %s PRx NCSUB_LOGIN_ACK";
    case NCSUB_LOGOUT:
      return "\t%s %s PRx NCSUB_LOGOUT";
    case NCSUB_OUT_OF_RANGE:
      return "\t%s %s PRx NCSUB_OUT_OF_RANGE";
    case NCSUB_HEARTBEAT:
      return "\t%s %s PRx NCSUB_HEARTBEAT";
    case NCSUB_CANCEL_LINK:
      return "\t%s %s PRx NCSUB_CANCEL_LINK";
    case NCSUB_PEER_ADDED:
      return "\t%s %s PRx NCSUB_PEER_ADDED";
    case NCSUB_REQ_PLANE_PARAMS:
      return "\t%s %s PRx NCSUB_REQ_PLANE_PARAMS";
    case NCSUB_FS_PACKET:
      return "\t%s %s PRx NCSUB_FS_PACKET";
    case NCSUB_FSX_PACKET:
      return "\t%s %s PRx NCSUB_FSX_PACKET";
    case NCSUB_MISC_PACKET:
      return "\t%s %s PRx NCSUB_MISC_PACKET";
    case NCSUB_PILOT_CHANGES2:
      return "\t%s %s PRx NCSUB_PILOT_CHANGES2";
    case NCSUB_PILOT_CHANGES_COMM:
      return "\t%s %s PRx NCSUB_PILOT_CHANGES_COMM";
    case NCSUB_IAM_INVISIBLE:
      return "\t%s %s PRx NCSUB_IAM_INVISIBLE";
    case NCSUB_IAM_VISIBLE:
      return "\t%s %s PRx NCSUB_IAM_VISIBLE";
    case NCSUB_TEST:
      return "\t%s %s PRx NCSUB_TEST";
    case NCSUB_LATENCY_REQ_ECHO:
      return "\t%s %s PRx NCSUB_LATENCY_REQ_ECHO";
    case NCSUB_LATENCY_ECHO:
      return "\t%s %s PRx NCSUB_LATENCY_ECHO";
    default:
      return nullptr;
  }
}

// The format attribute lets the compiler check each call's arguments against its format string.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* format, ...) {
  // The buffer starts zeroed. vsnprintf writes at most 255 characters plus the terminator, so a
  // longer line is cut rather than overflowing. An empty string comes back if formatting fails
  // before writing.
  std::array<char, 256> line{};
  va_list args;
  va_start(args, format);
  std::vsnprintf(line.data(), line.size(), format, args);
  va_end(args);
  return line.data();
}
}  // namespace

// Returns 1 when the frame is taken and 0 after a refusal or a protocol error. Logout and
// out-of-range frames are the exception: they return whether the way is still connected once they
// are handled. Bodies are checked only where a case reads them. Every other short body is a matter
// for the record reader of that case.
DWORD COrvSok::ProcessPilotFrame(const Frame& frame) {
  const FrameHeader& header = frame.header;
  // A frame of another type is rejected before TracePilotFrame runs, so it appears only as the
  // protocol error line and never as a PRx line.
  if (header.type != NCSMSG_PILOT) {
    const std::string line =
        Formatted("\t%s %s Rx NCSMSG_PILOT_XXX = %d / %d", LogTag(), Name(), header.type, header.subCode);
    ProtocolError(line.c_str(), header, "HRFP_100");
    return 0;
  }
  TracePilotFrame(header);
  // The gate compares sub-code values. Anything numbered at most NCSUB_LOGOUT passes without a
  // login; anything above it needs kWayLoggedIn. A refused frame disconnects the way through
  // RefusePilotFrame.
  if (header.subCode > kLastUngatedPilotSub && (LoggedInBits() & kWayLoggedIn) == 0) return RefusePilotFrame(header);
  // The hook set is fetched once for the whole switch. Each hook member is tested before it is
  // called, because any of them may be empty.
  const auto hooks = CurrentPeerTrafficHooks();
  switch (header.subCode) {
    case NCSUB_LOGIN:
      // A fresh login from the peer clears the peer state and all logged-in bits first. Without
      // this, OnPeerAdded would see the old bits and return 1 without admitting him again. An
      // acknowledgement keeps the bits.
      ResetPeerState();
      SetLoggedInBits(0);
      return PilotLoginReceived(frame);
    case NCSUB_LOGIN_ACK:
      return PilotLoginReceived(frame);
    case NCSUB_CANCEL_LINK:
      return PilotCancelReceived(frame);
    case NCSUB_PEER_ADDED:
      return PilotPeerAddedReceived();
    case NCSUB_LOGOUT:
    case NCSUB_OUT_OF_RANGE:
      // The body must at least hold the callsign record, and a skipped body never qualifies.
      // Either failure breaks out of the switch to the short-body error below.
      if (frame.bodySkipped || frame.body.size() < kPilotCallsignBodySize) break;
      OnPilotOutOfRange(header.subCode, frame.body);
      return IsConnected() ? 1 : 0;
    case NCSUB_HEARTBEAT:
    case NCSUB_LATENCY_ECHO:
    // These frames carry nothing to act on, and receiving them is all that is needed.
    case NCSUB_TEST:
      return 1;
    case NCSUB_REQ_PLANE_PARAMS:
      // The position tick is sent only while kWayLoggedIn is set and a sendPositionTick hook
      // exists. Otherwise the request is still taken and returns 1.
      if ((LoggedInBits() & kWayLoggedIn) != 0 && hooks->sendPositionTick) hooks->sendPositionTick(*this);
      return 1;
    case NCSUB_FS_PACKET:
    case NCSUB_FSX_PACKET:
    case NCSUB_MISC_PACKET:
      return PilotPacketReceived(frame);
    case NCSUB_PILOT_CHANGES2:
      return PilotChanges2Received(frame);
    case NCSUB_IAM_VISIBLE:
      if (hooks->peerVisible) hooks->peerVisible(*this);
      return 1;
    case NCSUB_IAM_INVISIBLE:
      if (hooks->peerInvisible) hooks->peerInvisible(*this);
      return 1;
    case NCSUB_PILOT_CHANGES_COMM:
      return PilotCommReceived(frame);
    case NCSUB_LATENCY_REQ_ECHO:
      // The probe count grows for each request. The answer goes back as a header-only
      // NCSUB_LATENCY_ECHO frame.
      ++pilot_.latencyProbes;
      SendToPilot(NCSUB_LATENCY_ECHO);
      return 1;
    default: {
      // RxLine gave no text for this sub-code, so TracePilotFrame has already printed an
      // unknown-frame line before this error.
      const std::string line = Formatted("%s %s System Error SYSERR_%d : %d / %d ", LogTag(), Name(),
                                         kSyserrUnknownPilotSub, header.type, header.subCode);
      ProtocolError(line.c_str(), header, "HRFP_200");
      return 0;
    }
  }
  // A body too short for its record.
  const std::string line = Formatted("%s %s System Error SYSERR_%d : %d / %d ( length %u )", LogTag(), Name(),
                                     kSyserrShortPilotBody, header.type, header.subCode,
                                     static_cast<unsigned>(header.length));
  // Only the logout and out-of-range case reaches this point, through its break.
  ProtocolError(line.c_str(), header, "HRFP_LEN");
  return 0;
}

void COrvSok::TracePilotFrame(const FrameHeader& header) {
  const char* line = RxLine(header.subCode);
  if (FrameTraced(PilotVerbose())) {
    if (line != nullptr) {
      PilotTextf(kColourNormal, kPilotNewLine, line, LogTag(), Name());
    } else {
      PilotTextf(kColourNormal, kPilotNewLine, "\t%s %s Rx NCSMSG_PILOT_??? ( %d )", LogTag(), Name(), header.subCode);
    }
  } else if (line == nullptr) {
    PilotTextf(kColourNormal, kPilotNewLine, "\t\t \t%s %s Rx NCSMSG_PILOT_YYY = %d / %d", LogTag(), Name(),
               header.type, header.subCode);
  }
}

// Pause, then zero the stop countdown, then disconnect. Returns 0 so the caller sees the frame as
// not taken.
DWORD COrvSok::RefusePilotFrame(const FrameHeader& header) {
  if (PilotVerbose()) {
    PilotTextf(kColourNormal, kPilotNewLine, "\t\t %s %s RxPilNL %d / %d", LogTag(), Name(), header.type,
               header.subCode);
  }
  Pause(kPilotRefusePauseMs);
  SetStopCountdown(0);
  Disconnect("HRFP_0");
  return 0;
}

// ---- The login exchange ----

DWORD COrvSok::PilotLoginReceived(const Frame& frame) {
  const std::uint8_t subCode = frame.header.subCode;
  LoginRecordBytes bytes{};
  // A record that fails to decompress is traced with the reader's code. It returns 1, not a
  // protocol error, and nothing from the frame is stored.
  const std::int32_t read = ReadCompressedRecord(frame, bytes);
  if (read != kRecordOk) {
    PilotTextf(kColourError, kPilotNewLine, "%s %s Error code : DEZERR_00 / %d.", LogTag(), Name(),
               static_cast<int>(read));
    return 1;
  }
  PilotLoginRecord login;
  ReadPilotLoginRecord(bytes, login);
  // OnPeerAdded does not take the login as an argument. It reads it back from pilot_.peerLogin, so
  // the bytes must be stored before that call.
  pilot_.peerLogin = bytes;
  // Radios and the server name are taken before admission, so they are kept even when OnPeerAdded
  // later fails.
  TakePilotRadios(RadioSelectionFromOptions(login.login.optionBits), login.login.com1, login.login.com2);
  if (record_ != nullptr) {
    WayTableGuard guard;
    CopyToField(record_->serverName, login.login.identity.passwordOrServer);
  }
  // Only negative results are printed. The non-negative codes 1, 10 and 1000 pass silently.
  const std::int32_t result = OnPeerAdded(subCode);
  if (result < 0) {
    PilotTextf(kColourError, kPilotNewLine,
               subCode == NCSUB_LOGIN ? "%s %s Pilot %s : Could not login (Error code %d)"
                                      : "%s %s Pilot %s : Could not acknowledge login (Error code %d)",
               LogTag(), Name(), login.login.identity.callsign.c_str(), static_cast<int>(result));
  }
  // The login timeout is set whatever the admission result, including after a failure.
  pilot_.timeoutSeconds = kPilotTimeoutLogin;
  return 1;
}

// Result codes: -1 means no way record. 1 means one of the logged-in bits is already set. 10 means
// another way holds the callsign (checked on NCSUB_LOGIN only). -20 means no multiplayer session:
// the link is cancelled and a disconnect requested. -50 means the simulator peer could not be
// created. 1000 means the peer was admitted.
std::int32_t COrvSok::OnPeerAdded(std::uint8_t subCode) {
  if (record_ == nullptr) return -1;
  if ((LoggedInBits() & (kWayLoggedIn | kWayLoggedInPeer)) != 0) return 1;
  PilotLoginRecord login;
  ReadPilotLoginRecord(pilot_.peerLogin, login);
  const std::string& callsign = login.login.identity.callsign;
  if (subCode == NCSUB_LOGIN) {
    WayTableGuard guard;
    const std::int32_t holder = LookupWayByCallsign(callsign);
    // The lookup and the comparison run under the table guard. A negative holder means no way
    // holds the callsign, and the way itself holding it is allowed. Example: way 3 gets a login
    // whose callsign way 5 holds. The lookup gives 5, 5 is not 3, so 10 is returned and no bit is
    // set.
    if (holder >= 0 && holder != WayId()) return 10;
  }
  if (!SessionOpen()) {
    PilotTextf(kColourNormal, kPilotNewLine,
               "Pilot %s tried to add you to his session but you were not connected to your multiplayer session.",
               callsign.c_str());
    SendToPilot(NCSUB_CANCEL_LINK, kCancelNotInSession);
    RequestDisconnect("OCANCLNK1");
    Pause(kPilotSettleMs);
    return -20;
  }
  // The peer bit is set before the record is filled and the simulator peer is created. A later
  // acknowledgement therefore returns 1 early at the check above.
  SetLoggedInBits(LoggedInBits() | kWayLoggedInPeer);
  FillRecordFromLogin(login, subCode);
  // Only a login renames the way after the callsign. An acknowledgement keeps the name.
  if (subCode == NCSUB_LOGIN) NameAfterCallsign();
  const auto hooks = CurrentPeerTrafficHooks();
  if (hooks->updateSimPairOffsets) hooks->updateSimPairOffsets(*this);
  // Without an addPeerInSim hook, the way's own id stands in as the result, so admission then
  // fails only if that id is negative.
  const std::int32_t added = hooks->addPeerInSim ? hooks->addPeerInSim(*this) : WayId();
  if (added < 0) {
    std::array<char, kWayNameSize + 1> peer{};
    PilotRecordCallsign(peer);
    PilotTextf(kColourNormal, kPilotNewLine, "Error code %d : Could not create a peer for Pilot %s.",
               static_cast<int>(added), peer.data());
    CancelPeerLink();
    return -50;
  }
  return 1000;
}

// This writes through record_ without a null check. OnPeerAdded returns -1 on a null record before
// calling it. The simulator code picks the layout: 2006 or above reads the attitude word at byte
// 20 of the newer position record. Example: 2004 is below 2006, so it reads byte 36 of the older
// record and uses the older unpacking.
void COrvSok::FillRecordFromLogin(const PilotLoginRecord& login, std::uint8_t subCode) {
  const LoginRecord& part = login.login;
  const IdentityBlock& identity = part.identity;
  const PilotLoginExtras& extras = login.extras;
  const bool newerFamily = static_cast<std::int32_t>(part.simulatorCode) >= 2006;
  const std::uint32_t attitudeWord =
      newerFamily ? GetU32(extras.position.data() + 20) : GetU32(extras.olderPosition.data() + 36);
  const UnpackedAttitude attitude =
      newerFamily ? UnpackPositionAttitude(attitudeWord) : UnpackOlderAttitude(attitudeWord);
  WayPosition first;
  first.latitude = part.latitude;
  first.longitude = part.longitude;
  first.altitude = part.altitudeFeet;
  first.pitch = attitude.pitch;
  first.bank = attitude.bank;
  first.heading = attitude.heading;
  const std::uint32_t address = PeerAddress().sin_addr.s_addr;

  WayTableGuard guard;
  WayRecord& record = *record_;
  record.peerKind = 'P';
  // A zero address leaves the previously stored peer address in place.
  if (address != 0) record.peerAddress = address;
  // An answer keeps the callsign the node named the way for.
  if (subCode == NCSUB_LOGIN || FieldText(record.callsign).empty()) CopyToField(record.callsign, identity.callsign);
  CopyToField(record.peerLogin, identity.login);
  CopyToField(record.serverName, identity.passwordOrServer);
  CopyToField(record.firstName, identity.firstName);
  CopyToField(record.lastName, identity.lastName);
  record.simulatorCode = static_cast<std::int32_t>(part.simulatorCode);
  // The current and announced aircraft start with the same category, title and type codes.
  for (WayAircraft* aircraft : {&record.current, &record.announced}) {
    aircraft->category = extras.category;
    CopyToField(aircraft->title, part.title);
    CopyToField(aircraft->icaoType, part.icaoType);
    CopyToField(aircraft->classCode, part.classCode);
  }
  WayPilotInfo& pilot = record.pilot;
  // Set to 0 when the pilot sent the login and 1 when he answered ours with an acknowledgement.
  pilot.loginDirection = subCode == NCSUB_LOGIN ? 0 : 1;
  pilot.versionBytes = {identity.versionMajor, identity.versionMinor, identity.versionBuild,
                        static_cast<std::uint8_t>(identity.versionLetter)};
  pilot.versionWord = PeerVersionWord(identity);
  pilot.machineId = identity.machineId;
  pilot.listenPort = identity.listenPort;
  pilot.tokenByte = KeptTokenByte(identity.serverToken);
  pilot.transponderMode = part.transponderMode;
  pilot.transponderCode = part.transponderCode;
  pilot.uploadBandwidth = part.uploadBandwidth;
  CopyToField(pilot.shortCode, part.shortCode);
  pilot.olderPosition = extras.olderPosition;
  pilot.position = extras.position;
  pilot.onGround = (part.optionBits & kLoginOnGround) != 0;
  // Every history slot is filled with the login fix and the count is set to 1. This leaves no
  // entry from an earlier pilot of this record.
  pilot.positionValid = true;
  record.position = first;
  record.positionHistory.fill(first);
  record.historyCount = 1;
  // The invisible flag is set or cleared on every login, so a flag left by the previous pilot does
  // not carry over.
  if ((part.optionBits & kLoginSpecialObserver) != 0) {
    record.stateFlags |= kWayInvisible;
  } else {
    record.stateFlags &= ~kWayInvisible;
  }
  // A removal asked for the pilot before him must not make this one's AI
  // aircraft look asked-for when the plug-in drops it.
  record.stateFlags &= ~kWayAiRemovalRequested;
}

// The radios are always kept in pilot_, even with no way record. The record copy, the kHz values
// and the voice bits are written only when a record exists, under the table guard.
void COrvSok::TakePilotRadios(std::uint8_t selection, std::string_view com1, std::string_view com2) {
  pilot_.radioSelection = selection;
  CopyToField(pilot_.com1, com1);
  CopyToField(pilot_.com2, com2);
  if (record_ == nullptr) return;
  WayTableGuard guard;
  WayPilotInfo& pilot = record_->pilot;
  pilot.radioSelection = selection;
  pilot.com1 = pilot_.com1;
  pilot.com2 = pilot_.com2;
  pilot.com1Khz = FrequencyKhz(FieldText(pilot.com1));
  pilot.com2Khz = FrequencyKhz(FieldText(pilot.com2));
  // Voice finds its listeners by these: the frequencies and the selection.
  record_->frequencyA = pilot.com1;
  record_->frequencyB = pilot.com2;
  std::uint32_t listen = 0;
  if ((selection & kPilotRadioCom1) != 0) listen |= kWayVoiceCom1;
  if ((selection & kPilotRadioCom2) != 0) listen |= kWayVoiceCom2;
  if ((selection & kPilotRadioBoth) != 0) listen |= kWayVoiceBothComs;
  // Only the radio bits are replaced, and other voice flags are kept. Example: a selection with
  // the COM1 and both-radios bits gives kWayVoiceCom1 or kWayVoiceBothComs, with kWayVoiceCom2
  // cleared.
  record_->voiceFlags = (record_->voiceFlags & ~kWayVoiceRadioBits) | listen;
}

// ---- The other frames ----

DWORD COrvSok::PilotCancelReceived(const Frame& frame) {
  std::uint32_t reason = 0;
  // A skipped body is an error even when the reason was read, and the error uses the same
  // short-body code as ProcessPilotFrame.
  if (ReadCancelLinkBody(frame.body, reason) != kNodeRecordOk || frame.bodySkipped) {
    const std::string line = Formatted("%s %s System Error SYSERR_%d : %d / %d ( length %u )", LogTag(), Name(),
                                       kSyserrShortPilotBody, frame.header.type,
                                       frame.header.subCode, static_cast<unsigned>(frame.header.length));
    ProtocolError(line.c_str(), frame.header, "HRFP_LEN");
    return 0;
  }
  std::array<char, kWayNameSize + 1> peer{};
  PilotRecordCallsign(peer);
  if (PilotVerbose()) {
    PilotTextf(kColourError, kPilotNewLine, "%s %s Link with pilot %s canceled, reason :", LogTag(), Name(),
               peer.data());
  } else {
    PilotTextf(kColourError, kPilotNewLine, "Link with pilot %s canceled, reason :", peer.data());
  }
  // The reason text follows the heading in error colour without the new-line flag.
  PilotText(kColourError, 0, CancelReasonText(reason).c_str());
  // A cancel always ends the link, and the return of 0 marks the frame as not taken.
  Disconnect("CANCLNK");
  return 0;
}

DWORD COrvSok::PilotPeerAddedReceived() {
  // Only a peer this way has admitted can say that he added us (the bit of
  // the admission goes once his AI aircraft is created and he is logged in).
  if ((LoggedInBits() & (kWayLoggedIn | kWayLoggedInPeer)) == 0) return 1;
  // The hooks run only for the first PEER_ADDED after the flag is cleared. Later ones only renew
  // the timeout below.
  if (!pilot_.peerAdded) {
    pilot_.peerAdded = true;
    const auto hooks = CurrentPeerTrafficHooks();
    if (hooks->sendPositionTick) hooks->sendPositionTick(*this);
    if (hooks->refreshOwnFlagBits) hooks->refreshOwnFlagBits();
    if (hooks->sendMyIdentity) hooks->sendMyIdentity(*this, "NCSPA");
  }
  pilot_.timeoutSeconds = kPilotTimeoutAdded;
  return 1;
}

DWORD COrvSok::PilotPacketReceived(const Frame& frame) {
  const FrameHeader& header = frame.header;
  // The limit is checked against the header's length, not the body's size. A skipped body is
  // refused the same way.
  if (header.length > kPilotPacketLimit || frame.bodySkipped) {
    const std::string line = Formatted("%s %s System Error SYSERR_%d : %d / %d ( length %u )", LogTag(), Name(),
                                       kSyserrPacketTooLong, header.type, header.subCode,
                                       static_cast<unsigned>(header.length));
    ProtocolError(line.c_str(), header, "HRFP_210");
    return 0;
  }
  // The packet count is the hooks' to keep, in the one hold of the lock each record takes.
  const auto hooks = CurrentPeerTrafficHooks();
  const std::span<const std::uint8_t> packet(frame.body);
  // NCSUB_MISC_PACKET passes the checks but calls no hook, and an FS or FSX packet without its
  // hook is dropped. All of them return 1.
  if (header.subCode == NCSUB_FS_PACKET && hooks->fsPacket) hooks->fsPacket(*this, packet);
  if (header.subCode == NCSUB_FSX_PACKET && hooks->fsxPacket) hooks->fsxPacket(*this, packet);
  return 1;
}

DWORD COrvSok::PilotChanges2Received(const Frame& frame) {
  PilotChanges2Bytes bytes{};
  // The result is ignored: this frame is always taken.
  ReadCompressedRecord(frame, bytes);  // read and discarded; a bad record is traced there
  return 1;
}

DWORD COrvSok::PilotCommReceived(const Frame& frame) {
  PilotChangesCommBytes bytes{};
  // A bad record is ignored and still returns 1, leaving the radios unchanged.
  if (ReadCompressedRecord(frame, bytes) != kRecordOk) return 1;
  const PilotChangesComm comm = ReadPilotChangesComm(bytes);
  TakePilotRadios(comm.selection, comm.com1, comm.com2);
  return 1;
}
