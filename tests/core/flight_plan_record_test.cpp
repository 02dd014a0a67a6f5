// The flight-plan record's byte layout, its settings section and the amendment merge.
#include "core/flight_plan_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/flight_plan.h"
#include "core/flight_plan_airports.h"
#include "core/flight_plan_settings.h"
#include "core/protocol_text.h"
#include "support/child_process.h"

namespace {

// Assembles four bytes starting at `at`, lowest byte first (little-endian). Bytes 04 03 02 01 give
// 0x01020304. The caller keeps at + 3 inside the record.
std::uint32_t U32At(const FlightPlanRecordBytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Copies bytes until the first zero or until `size` bytes have been read, whichever comes first.
// An unterminated field therefore comes back as exactly `size` characters.
std::string TextAt(const FlightPlanRecordBytes& bytes, std::size_t at, std::size_t size) {
  std::string text;
  for (std::size_t i = at; i < at + size && bytes[i] != 0; ++i) text.push_back(static_cast<char>(bytes[i]));
  return text;
}

// Reads the file in binary mode, so the CRLF line ends the settings writer puts out stay in the
// text. A file that cannot be opened gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every field holds a value of its own, so a field written at a wrong offset shows.
FlightPlanRecord FullRecord() {
  FlightPlanRecord r;
  SetPlanText(r.aircraftType, "B738");
  // Four distinct bytes, so a wrong byte order or a shifted offset changes the value read back.
  r.aircraftIndex = 0x01020304;
  SetPlanText(r.flightType, "I");
  SetPlanText(r.altitude, "FL350");
  r.cruiseSpeed = 450;
  SetPlanText(r.departure, "LFPG");
  SetPlanText(r.destination, "EGLL");
  SetPlanText(r.alternate, "EGKK");
  // The eight time fields hold 11 to 18 in order, so two swapped fields cannot compare equal.
  r.proposedHour = 11;
  r.proposedMinutes = 12;
  r.actualHour = 13;
  r.actualMinutes = 14;
  r.enrouteHours = 15;
  r.enrouteMinutes = 16;
  r.fuelHours = 17;
  r.fuelMinutes = 18;
  SetPlanText(r.remarks, "RMK/TCAS");
  SetPlanText(r.route, "ABB UL612 BIG");
  r.numberAboard = 189;
  return r;
}

TEST(FlightPlanRecordLayout, EveryFieldLiesAtItsOffset) {
  const FlightPlanRecordBytes bytes = WriteFlightPlanRecord(FullRecord());
  // The record's byte array is fixed at 2328 bytes, checked when the test is compiled.
  static_assert(sizeof(bytes) == 2328);
  struct Number {
    std::size_t at;
    std::uint32_t value;
  };
  // The time fields are four-byte numbers, 4 apart from 112 to 140. The passenger count sits at
  // 2192, just past the route, which runs from 1168 for 1024 bytes.
  for (const Number& n : {Number{16, 0x01020304}, Number{88, 450}, Number{112, 11}, Number{116, 12}, Number{120, 13},
                          Number{124, 14}, Number{128, 15}, Number{132, 16}, Number{136, 17}, Number{140, 18},
                          Number{2192, 189}}) {
    SCOPED_TRACE(n.at);
    EXPECT_EQ(U32At(bytes, n.at), n.value);
  }
  // Offset 16 holds the lowest byte of 0x01020304, which pins the byte order.
  EXPECT_EQ(bytes[16], 0x04) << "little-endian";
  struct Text {
    std::size_t at;
    std::size_t size;
    const char* value;
  };
  // Each text is read up to its own size. The three airport codes take five bytes each at 96, 101
  // and 106, and remarks (144 + 1024) end where the route starts.
  for (const Text& t : {Text{8, 8, "B738"}, Text{20, 2, "I"}, Text{24, 64, "FL350"}, Text{96, 5, "LFPG"},
                        Text{101, 5, "EGLL"}, Text{106, 5, "EGKK"}, Text{144, 1024, "RMK/TCAS"},
                        Text{1168, 1024, "ABB UL612 BIG"}}) {
    SCOPED_TRACE(t.at);
    EXPECT_EQ(TextAt(bytes, t.at, t.size), t.value);
  }
  // Reserved and padding bytes stay zero.
  for (std::size_t at : {0u, 7u, 22u, 23u, 92u, 95u, 111u, 2196u, 2327u}) EXPECT_EQ(bytes[at], 0) << at;
  // Writing and then reading the record gives back every field.
  EXPECT_EQ(ReadFlightPlanRecord(bytes), FullRecord());
}

// Every byte is 'A', so no text has a terminator in the input. Reading must cut each text one
// short of its array: 8 bytes give 7 characters, 64 give 63, and 1024 give 1023.
TEST(FlightPlanRecordLayout, ReadingTerminatesTextsAndZeroFillsAShortInput) {
  FlightPlanRecordBytes hostile{};
  hostile.fill(0x41);
  const FlightPlanRecord read = ReadFlightPlanRecord(hostile);
  EXPECT_EQ(PlanText(read.aircraftType), "AAAAAAA");
  EXPECT_EQ(PlanText(read.flightType), "A");
  EXPECT_EQ(PlanText(read.altitude).size(), 63u);
  EXPECT_EQ(PlanText(read.departure), "AAAA");
  EXPECT_EQ(PlanText(read.destination), "AAAA");
  EXPECT_EQ(PlanText(read.alternate), "AAAA");
  EXPECT_EQ(PlanText(read.remarks).size(), 1023u);
  EXPECT_EQ(PlanText(read.route).size(), 1023u);
  // The reserved bytes are copied as they are, with no terminator forced in.
  EXPECT_EQ(read.reservedTail[131], 0x41) << "only texts are terminated";

  const FlightPlanRecordBytes full = WriteFlightPlanRecord(FullRecord());
  // The first 101 bytes end with the departure code (96 to 100). Destination, at 101, and
  // everything after it come back zero, while the earlier fields read normally.
  const FlightPlanRecord shortRead = ReadFlightPlanRecord(std::span(full.data(), 101));
  EXPECT_EQ(PlanText(shortRead.departure), "LFPG");
  EXPECT_EQ(PlanText(shortRead.destination), "");
  EXPECT_EQ(shortRead.cruiseSpeed, 450u);
  EXPECT_EQ(shortRead.numberAboard, 0u);
  EXPECT_EQ(PlanText(shortRead.altitude), "FL350");
}

// Without a limit the text fills the array less one byte: the five-byte airport array keeps
// "ABCD". With kPlanAltitudeChars passed, "1234567" keeps five characters.
TEST(FlightPlanRecordLayout, SetPlanTextKeepsItsLimitAndTheTerminator) {
  std::array<char, kPlanAirportSize> code{};
  SetPlanText(code, "ABCDEFG");
  EXPECT_EQ(PlanText(code), "ABCD");
  std::array<char, kPlanAltitudeSize> altitude{};
  SetPlanText(altitude, "1234567", kPlanAltitudeChars);
  EXPECT_EQ(PlanText(altitude), "12345");
  // The bytes past the cut are zero, not leftovers of the longer input.
  EXPECT_EQ(altitude[5], '\0');
  EXPECT_EQ(altitude[6], '\0');
}

// Each test writes its ini file inside its own temporary folder.
class FlightPlanSettingsTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  std::string ini_ = folder_.Path() + "/Tavelkor.ini";
};

TEST_F(FlightPlanSettingsTest, WrittenKeysReadBackIntoTheSameRecord) {
  FlightPlanRecord plan = FullRecord();
  // Hour 5 shows that times are written as two zero-padded digits ("05").
  plan.proposedHour = 5;
  WriteFlightPlanSettings(plan, ini_.c_str());
  const std::string text = FileText(ini_);
  // Keys are matched exactly as the writer spells them, each with its CRLF line end.
  for (const char* line : {"[FLIGHT PLAN]\r\n", "Flight_Type=I\r\n", "Aircraft_Type=B738\r\n", "Cruise_Speed=450\r\n",
                           "Depature_Hours_Proposed=05\r\n", "Depature_Minutes_Actual=14\r\n", "Enroute_Hours=15\r\n",
                           "Flight_Level_Altitude=FL350\r\n", "Route=ABB UL612 BIG\r\n", "NumberAboard=189\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // Order in the file: flight type before aircraft type, and route between the alternate airport
  // and the remarks.
  EXPECT_LT(text.find("Flight_Type"), text.find("Aircraft_Type"));
  EXPECT_LT(text.find("Alternate_Airport"), text.find("Route="));
  EXPECT_LT(text.find("Route="), text.find("Remarks="));
  // Starting from an empty record, every written key reads back into a record equal to the one
  // saved.
  EXPECT_EQ(ReadFlightPlanSettings(FlightPlanRecord{}, ini_.c_str()), plan);
}

TEST_F(FlightPlanSettingsTest, MissingKeysGiveDefaultsAndTextsAreCut) {
  // With no file, every key falls back to a default: V, BE58, speed 110, one aboard, no alternate.
  const FlightPlanRecord defaults = ReadFlightPlanSettings(FlightPlanRecord{}, ini_.c_str());
  EXPECT_EQ(PlanText(defaults.flightType), "V");
  EXPECT_EQ(PlanText(defaults.aircraftType), "BE58");
  EXPECT_EQ(defaults.cruiseSpeed, 110u);
  EXPECT_EQ(defaults.numberAboard, 1u);
  EXPECT_EQ(PlanText(defaults.alternate), "");

  // Each value here is longer than its field can keep, and the route holds ':', '%' and '&'.
  std::ofstream(ini_, std::ios::binary) << "[FLIGHT PLAN]\r\nAircraft_Type=ABCDEFGHIJKLMNOP\r\n"
                                        << "Flight_Level_Altitude=FL3500000\r\nDeparture_Airport=LFPGX\r\n"
                                        << "Remarks=" << std::string(1500, 'R') << "\r\n"
                                        << "Route=A:B%C&D\r\n";
  const FlightPlanRecord cut = ReadFlightPlanSettings(FlightPlanRecord{}, ini_.c_str());
  // Worked limits: aircraft type keeps 7 characters, altitude 5 ("FL3500000" gives "FL350"),
  // airport 4, and remarks 999 of 1500. The last is below the 1023 the array could hold.
  EXPECT_EQ(PlanText(cut.aircraftType), "ABCDEFG") << "never more than 7 characters";
  EXPECT_EQ(PlanText(cut.altitude), "FL350");
  EXPECT_EQ(PlanText(cut.departure), "LFPG");
  EXPECT_EQ(PlanText(cut.remarks).size(), 999u);
  // On reading, ':' becomes ';', '%' becomes CR and '&' becomes LF.
  EXPECT_EQ(PlanText(cut.route), "A;B\rC\nD") << "line breaks come back from the file";
}

// A text cut at its limit where blanks stand would end in blanks that the
// file, which trims its values, never gives back: what is read saves and
// reads back the same.
TEST_F(FlightPlanSettingsTest, ATextCutAmongBlanksReadsBackAsItWasRead) {
  // The route is 997 R's, then six blanks, then END, so the read limit cuts it among the blanks.
  // Aircraft type cut at 7 is "AB \t \f ". Trimming leaves "AB" and the bare R's.
  std::ofstream(ini_, std::ios::binary) << "[FLIGHT PLAN]\r\nRoute=" << std::string(997, 'R') << " \t\f   END\r\n"
                                        << "Aircraft_Type=AB \t \f XYZ\r\n";
  const FlightPlanRecord read = ReadFlightPlanSettings(FlightPlanRecord{}, ini_.c_str());
  EXPECT_EQ(PlanText(read.route), std::string(997, 'R'));
  EXPECT_EQ(PlanText(read.aircraftType), "AB");
  const std::string copy = folder_.Path() + "/copy.ini";
  WriteFlightPlanSettings(read, copy.c_str());
  // A value already trimmed saves and reads back unchanged.
  EXPECT_EQ(ReadFlightPlanSettings(FlightPlanRecord{}, copy.c_str()), read);
}

TEST(ProtocolText, EscapesAndUnescapesWithinTheField) {
  std::array<char, 12> field{};
  // The 12-byte field leaves room for the whole escaped text.
  SetPlanText(field, "a:b\r\nc");
  // Escaping turns ':' into ';', CR into '%' and LF into '&', in place within the field.
  EscapeProtocolText(std::span<char>(field));
  EXPECT_EQ(PlanText(field), "a;b%&c");
  // Unescaping restores CR and LF from '%' and '&'; the ';' stays as it is.
  UnescapeLineBreaks(field);
  EXPECT_EQ(PlanText(field), "a;b\r\nc");
  // An array with no terminator is still converted over its whole length, and a ':' there becomes
  // ';'.
  std::array<char, 3> unterminated = {':', '%', '&'};
  UnescapeLineBreaks(unterminated);
  EXPECT_EQ(unterminated, (std::array<char, 3>{';', '\r', '\n'}));
}

TEST(CurrentFlightPlan, ResetAmendmentAndTheWeatherAirports) {
  // A reset gives the default plan with no rules, nothing sent and no own aircraft index.
  ResetCurrentFlightPlan();
  EXPECT_EQ(PlanText(CurrentFlightPlan().aircraftType), "BE58");
  EXPECT_FALSE(FlightPlanHasRules(CurrentFlightPlan()));
  EXPECT_FALSE(FlightPlanSent());
  EXPECT_EQ(OwnAircraftListIndex(), kNoAircraftListIndex);

  FlightPlanRecord own = FullRecord();
  SetCurrentFlightPlan(own);
  // Setting the current plan makes its destination one of the airports the weather looks at.
  EXPECT_TRUE(IsFlightPlanAirport(GetFlightPlanAirports(), "EGLL"));

  FlightPlanRecord amended;
  SetPlanText(amended.aircraftType, "C172");
  SetPlanText(amended.flightType, "V");
  SetPlanText(amended.altitude, "A045");
  amended.cruiseSpeed = 120;
  SetPlanText(amended.departure, "LFPO");
  SetPlanText(amended.destination, "LFLL");
  SetPlanText(amended.alternate, "NONE");
  amended.proposedHour = 1;
  amended.fuelMinutes = 8;
  SetPlanText(amended.route, "DCT");
  amended.numberAboard = 3;
  // The merge keeps the pilot's aircraft type, aircraft index and number aboard. Every other field
  // comes from the amendment, zeros and empty texts included: actual hour 13 becomes 0 and the
  // remarks become empty.
  const FlightPlanRecord merged = MergeFlightPlanAmendment(own, amended);
  EXPECT_EQ(PlanText(merged.aircraftType), "B738") << "the aircraft stays the pilot's";
  EXPECT_EQ(merged.aircraftIndex, own.aircraftIndex);
  EXPECT_EQ(merged.numberAboard, own.numberAboard);
  EXPECT_EQ(PlanText(merged.flightType), "V");
  EXPECT_EQ(PlanText(merged.altitude), "A045");
  EXPECT_EQ(merged.cruiseSpeed, 120u);
  EXPECT_EQ(PlanText(merged.departure), "LFPO");
  EXPECT_EQ(merged.proposedHour, 1u);
  EXPECT_EQ(merged.actualHour, 0u);
  EXPECT_EQ(merged.fuelMinutes, 8u);
  EXPECT_EQ(PlanText(merged.remarks), "");
  EXPECT_EQ(PlanText(merged.route), "DCT");

  int notified = 0;
  // The lambda captures nothing, so it reaches the local counter through this static pointer.
  static int* counter = nullptr;
  counter = &notified;
  SetFlightPlanAmendmentNotifier([] { ++*counter; });
  // Each post calls the notifier, but only one amendment waits to be taken.
  PostFlightPlanAmendment({own, "LFPG_TWR", 1200});
  PostFlightPlanAmendment({amended, "LFPG_APP", 4721});
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(TakeFlightPlanAmendment(), (FlightPlanAmendment{amended, "LFPG_APP", 4721}))
      << "a later amendment replaces one not taken";
  // Taking an amendment empties the slot.
  EXPECT_FALSE(TakeFlightPlanAmendment().has_value());
  // The notifier is cleared and the plan reset, so later tests start from the defaults.
  SetFlightPlanAmendmentNotifier(nullptr);
  ResetCurrentFlightPlan();
}

}  // namespace
