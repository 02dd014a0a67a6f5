// The thread messages of a controller way and the frames it sends: the
// login and its acknowledgement, the own flight plan, the held flight strip,
// the position report, the changed items, the heartbeat and the logout.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/klib_settings.h"
#include "core/flight_plan.h"
#include "core/nearest_airport.h"
#include "core/own_aircraft_state.h"
#include "core/text_fields.h"
#include "net/controller_records.h"
#include "net/controller_state.h"
#include "net/frame_codes.h"
#include "net/orv_sok.h"
#include "net/own_aircraft_report.h"
#include "net/pilot_records.h"
#include "net/sim_info_items.h"

namespace {
// System error number shown in the error line when SendToAtc meets a sub-code that has no case of
// its own.
constexpr int kSyserrUnknownAtcSend = 5800;
// Returned for such a sub-code. It is kept apart from 0, which the send paths return when the link
// is down or when there is nothing to send.
constexpr std::int32_t kSendRefused = -1;
// Cap on the posted bytes that one THRDMSG_NODE_PILOT message forwards. With word3 at 10000 and
// 6000 bytes queued, 4096 bytes are popped and the rest is dropped.
constexpr std::uint32_t kPostedDataLimit = 4'096;

// Gives the printf format, taking LogTag and Name, for each sub-code that is traced by name alone.
// A nullptr sends TraceAtcSend to its numbered line. NCSUB_LOGIN is not listed because it is
// traced together with the peer's callsign.
const char* TxLine(std::uint8_t subCode) {
  switch (subCode) {
    case NCSUB_LOGIN_ACK:
      return "\t%s %s Tx NCSUB_LOGIN_ACK";
    case NCSUB_LOGOUT:
      return "\t%s %s Tx NCSUB_LOGOUT";
    case NCSUB_FLIGHT_PLAN:
      return "\t%s %s Tx NCSUB_FLIGHT_PLAN";
    case NCSUB_FLIGHT_STRIP:
      return "\t%s %s Tx NCSUB_FLIGHT_STRIP";
    case NCSUB_PILOT_CHANGES:
      return "\t%s %s Tx NCSUB_PILOT_CHANGES";
    default:
      return nullptr;
  }
}

// Clamps to 0..65535 and rounds to the nearest integer. NaN, infinities, zero and negatives give
// 0, and anything from 65535 up gives 65535. So 359.6 becomes 360, 0.4 becomes 0 and 70000 becomes
// 65535.
std::uint16_t Rounded16(double value) {
  if (!std::isfinite(value) || value <= 0.0) return 0;
  return value >= 65535.0 ? 65535 : static_cast<std::uint16_t>(std::lround(value));
}

AtcPositionReport OwnPositionReport() {
  // Every field of the report is read from this one local snapshot, so the fields agree with each
  // other.
  const OwnAircraftSnapshot own = g_ownAircraft().Snapshot();
  AtcPositionReport report;
  const double altitude = own.flight.altitudeFeet;
  // The altitude is kept only when it is finite and inside (0, 4e9), so that it fits the unsigned
  // 32-bit field. For example -12 or NaN gives 0, and 35000.4 gives 35000.
  report.altitudeFeet = std::isfinite(altitude) && altitude > 0.0 && altitude < 4.0e9
                            ? static_cast<std::uint32_t>(std::lround(altitude))
                            : 0;
  report.valueM = Rounded16(own.flight.valueM);
  report.speedKnots = Rounded16(own.flight.speed1Knots);
  report.trueHeading = Rounded16(own.flight.trueHeading);
  report.latitude = own.flight.latitude;
  report.longitude = own.flight.longitude;
  // Any nonzero on-ground value is sent as exactly 1.
  report.onGround = own.working.onGround != 0 ? 1 : 0;
  return report;
}

// Builds the strip that NCSUB_FLIGHT_STRIP sends. The callsign is always the one given. Without a
// held strip, every other field keeps its FlightStrip default.
FlightStrip EchoedStrip(const std::string& ownCallsign) {
  FlightStrip strip;
  strip.callsign = ownCallsign;
  if (const std::optional<WayRecord> held = HeldFlightStrip()) {
    const WayControllerInfo& c = held->controller;
    // The echo tells what the pilot was told: instructions, or to resume his
    // own navigation (never instructions he was not given).
    strip.kind = c.stripKind == kStripInstructions ? kStripInstructions : 0;
    // The strip's fixed text fields are copied through FieldText into owned strings, so the result
    // does not point into the held record.
    strip.controller = std::string(FieldText(c.stripController));
    strip.waypoint = std::string(FieldText(c.stripWaypoint));
    strip.heading = c.stripHeading;
    strip.altitudeFeet = c.stripAltitudeFeet;
    strip.minimumSpeed = c.stripMinimumSpeed;
    strip.maximumSpeed = c.stripMaximumSpeed;
    strip.transponder = c.stripTransponder;
  }
  return strip;
}
}  // namespace

// ---- Thread messages ----

DWORD COrvSok::AtcWayProcessMessage(const DMessage& message) {
  // Returns 1 for each message served here and 0 to leave the message to the caller. A
  // THRDMSG_DISCONNECTION with a nonzero param is one such case.
  switch (message.id) {
    case THRDMSG_CONNECT:
      atc_.leaving = false;
      // The login is written first. The flight plan and the strip are posted to this way's own
      // queue, so they go out while later messages are served, behind the login.
      SendToAtc(NCSUB_LOGIN);
      Post(this, this, THRDMSG_FLIGHT_PLAN, 0, 0, "PZGN1005");
      // The strip follows the login only when an instruction strip is held.
      if (HoldsInstructionStrip()) Post(this, this, THRDMSG_FLIGHT_STRIP, 0, 0, "PZGN1006");
      return 1;
    case THRDMSG_FLIGHT_PLAN:
      SendToAtc(NCSUB_FLIGHT_PLAN);
      return 1;
    case THRDMSG_FLIGHT_STRIP:
      SendToAtc(NCSUB_FLIGHT_STRIP);
      return 1;
    case THRDMSG_NODE_PILOT: {
      // The sub-code travels in param, and only its low byte is kept.
      const auto subCode = static_cast<std::uint8_t>(message.param);
      // The changed items come as a mask in the third word, never as data.
      if (subCode == NCSUB_PILOT_CHANGES) {
        DropPendingPayload();
        if ((LoggedInBits() & kWayLoggedIn) != 0) SendToAtc(subCode, message.word3);
        return 1;
      }
      // The data is what the poster gave, bounded by the queue and the limit.
      const std::uint32_t length = std::min({message.word3, PendingPayload(), kPostedDataLimit});
      std::vector<std::uint8_t> data(length);
      // With a length of 0 the vector stays empty and nothing is popped.
      if (length > 0) PopData(data.data(), length);
      // Bytes beyond the limit are discarded here, after the pop.
      DropPendingPayload();
      // The payload is consumed whether or not the way is logged in. Only the send depends on the
      // kWayLoggedIn bit.
      if ((LoggedInBits() & kWayLoggedIn) != 0) SendToAtc(subCode, 0, data);
      return 1;
    }
    case THRDMSG_HEARTBEAT:
      // Heartbeats go out only while kWayLoggedIn is set.
      if ((LoggedInBits() & kWayLoggedIn) != 0) SendToAtc(NCSUB_HEARTBEAT);
      return 1;
    case THRDMSG_LOGOUT:
    case THRDMSG_LEAVE:
      // A logout and a leave end the link by the same sequence.
      AtcLogoutAndClose();
      return 1;
    case THRDMSG_DISCONNECTION:
      // A nonzero param is not served here; the method returns 0 so the message is handled
      // elsewhere.
      if (message.param != 0) return 0;
      AtcDisconnection(message);
      return 1;
    case THRDMSG_WAY_TEST:
      AtcTestMessage(message);
      return 1;
    default:
      return 0;
  }
}

void COrvSok::AtcLogoutAndClose() {
  // A way whose link is down has nobody to leave; a close would only end
  // whatever the way takes up next.
  if (!IsConnected()) return;
  // The logout frame is flushed out of the send ring before the login bits are cleared and the
  // socket is closed.
  SendToAtc(NCSUB_LOGOUT);
  Flush(1557);
  SetLoggedInBits(LoggedInBits() & ~(kWayLoggedIn | kWayLoggedInPeer));
  Pause(kPilotSettleMs);
  // Received bytes still in the ring are dropped before the disconnect.
  ResetRx();
  Disconnect("o_PMA");
}

void COrvSok::AtcDisconnection(const DMessage& message) {
  // Pops the reason text that the message carries. "controller" names the warning box that is
  // shown for an overlong text.
  const std::string text = PopReasonText(message, "controller");
  // Held through the whole sequence. Only the outermost LinkEnd captures the way's allocation, so
  // the nested LinkEnd in OnDisconnection and its ClearEndingRecord use the allocation as it was
  // before OnAtcDropped ran.
  const LinkEnd end(*this);
  OnAtcDropped();
  std::array<char, kSocketReasonSize> reason{};
  // snprintf cuts the prefixed reason to kSocketReasonSize - 1 characters and always terminates
  // it.
  std::snprintf(reason.data(), reason.size(), "AWTSC: %s.", text.c_str());
  OnDisconnection(reason.data());
  ResetWay("DISCONNECTION");
  // ThreadTaskEachSecond counts this down once per second and calls GoToSleep when it reaches 0.
  SetSleepCountdown(kDisconnectionSleepSeconds);
}

void COrvSok::AtcTestMessage(const DMessage& message) {
  // Never more than the message holds, nor more than the line's 128 bytes.
  const std::uint32_t length = std::min({message.word3, PendingPayload(), kTestMessageTextLimit});
  // The array is one byte longer than the limit, so text[length] always falls inside it, even at
  // the full limit.
  std::array<char, kTestMessageTextLimit + 1> text{};
  if (length > 0) PopData(text.data(), length);
  DropPendingPayload();
  text[length] = '\0';
  PilotTextf(kColour24, kPilotNewLine | kPilotBold, "\t%s %s AMSG_TESTING %s.", LogTag(), Name(), text.data());
}

// ---- Sending ----

std::int32_t COrvSok::SendToAtc(std::uint8_t subCode, std::uint32_t value, std::span<const std::uint8_t> data) {
  // This header is also what SetOutgoingHeader records after a send that went out.
  FrameHeader header;
  header.type = NCSMSG_ATC;
  header.subCode = subCode;
  // Stays 0 when nothing goes out. Some cases return early with 0 or with a negative error.
  std::int32_t sent = 0;
  switch (subCode) {
    case NCSUB_LOGIN:
    case NCSUB_LOGIN_ACK:
      // The login and its acknowledgement carry the same record, built fresh from BuildPilotLogin
      // on each send.
      sent = SendAtcPacked(subCode, WritePilotLoginRecord(BuildPilotLogin()));
      break;
    case NCSUB_LOGOUT:
    case NCSUB_HEARTBEAT:
      // Header-only frames. When the link is down, 0 is returned before anything is written.
      if (!IsConnected()) return 0;
      sent = SendFrame(header, {});
      break;
    case NCSUB_POSITION_REPORT: {
      AtcPositionReportBytes report{};
      // Bytes given by the caller are used only when they are exactly one report long. Any other
      // size, including empty data, builds the report from the own aircraft.
      if (data.size() == kAtcPositionReportSize) {
        std::copy(data.begin(), data.end(), report.begin());
      } else {
        report = WriteAtcPositionReport(OwnPositionReport());
      }
      sent = SendAtcPacked(subCode, report);
      break;
    }
    case NCSUB_FLIGHT_PLAN: {
      const FlightPlanRecord plan = CurrentFlightPlan();
      // A plan without flight rules is not a plan yet: nothing goes out.
      if (!FlightPlanHasRules(plan)) return 0;
      sent = SendAtcPacked(subCode, WriteFlightPlanPacket(PilotCallsign(), WriteFlightPlanRecord(plan)));
      break;
    }
    case NCSUB_FLIGHT_STRIP:
      sent = SendAtcPacked(subCode, WriteFlightStrip(EchoedStrip(PilotCallsign())));
      break;
    case NCSUB_PILOT_CHANGES: {
      if (!IsConnected()) return 0;
      // One whole frame per changed item, as the node is told.
      const std::vector<std::uint8_t> frames = WriteSimInfoItems(
          FrameSync(), header, value, ReportOwnAircraft(g_ownAircraft().Snapshot(), CurrentNearestAirport()));
      // When no bytes were written, nothing is sent and 0 is returned.
      if (frames.empty()) return 0;
      sent = Send(frames.data(), static_cast<std::uint32_t>(frames.size()), true, "ATCI");
      if (sent < 0) return sent;
      // After a send with no error, the result is 1 only if the link is still up.
      sent = IsConnected() ? 1 : 0;
      break;
    }
    default:
      // An unknown sub-code writes the error line and returns -1, with no trace line and no
      // recorded header.
      PilotTextf(kColourError, kPilotNewLine, "%s %s System Error SYSERR_%d : %d / %d ", LogTag(), Name(),
                 kSyserrUnknownAtcSend, NCSMSG_ATC, subCode);
      return kSendRefused;
  }
  // Only a send that went out records the outgoing header and writes the trace line.
  if (sent > 0) {
    SetOutgoingHeader(header);
    TraceAtcSend(subCode);
  }
  return sent;
}

std::int32_t COrvSok::SendAtcPacked(std::uint8_t subCode, std::span<const std::uint8_t> record) {
  // Returns 0 when the link is down. A negative result from SendCompressedRecord is shown in the
  // pilot text and then returned. This method never records the outgoing header; SendToAtc does
  // that.
  if (!IsConnected()) return 0;
  FrameHeader header;
  header.type = NCSMSG_ATC;
  header.subCode = subCode;
  const std::int32_t sent = SendCompressedRecord(header, record);
  if (sent < 0) PilotTextf(kColourError, kPilotNewLine, "ZAYAR01 : Error %d", static_cast<int>(sent));
  return sent;
}

void COrvSok::TraceAtcSend(std::uint8_t subCode) {
  // Writes nothing unless FrameTraced allows it at the AtcVerbose level.
  if (!FrameTraced(AtcVerbose())) return;
  if (subCode == NCSUB_LOGIN) {
    std::array<char, kWayNameSize + 1> peer{};
    // The login line names the peer from the pilot record. The extra byte keeps a full-length
    // callsign terminated.
    PilotRecordCallsign(peer);
    PilotTextf(kColourNormal, kPilotNewLine, "\t%s %s Tx NCSUB_LOGIN ( %s )", LogTag(), Name(), peer.data());
  } else if (const char* line = TxLine(subCode)) {
    PilotTextf(kColourNormal, kPilotNewLine, line, LogTag(), Name());
  } else {
    // Sub-codes without a named line are shown by their number.
    PilotTextf(kColourNormal, kPilotNewLine, "\t%s %s Tx NCSUB_P2A_XXX = %d", LogTag(), Name(), subCode);
  }
}
