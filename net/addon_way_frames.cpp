// The add-on link on a peer way: a local add-on program calls the listening
// port like a peer, logs in with its own frames, selects the speed and
// heading it wants and asks for the own aircraft and the pilots around.
#include <arpa/inet.h>

#include <cstdarg>
#include <string>

#include "base/format_text.h"
#include "base/klib_settings.h"
#include "base/trusted_addresses.h"
#include "net/addon_link.h"
#include "net/frame_codes.h"
#include "net/orv_sok.h"
#include "net/pilot_link.h"
#include "net/way_table_lock.h"

namespace {
// Zero and all ones read the same in either byte order, so both are compared directly with the
// network-order address that ClassifyAddonAddress receives.
constexpr std::uint32_t kAnyAddress = 0;
constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFFu;
// Kept in host order. ClassifyAddonAddress passes it through htonl before it is stored as a peer
// address.
constexpr std::uint32_t kLoopbackHostOrder = 0x7F000001u;
// Applies only when the add-on trace is off: the way waits this long before an unknown code ends
// the link.
constexpr DWORD kUnknownCodeExtraPauseMs = 100;

// Each call reads the trace bit afresh, so a change to the settings applies from the next frame.
bool AddonTrace() { return Klib().TraceBit(kAddonTraceBit); }
bool LoginTrace() { return Klib().TraceBit(0); }

// Lists the only codes an add-on may send. Codes the way only sends, such as the login answer or
// the link cancel, count as unknown when they arrive.
bool KnownReceivedCode(std::uint8_t code) {
  switch (code) {
    case DS_CMD_LOGIN:
    case DS_CMD_LOGOUT:
    case DS_CMD_COMMON:
    case DS_CMD_FLIGHT_DYNAMICS:
    case DS_CMD_AI:
      return true;
    default:
      return false;
  }
}

// What a selection is called in its line.
const char* SelectionText(std::uint8_t subCode) {
  // Gives null for any code that is not a selection. AddonCommonReceived calls this only after one
  // of the five selection cases, so the null never reaches its line.
  switch (subCode) {
    case kAddonSelectIndicatedSpeed:
      return "Indicated Speed";
    case kAddonSelectTrueAirspeed:
      return "True AirSpeed";
    case kAddonSelectGroundSpeed:
      return "Ground Speed";
    case kAddonSelectMagneticHeading:
      return "magnetic heading";
    case kAddonSelectTrueHeading:
      return "true heading";
    default:
      return nullptr;
  }
}
}  // namespace

AddonAddressVerdict ClassifyAddonAddress(std::uint32_t addressNetOrder) {
  const int kind = ClassifyPeerAddress(addressNetOrder);
  if (kind == 0 && addressNetOrder != kAnyAddress && addressNetOrder != kBroadcastAddress) return {false, 0};
  return {true, kind == 1 ? htonl(kLoopbackHostOrder) : addressNetOrder};
}

// The text is passed as the argument of "%s", so a '%' in an add-on's name is printed as it stands
// and never read as a format.
void COrvSok::AddonText(const char* text) { TraceLine("%s", text); }

void COrvSok::AddonTextf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatTextV(format, args);
  va_end(args);
  AddonText(text.c_str());
}

// The peer kind 'A' is the one a controller login stores on the record, so a way that has already
// become a controller's link can no longer take add-on frames.
bool COrvSok::MayCarryAddonLink() const {
  const char kind = PeerKind();
  return IsPeerWay(WayId()) && accepted_ && record_ != nullptr && kind != 'P' && kind != 'A';
}

// The checks run in a fixed order: the way gate, the known code, the login gate, then the address
// rule. Only after all four does the frame go to its handler. Every refusal returns 0, and a
// handled frame returns 1.
DWORD COrvSok::ProcessAddonFrame(const Frame& frame) {
  const FrameHeader& header = frame.header;
  // Only a call taken on the listening port may speak for an add-on, and
  // only before it has become a pilot's or a controller's link.
  if (!MayCarryAddonLink()) {
    const std::string line = FormatText("%s %s System Error SYSERR_7900 : %d / %d ", LogTag(), Name(), header.type,
                                        header.subCode);
    ProtocolError(line.c_str(), header, "HRFD_300");
    return 0;
  }
  // The sync switches before the code is checked, so it is already in place even when this frame
  // is then refused as unknown.
  SetFrameSync(AddonFrameMagic);
  // Counts every frame that passed the way gate, unknown ones included. TraceAddonFrame prints the
  // count as "[n]".
  ++addon_.framesReceived;
  const bool traced = AddonTrace();
  // Both branches end in a protocol error. Without the trace, the way first waits 100 ms and sets
  // the stop countdown to 0, and the error code is HRFD_110 instead of HRFD_100.
  if (!KnownReceivedCode(header.type)) {
    const char* format = traced ? "\t%s %s DRx DS_CMD_XXX = %d / %d" : "\t\t \t%s %s DRx DS_CMD_YYY = %d / %d";
    const std::string line = FormatText(format, LogTag(), Name(), header.type, header.subCode);
    if (!traced) {
      Pause(kUnknownCodeExtraPauseMs);
      SetStopCountdown(0);
    }
    ProtocolError(line.c_str(), header, traced ? "HRFD_100" : "HRFD_110");
    return 0;
  }
  if (FrameTraced(traced)) TraceAddonFrame(header);

  // Until the login has set kWayLoggedIn, any other known code ends the link at once with HRFD_0.
  if ((LoggedInBits() & kWayLoggedIn) == 0 && header.type != DS_CMD_LOGIN) {
    if (traced) AddonTextf("\t\t %s %s DRxNL %d / %d", LogTag(), Name(), header.type, header.subCode);
    Pause(kProtocolErrorPauseMs);
    SetStopCountdown(0);
    Disconnect("HRFD_0");
    return 0;
  }
  // This runs for the login frame too, so an add-on calling from an address that is not served is
  // dropped before its login is read.
  if (ApplyAddonAddressRule(header, PeerAddress().sin_addr.s_addr) == 0) return 0;

  switch (header.type) {
    case DS_CMD_LOGIN:
      return AddonLoginReceived(frame);
    case DS_CMD_COMMON:
      return AddonCommonReceived(header);
    case DS_CMD_FLIGHT_DYNAMICS: {
      // A body that was skipped or is shorter than the request ends the link through
      // AddonBodyHolds. The callsign is read only from the fixed-size start of the body.
      if (!AddonBodyHolds(frame, kAddonDynamicsRequestSize)) return 0;
      const std::string callsign =
          ReadAddonDynamicsCallsign(std::span(frame.body).first<kAddonDynamicsRequestSize>());
      SendAddonCommand(DS_CMD_FLIGHT_DYNAMICS, header.subCode, callsign);
      return 1;
    }
    case DS_CMD_AI:
      SendAddonCommand(DS_CMD_AI, header.subCode);
      return 1;
    default:  // DS_CMD_LOGOUT: nothing to do
      return 1;
  }
}

// Writes the same SYSERR_7900 line as the way gate in ProcessAddonFrame, but under its own error
// code.
DWORD COrvSok::RefuseNetworkFrameOnAddonLink(const FrameHeader& header) {
  // The add-on's login is no pilot's or controller's: a network frame here
  // would reach their handlers past their login gates.
  const std::string line =
      FormatText("%s %s System Error SYSERR_7900 : %d / %d ", LogTag(), Name(), header.type, header.subCode);
  ProtocolError(line.c_str(), header, "HRFD_310");
  return 0;
}

// Only known codes reach this method, because ProcessAddonFrame filters first, so the default
// branch stands for DS_CMD_AI.
void COrvSok::TraceAddonFrame(const FrameHeader& header) {
  const auto count = static_cast<int>(addon_.framesReceived);
  switch (header.type) {
    case DS_CMD_LOGIN:
      AddonTextf("\t%s %s DRx DS_CMD_LOGIN ( %d ) [ %d ]", LogTag(), Name(), header.subCode, count);
      break;
    case DS_CMD_LOGOUT:
      AddonTextf("\t%s %s DRx DS_CMD_LOGOUT [ %d ]", LogTag(), Name(), count);
      break;
    case DS_CMD_COMMON:
      AddonTextf("\t%s %s DRx DS_CMD_COMMON ( %d ) [ %d ]", LogTag(), Name(), header.subCode, count);
      break;
    case DS_CMD_FLIGHT_DYNAMICS:
      AddonTextf("\t%s %s DRx DS_CMD_FLIGHT_DYNAMICS ( %d ) [ %d ]", LogTag(), Name(), header.subCode, count);
      break;
    default:
      AddonTextf("\t%s %s DRx DS_CMD_AI ( %d ) [ %d ]", LogTag(), Name(), header.subCode, count);
      break;
  }
}

// Returns 0 after disconnecting an address that is not served. Otherwise it marks the link local
// and writes the kept address into the way's record under the table lock.
DWORD COrvSok::ApplyAddonAddressRule(const FrameHeader& header, std::uint32_t addressNetOrder) {
  const AddonAddressVerdict verdict = ClassifyAddonAddress(addressNetOrder);
  if (!verdict.served) {
    if (AddonTrace()) AddonTextf("\t\t %s %s DRxNA %d / %d", LogTag(), Name(), header.type, header.subCode);
    Disconnect("HRFD_1");
    return 0;
  }
  addon_.local = true;
  if (record_ != nullptr) {
    WayTableGuard guard;
    record_->stateFlags |= kWayLocalPeer;
    record_->peerAddress = verdict.keptAddress;
  }
  return 1;
}

// The announced header length goes into the error line, so a short frame can be told apart from a
// skipped body.
bool COrvSok::AddonBodyHolds(const Frame& frame, std::size_t size) {
  if (!frame.bodySkipped && frame.body.size() >= size) return true;
  const std::string line =
      FormatText("%s %s System Error SYSERR_7910 : %d / %d ( length %u )", LogTag(), Name(), frame.header.type,
                 frame.header.subCode, static_cast<unsigned>(frame.header.length));
  ProtocolError(line.c_str(), frame.header, "HERD_LEN");
  return false;
}

// An empty name cancels the link and flushes, yet still returns 1: the end of the link comes from
// the requested disconnect, not from the return value.
DWORD COrvSok::AddonLoginReceived(const Frame& frame) {
  if (!AddonBodyHolds(frame, kAddonLoginRecordSize)) return 0;
  const AddonLogin login = ReadAddonLogin(std::span(frame.body).first<kAddonLoginRecordSize>());
  if (LoginTrace()) {
    AddonTextf("\t %s %s  %s/%s/%s C%d S%d", LogTag(), Name(), login.textA.c_str(), login.textB.c_str(),
               login.name.c_str(), frame.header.type, frame.header.subCode);
  }
  if (login.name.empty()) {
    if (LoginTrace()) AddonTextf("%s %s Error code : DSYNC_00.", LogTag(), Name());
    SendAddonCommand(DS_CMD_CANCEL_LINK, 0);
    RequestDisconnect("OCANCLNK3");
    Pause(kPilotSettleMs);
    Flush(0);
    return 1;
  }
  // The buffer is cleared first and at most size minus 1 characters are copied, so the name always
  // ends in a NUL. With 32 bytes, a 40-character name is cut to 31.
  addon_.name.fill('\0');
  login.name.copy(addon_.name.data(), addon_.name.size() - 1);
  // The way goes by the add-on's name until it sleeps again.
  SetName(addon_.name.data());
  // The answer goes out before the logged-in bit is set, so SendAddonCommand builds it while the
  // way still counts as not logged in.
  SendAddonCommand(DS_CMD_LOGIN_ACK, 0);
  SetLoggedInBits(LoggedInBits() | kWayLoggedIn);
  AddonTextf("Addon %s v%d.%d.%d.%c connected.", addon_.name.data(), login.version[0], login.version[1],
             login.version[2], static_cast<char>(login.version[3]));
  return 1;
}

// A selection stores the kind and prints a line. The two asks answer with the kind in use. Any
// other sub-code is accepted silently.
DWORD COrvSok::AddonCommonReceived(const FrameHeader& header) {
  switch (header.subCode) {
    case kAddonSelectIndicatedSpeed:
      addon_.speedKind = kAddonSpeedIndicated;
      break;
    case kAddonSelectTrueAirspeed:
      addon_.speedKind = kAddonSpeedTrue;
      break;
    case kAddonSelectGroundSpeed:
      addon_.speedKind = kAddonSpeedGround;
      break;
    case kAddonSelectMagneticHeading:
      addon_.headingKind = kAddonHeadingMagnetic;
      break;
    case kAddonSelectTrueHeading:
      addon_.headingKind = kAddonHeadingTrue;
      break;
    case kAddonAskSpeedKind:
    case kAddonAskHeadingKind:
      SendAddonCommand(DS_CMD_COMMON, header.subCode);
      return 1;
    default:
      return 1;
  }
  AddonTextf("%s has selected %s", addon_.name.data(), SelectionText(header.subCode));
  return 1;
}
