// Writes the seed inputs of every fuzz target into <folder>/<target>/: the
// records and frames the stand-ins write (testbed/ and the record writers
// they share with the client), the sample data files of res/data, the chimes
// of res/sounds, and small files of each format the client reads.
//   make_corpus <folder> <res/data folder> <res/sounds folder>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_order.h"
#include "base/klib_settings.h"
#include "base/lz77.h"
#include "core/flight_plan_record.h"
#include "net/compressed_record.h"
#include "net/controller_records.h"
#include "net/frame_codes.h"
#include "net/frame_format.h"
#include "net/node_records.h"
#include "net/pilot_records.h"
#include "net/text_records.h"
#include "testbed/addon_standin.h"
#include "testbed/plugin_records.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Folder that every seed goes under; main sets it before any seeding starts, and Seed and
// SoundSeeds build their paths from it.
fs::path g_root;

// Writes one seed as <g_root>/<target>/<name> and creates the folder if it is not there yet. The
// file is opened with truncation, so running the tool again replaces each seed instead of
// appending to it.
void Seed(const char* target, const std::string& name, const Bytes& bytes) {
  const fs::path folder = g_root / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the characters as they are, with no terminator and no line-ending conversion. This keeps
// the CRLF lines of the text seeds byte for byte.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }
template <typename Range>
Bytes ToBytes(const Range& range) {
  return Bytes(std::begin(range), std::end(range));
}
// Concatenates the parts in the order given. This is how several frames become one stream that a
// target reads one frame after another.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
// The first bytes of a file, so that seeds stay small.
Bytes FileStart(const fs::path& path, std::size_t limit) {
  // A file that is missing or cannot be read leaves the stream failed, so gcount is 0 and the seed
  // is empty.
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  // Shrinks the buffer to what was actually read. For example, a 1,000-byte file read with a limit
  // of 1,600 gives 1,000 bytes, not 1,600 with zeros at the end.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Builds an uncompressed frame with only type and subcode set in the header. The sync word
// defaults to the network one, and the add-on seed passes its own.
Bytes Frame(std::uint8_t type, std::uint8_t subCode, const Bytes& body, std::uint32_t sync = FRAME_SYNC_NETWORK) {
  FrameHeader header;
  header.type = type;
  header.subCode = subCode;
  return BuildFrame(sync, header, body);
}

// Packed as the stand-ins pack their records: the codec's encoder, the record
// wrapper's two words, the compressed flag.
Bytes PackedFrame(std::uint8_t type, std::uint8_t subCode, const Bytes& record) {
  // Sized for the encoder's worst case first, then cut down to the length LzEncode returns.
  Bytes packed(LzMaxPackedSize(static_cast<std::uint32_t>(record.size())));
  std::vector<std::uint32_t> work(LzWorkAreaWords(record.size()));
  packed.resize(LzEncode(record, packed, work));
  // The first word holds the unpacked length and the second the packed length. The packed bytes
  // follow straight after the prefix.
  Bytes body(kCompressedRecordPrefixSize);
  PutU32(body.data(), static_cast<std::uint32_t>(record.size()));
  PutU32(body.data() + 4, static_cast<std::uint32_t>(packed.size()));
  body.insert(body.end(), packed.begin(), packed.end());
  FrameHeader header;
  header.type = type;
  header.subCode = subCode;
  // The flag tells the reader to unpack the body before it parses the record. Without it, the
  // wrapped bytes would be read as a plain record.
  header.flags = kFrameFlagCompressed;
  return BuildFrame(FRAME_SYNC_NETWORK, header, body);
}

// Puts the control bytes ahead of the payload, because each target takes its settings from the
// input's first bytes.
Bytes Prefixed(std::initializer_list<std::uint8_t> prefix, const Bytes& bytes) {
  Bytes all(prefix);
  all.insert(all.end(), bytes.begin(), bytes.end());
  return all;
}

// Builds one example of each node, pilot, controller and caller record. It then reuses the same
// streams across the frame, way and LZ77 targets, so their seeds differ only in the leading bytes.
void NetworkSeeds() {
  LoginRecord login;
  login.identity.callsign = "DEMO01";
  LoginAckRecord ack;
  ack.identity.callsign = "DEMO01";
  ack.serverName = "Stand-in node";
  ack.serverComments = "Welcome";
  PilotLoginRecord pilot;
  pilot.login.identity.callsign = "DEMO02";
  AtcLoginRecord atc;
  atc.identity.callsign = "LFPG_TWR";
  TextOnAirRecord text;
  text.sender = "DEMO02";
  text.text = "hello";

  const Bytes nodeStream = Join({BuildLoginAckFrame(ack), Frame(kNcsMsgHeaderOnly, 0, {}),
                                 Frame(NCSMSG_STANDARD, 56, ToBytes(WriteServerTextRecord(ServerTextRecord{}))),
                                 Frame(kNcsMsgTextAttributes, NCSUB_SETATTRIB, WriteSetAttribBody("bold")),
                                 Frame(NCSMSG_TRUSTED_IP, 0, ToBytes(WriteTrustedIpRecord(0x0100007F))),
                                 Frame(NCSMSG_TEXT_ON_AIR, 0, ToBytes(WriteTextOnAirRecord(text)))});
  // Mixes compressed and plain frames in one stream, so a seed covers both the compressed path and
  // the plain path.
  const Bytes pilotStream = Join({PackedFrame(NCSMSG_PILOT, NCSUB_LOGIN, ToBytes(WritePilotLoginRecord(pilot))),
                                  Frame(NCSMSG_PILOT, NCSUB_PEER_ADDED, {}),
                                  PackedFrame(NCSMSG_PILOT, NCSUB_PILOT_CHANGES_COMM,
                                              ToBytes(WritePilotChangesComm(PilotChangesComm{"122.80", "121.50", 1}))),
                                  Frame(NCSMSG_PILOT, NCSUB_CANCEL_LINK, Bytes{0, 0, 0, 0})});
  const Bytes atcStream = Join({PackedFrame(NCSMSG_ATC, NCSUB_LOGIN, ToBytes(WriteAtcLoginRecord(atc))),
                                Frame(NCSMSG_ATC, NCSUB_A2P_MSG_RATE,
                                      ToBytes(WriteMessageRateRecord(MessageRateRecord{}))),
                                Frame(NCSMSG_ATC, NCSUB_ATIS, ToBytes(WriteAtisRecord(AtisRecord{})))});
  // A caller's stream opens with the port test frame before it logs in.
  const Bytes callerStream = Join({Frame(NCSMSG_OPEN_PORT_TEST, 0, {}), BuildLoginFrame(login)});

  Seed("fuzz_frames", "node", Prefixed({0, 0}, nodeStream));
  Seed("fuzz_frames", "pilot", Prefixed({1, 5}, pilotStream));
  // The only seed framed with the add-on sync word instead of the network one.
  Seed("fuzz_frames", "addon", Prefixed({0, 3}, Frame(1, 2, Text("add-on"), AddonFrameMagic)));
  // The way target's first byte: kind (0 node, 1 pilot, 2 controller, 3 caller), session, logged in, trusted.
  for (const std::uint8_t flags : {0x00, 0x1C}) {
    // 0x1C sets the three flag bits above the two kind bits, and 0 leaves them clear. Each stream
    // is therefore seeded once with every flag off (_closed) and once with every flag on (_open).
    const std::string suffix = flags == 0 ? "_closed" : "_open";
    Seed("fuzz_way", "node" + suffix, Prefixed({static_cast<std::uint8_t>(0 | flags), 255}, nodeStream));
    Seed("fuzz_way", "pilot" + suffix, Prefixed({static_cast<std::uint8_t>(1 | flags), 255}, pilotStream));
    Seed("fuzz_way", "controller" + suffix, Prefixed({static_cast<std::uint8_t>(2 | flags), 255}, atcStream));
    Seed("fuzz_way", "caller_pilot" + suffix, Prefixed({static_cast<std::uint8_t>(3 | flags), 7}, pilotStream));
    Seed("fuzz_way", "caller_node" + suffix, Prefixed({static_cast<std::uint8_t>(3 | flags), 255}, callerStream));
  }

  // The LZ77 target gets a whole packed frame, with header and length words, not only the
  // encoder's output.
  Seed("fuzz_lz77", "pilot_login", PackedFrame(NCSMSG_PILOT, NCSUB_LOGIN, ToBytes(WritePilotLoginRecord(pilot))));
  // Repeated runs give the encoder back-references to find.
  Seed("fuzz_lz77", "text", Text("abcabcabcabcabcabc hello hello hello"));
}

// Writes one stream holding each plug-in message once, each in the form the record writers
// produce. Two plug-in targets and the frame target share that stream.
void PluginSeeds() {
  using namespace plugin_link;
  constexpr std::uint8_t kXtkFrameType = kXtkRecordType;
  constexpr std::uint8_t kXtkTraceFrameType = 10;
  const FlightScript flight = DemoFlight();
  // All four data-set records are written from this one sample, so their fields agree with each
  // other.
  const FlightSample sample = flight.At(3);
  // Every plug-in message uses one frame type and tells messages apart by the subcode. Only the
  // trace frame uses a type of its own.
  const auto xtk = [](std::uint8_t code, const Bytes& body) { return Frame(kXtkFrameType, code, body); };
  const std::vector<std::string> titles = {"Laminar Research\\Cessna 172SP\\Cessna_172SP.acf"};
  const Bytes stream = Join({xtk(XTK_MSG_DLL_INFOS, ToBytes(WriteDllInfos(DllInfos{}))),
                             xtk(XTK_MSG_PLANE_DATASET1, ToBytes(WriteDataSet1(sample))),
                             xtk(XTK_MSG_PLANE_DATASET2, ToBytes(WriteDataSet2(sample))),
                             xtk(XTK_MSG_PLANE_DATASET3, ToBytes(WriteDataSet3(sample))),
                             xtk(XTK_MSG_PLANE_DATASET4, ToBytes(WriteDataSet4(sample))),
                             xtk(XTK_MSG_USER_AIRCRAFT_LOADED, WriteUserAircraftLoaded(titles[0])),
                             xtk(XTK_MSG_ACF_TABLE, ToBytes(WriteAcfTable(0, 1, 0, titles))),
                             xtk(XTK_MSG_ADDPEER_CALLBACK, ToBytes(WriteAddPeerCallback(0, 1, 0))),
                             xtk(XTK_MSG_REMOVEPEER_CALLBACK, ToBytes(WriteRemovePeerCallback(0))),
                             Frame(kXtkTraceFrameType, 0, WriteTraceText("plug-in trace"))});
  // The same stream is seeded under two different leading bytes, one for an open session and one
  // for a closed one.
  Seed("fuzz_plugin_link", "session_open", Prefixed({1}, stream));
  Seed("fuzz_plugin_link", "session_closed", Prefixed({0x20}, stream));
  Seed("fuzz_frames", "plugin", Prefixed({0, 11}, stream));
}

// Seeds the file readers from the start of each real data file, capped at a few thousand bytes so
// the seeds stay small. Each seed gets a different leading byte, 0 to 3.
void FileSeeds(const fs::path& data) {
  Seed("fuzz_data_files", "airports", Prefixed({0}, FileStart(data / "data.xtk", 1'600)));
  Seed("fuzz_data_files", "airlines", Prefixed({1}, FileStart(data / "tk_airlines.txt", 2'000)));
  Seed("fuzz_data_files", "aircraft_types", Prefixed({2}, FileStart(data / "tk_aircrafts.txt", 3'000)));
  Seed("fuzz_data_files", "iata", Prefixed({3}, FileStart(data / "IATA_ICAO.txt", 3'000)));

  // A small rules file with a comment, CRLF line ends, a {{...}} list on each entry, backslash
  // paths, and a blank line at the end.
  Seed("fuzz_rules", "rules",
       Text("; the pilot's rules\r\n[LOCAL_AIRCRAFTS]\r\n001=Cessna{{C172,ABC}}\r\n002=B738.acf{{B739}}\r\n"
            "[REMOTE_AIRCRAFTS]\r\nBOEING=Heavy Metal\\B738\\B738.acf{{Laminar Research\\Cessna 172SP\\"
            "Cessna_172SP.acf}}\r\n[REMOTE_DEFAULT]\r\nL2J=Heavy Metal\\B738\\B738.acf\r\n\r\n"));
  // One settings text serves both the INI target and the flight plan target. The flight plan
  // target takes it with leading byte 2.
  const Bytes settings = Text(
      "[SETUP]\r\nLanguage=0\r\nVoiceJoystickNumber=1\r\n[NETWORK]\r\nFsPortNumber=55007\r\n"
      "[NETWORK.0]\r\nWebsite=localhost\r\nPagePath=/h.php\r\nPilotID=demo\r\nPilotPW=demo\r\n"
      "[TRUSTED]\r\nIP1=127.0.0.1\r\n[FLIGHT PLAN]\r\nCallSign=DEMO01\r\nRoute=DCT\r\n"
      "[MAIN]\r\nX=10\r\nY=20\r\n");
  Seed("fuzz_ini", "settings", settings);
  // Odd INI forms: padded names and keys, a bracket inside a section name, a quoted value.
  Seed("fuzz_ini", "odd_names", Text("[ OFS_X ]\r\n SIM0 = 1,2\r\n;comment\r\n[a]b]\r\nk=\"quoted\"\r\n"));
  Seed("fuzz_offsets", "offsets",
       Prefixed({0}, Text("[OFS_LFPG]\r\nSIM0=XP10,FSX,0.0001,-0.0002,12.5,1.5\r\n"
                          "SIM1=XP10,P3D,0,0,0,0\r\nSIM2=XP9,FS,0.000001,0,-3,179.9\r\n")));

  FlightPlanRecord plan;
  Seed("fuzz_flight_plan", "plan", Prefixed({0}, ToBytes(WriteFlightPlanRecord(plan))));
  // The second waypoint has an empty ID and the third has none given, so the seed also reaches
  // those cases.
  Seed("fuzz_flight_plan", "route",
       Prefixed({1}, Text("[DEPARTURE]\r\nID=LFPG\r\n[ARRIVAL]\r\nID=EGLL\r\n[WAYPOINT_1]\r\nID=ABB\r\n"
                          "[WAYPOINT_2]\r\nID=\r\nNAME=x\r\n[WAYPOINT_3]\r\nID=BIG\r\n")));
  Seed("fuzz_flight_plan", "settings", Prefixed({2}, settings));

  Seed("fuzz_web_page", "hub_list",
       Prefixed({3, 36}, Text("<html>\r\nFROMWEBSITE_START\r\nMYIP=192.0.2.7\r\nHUB=127.0.0.1:6809\r\n"
                              "FROMWEBSITE_END\r\n</html>\r\n")));
  // The automation target computes its piece size as 1 + first byte % 23. A leading 4 therefore
  // makes it feed the line reader five bytes at a time, which splits these lines across Feed
  // calls.
  Seed("fuzz_automation", "requests",
       Prefixed({4}, Text("dump\ntext 7055 7107\nclick 7055 7212\nsettext 7055 7100 a\\tb\nboxes\n"
                          "timer 7055 555 65\nquit\n\\x\n")));
}

// Small WAV files in each form libsndfile writes, and the start of each chime.
void SoundSeeds(const fs::path& sounds) {
  // One WAV encoding per entry, with the channel count written for it.
  struct Form {
    const char* name;
    int subtype;
    int channels;
  };
  constexpr Form kForms[] = {
      {"pcm8", SF_FORMAT_PCM_U8, 1},  {"pcm16_stereo", SF_FORMAT_PCM_16, 2}, {"pcm24", SF_FORMAT_PCM_24, 1},
      {"pcm32", SF_FORMAT_PCM_32, 1}, {"float", SF_FORMAT_FLOAT, 2},         {"alaw", SF_FORMAT_ALAW, 1},
      {"ulaw", SF_FORMAT_ULAW, 2},    {"ima_adpcm", SF_FORMAT_IMA_ADPCM, 1}, {"ms_adpcm", SF_FORMAT_MS_ADPCM, 2},
  };
  // These files are written through libsndfile into the target's folder directly, not through
  // Seed, so the folder is created here.
  const fs::path folder = g_root / "fuzz_sound_file";
  fs::create_directories(folder);
  for (const Form& form : kForms) {
    SF_INFO info{};
    info.samplerate = 11025;
    info.channels = form.channels;
    info.format = SF_FORMAT_WAV | form.subtype;
    SNDFILE* file = sf_open((folder / (std::string(form.name) + ".wav")).c_str(), SFM_WRITE, &info);
    // An encoding that libsndfile cannot open for writing is skipped, and the other forms are
    // still written.
    if (file == nullptr) continue;
    // 300 frames hold 300 × channels interleaved samples. For example, stereo needs 600 floats.
    std::vector<float> samples(static_cast<std::size_t>(300 * form.channels));
    // A half-amplitude sine, so the integer and compressed encodings all get non-silent,
    // non-clipped input.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5F * std::sin(0.25F * static_cast<float>(i));
    sf_writef_float(file, samples.data(), 300);
    sf_close(file);
  }
  // Only the first 4,000 bytes of each chime are kept, so a seed may hold a header and fewer
  // samples than the header describes.
  for (const char* chime : {"NOTIFY.WAV", "DING.WAV"}) Seed("fuzz_sound_file", chime, FileStart(sounds / chime, 4'000));
}

}  // namespace

// The add-on stand-in's frames: its whole session, and each of its faults.
void AddonSeeds() {
  // The default script is the normal session, and a copy with its name cleared gives the
  // empty-name fault.
  const AddonStandinScript script;
  AddonStandinScript nameless = script;
  nameless.name.clear();
  const Bytes session =
      Join({AddonLoginFrame(script), AddonCommonFrame(3), AddonCommonFrame(11), AddonCommonFrame(4),
            AddonCommonFrame(12), AddonDynamicsRequestFrame(1, ""), AddonDynamicsRequestFrame(1, "FUZZ01"),
            AddonAiRequestFrame(1), AddonAiRequestFrame(2), AddonLogoutFrame()});
  // The target's first byte: session, logged in already, login trace, add-on trace.
  Seed("fuzz_addon", "session", Prefixed({0x0D, 255}, session));
  // Same session as the seed above it, under a different leading pair.
  Seed("fuzz_addon", "session_pieces", Prefixed({0x01, 2}, session));
  // A common frame arrives before the login frame, so the seed exercises a request made while not
  // logged in.
  Seed("fuzz_addon", "before_login", Prefixed({0x0C, 255}, Join({AddonCommonFrame(4), AddonLoginFrame(script)})));
  Seed("fuzz_addon", "empty_name", Prefixed({0x0C, 255}, AddonLoginFrame(nameless)));
  Seed("fuzz_addon", "unknown_code", Prefixed({0x02, 255}, AddonRawFrame(0x41, 0, {})));
  // A login code whose body is only 40 filler bytes.
  Seed("fuzz_addon", "short_body", Prefixed({0x0C, 255}, AddonRawFrame(DS_CMD_LOGIN, 0, Bytes(40, 'x'))));
  Seed("fuzz_addon", "lists", Prefixed({0x0B, 255}, Join({AddonAiRequestFrame(1), AddonAiRequestFrame(2)})));
}

int main(int argc, char** argv) {
  // Exactly three folders are needed. Anything else prints the usage line and exits with 2 before
  // any file is written.
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_corpus <folder> <res/data folder> <res/sounds folder>\n");
    return 2;
  }
  // Must be set first: every seeding function below builds its paths from g_root.
  g_root = argv[1];
  NetworkSeeds();
  AddonSeeds();
  PluginSeeds();
  FileSeeds(argv[2]);
  SoundSeeds(argv[3]);
  return 0;
}
