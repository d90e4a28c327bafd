// Satview's port, probe, read thread and receiver commands over a socat
// pseudo-terminal pair: "COM1:" is the near end; Satlink's feeder and the
// u-blox responder are on the far end, and socat -x records every byte.
// Virtual time: the program's reads and sleeps wait for the test's advances,
// the receiver's bytes arrive in real time.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "kernel/clock.h"
#include "satview_fixture.h"
#include "serial/serial.h"

namespace {

using platform::clock::Advance;

// Frames a body as it travels on the line: '$', the XOR of the body's bytes as two hex digits, and
// CR LF. Callers that look for the sentence in the debug lines or the log cut those last two
// characters off again.
std::string Nmea(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// A GGA that differs only in its time, so a test can tell from the parsed hour or second, or from
// the debug lines, which one arrived.
std::string Gga(const std::string& time) {
  return Nmea("GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
}

// Turns captured bytes into a string of the same length, zero bytes included, so that binary
// commands can be searched for with find.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A test calls Feed first, which only prepares the bursts, then StartProbing or Connect, then Send
// for each further burst. What the program writes back is seen twice: by the responder on the far
// end and in socat's dump.
class SatviewPtyTest : public satviewtest::SatviewFixture {
 protected:
  // The order matters: the pair must exist before COM1 can be mapped to its near end, and the
  // mapping must be there before a test starts the program, which opens the port by itself.
  void SetUp() override {
    SatviewFixture::SetUp();
    m_dump = Root() + "/socat.hex";
    m_pty = std::make_unique<gpstest::PtyPair>(Root(), m_dump);
    ASSERT_TRUE(m_pty->Ok()) << "socat made no pseudo-terminal pair";
    platform::serial::MapPort(1, m_pty->Near());
    m_responder = std::make_unique<gpstest::UbloxResponder>(m_pty->Far(), nullptr);
    ASSERT_TRUE(m_responder->Ok());
  }
  // The base teardown runs first, while the port still has its far end. The feeder and the
  // responder go next, and the pair they are attached to goes last.
  void TearDown() override {
    SatviewFixture::TearDown();
    m_feeder.reset();
    m_responder.reset();
    m_pty.reset();
  }
  // Starts Satview and lets its probe open the port and wait for data.
  void StartProbing() {
    Start();
    Advance(100);  // the port settles before its first read
    ASSERT_TRUE(Wait([] { return g_hGpsPort != INVALID_HANDLE_VALUE; }));
  }
  // Each string becomes one burst and nothing is sent yet: one call of Send releases one burst.
  void Feed(const std::vector<std::string>& bursts) {
    std::vector<gpstest::Burst> b;
    for (const auto& s : bursts) b.push_back({s});
    m_feeder = std::make_unique<gpstest::NmeaFeeder>(m_pty->Far(), b, Root());
    ASSERT_TRUE(m_feeder->Ok()) << "the feeder did not start";
  }
  void Send() { ASSERT_TRUE(m_feeder->Send()) << "the feeder did not send"; }
  // Probe passed and the read thread parses: the first burst opens, the
  // second is parsed whole.
  void Connect() {
    // Needs a Feed of at least two bursts with a time of 12 hours in the second. The first is used
    // up by the probe and never parsed, so the hour turning 12 shows that the read thread has
    // handled the second.
    StartProbing();
    Send();
    ASSERT_TRUE(Wait([] { return Count("<<< CommReadThreadFunc 111 >>>") == 1; }));
    Send();
    ASSERT_TRUE(Wait([] { return g_GpsData.gga.hour == 12; }));
  }
  // Searches again one character after each hit, so overlapping matches count too.
  static int Occurrences(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }
  // Everything the responder has captured since it was started, not just what is new since the
  // last call.
  std::string Written() { return Bytes(m_responder->Captured()); }

  std::string m_dump;
  std::unique_ptr<gpstest::PtyPair> m_pty;
  std::unique_ptr<gpstest::NmeaFeeder> m_feeder;
  std::unique_ptr<gpstest::UbloxResponder> m_responder;
};

// The length is given because the bytes contain zeros, at which a plain C string would end. 0E 34
// is the checksum over 0A 04 00 00: the running sums are 0A, 0E, 0E, 0E, and these add up to 34.
const std::string kMonVer("\xB5\x62\x0A\x04\x00\x00\x0E\x34\r\n", 10);
const std::string kPunvVersion = "$PUNV,VERSION*6B\r\n";

TEST_F(SatviewPtyTest, DataWithoutGpInTheFirst256BytesFailsTheAttempt) {
  // Valid sentences of another talker: more than 256 bytes arrive, and "$GP" is nowhere in them.
  std::string noise;
  while (noise.size() < 300) noise += Nmea("GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  Feed({noise});
  StartProbing();
  Send();
  ASSERT_TRUE(Wait([] { return Count("[UART No $GP Signal] Loop limits max.") == 1; }));
  ASSERT_TRUE(Wait([] { return Count("!! try Create CommOpen(1)") == 1; }));
  // Checked only after the attempt's failure line has appeared; any earlier, a count of zero would
  // prove nothing.
  EXPECT_EQ(Count("Prepare for communication complete!"), 0);
  EXPECT_EQ(Status(), u"Prepare for communication.");
}

TEST_F(SatviewPtyTest, TenEmptyReadsCloseThePortAndStartProbingAgain) {
  Feed({Gga("123518"), Gga("123519")});
  Connect();
  EXPECT_EQ(Count("=== IDM_REOPEN\tOpen CommPort Start"), 1);
  // An empty read takes 100 ms of virtual time, so 900 ms are nine of them. The 100 ms further
  // down bring the tenth, which closes the port.
  Advance(900);
  Quiet();
  EXPECT_NE(g_hGpsPort.load(), INVALID_HANDLE_VALUE) << "nine empty reads keep the port";
  Advance(100);
  ASSERT_TRUE(Wait([] { return Count("=== IDM_REOPEN\tOpen CommPort Start") == 2; }));
  EXPECT_EQ(Count("PostMessage !ReadFile"), 1);
  EXPECT_EQ(g_bReadThreadRunning, 0);
  // As on the first start, the reopened port needs its settling time before it is in use.
  Advance(100);
  ASSERT_TRUE(Wait([] { return g_hGpsPort != INVALID_HANDLE_VALUE; })) << "the port is opened again";
}

TEST_F(SatviewPtyTest, VersionPollsGoOutEverySecondUntilAPunvReplyNamesTheReceiver) {
  Feed({Gga("123518"), Gga("123519")});
  Connect();
  // One round of polling is the binary request followed directly by the text request. Searching
  // for the two joined also checks that nothing comes between them.
  const std::string poll = kMonVer + kPunvVersion;
  ASSERT_TRUE(Wait([&] { return Occurrences(Written(), poll) == 1; })) << gpstest::HexOf(m_responder->Captured());
  // The receiver talks every half second (a second of silence closes the port).
  int said = 0;
  // Sends a sentence and waits until the program has printed it. The wait is for a count of
  // exactly 1, so a sentence must not be used twice in this test.
  auto talk = [&](const std::string& sentence) {
    m_responder->Send(sentence);
    std::string line = sentence.substr(0, sentence.size() - 2);
    ASSERT_TRUE(Wait([&] { return Count(line) == 1; })) << line;
  };
  // One second of virtual time with a sentence at each half. The second sentence takes its time
  // from the counter, 123610, 123611 and so on, which keeps it unique.
  auto second = [&](const std::string& first) {
    Advance(500);
    talk(first);
    Advance(500);
    talk(Gga("1236" + std::to_string(10 + said++)));
  };
  const std::string other = Nmea("PUNV,CFG_X,1,NOPE"), reply = Nmea("PUNV,CFG_R,1,AT-2.0");
  // n is the total number of polls so far: the first came with Connect, and each second that
  // passes adds one. The unrelated PUNV reply goes out in the first of these seconds and must not
  // stop the polling.
  for (int n = 2; n <= 4; ++n) {
    second(n == 2 ? other : Gga("1235" + std::to_string(20 + n)));
    ASSERT_TRUE(Wait([&] { return Occurrences(Written(), poll) == n; })) << n;
  }
  EXPECT_EQ(g_ReceiverType, 0) << "a reply without CFG_R changes nothing";
  talk(reply);
  EXPECT_EQ(g_ReceiverType, 1);
  // The version starts behind the 14 characters of "$PUNV,CFG_R,1,", and 16 is those 14 plus CR
  // LF. It is the last field here, so "*" and the checksum stay attached to it.
  EXPECT_EQ(std::string(g_szGpsVersion), "Atheros " + reply.substr(14, reply.size() - 16)) << "the field keeps its checksum";
  EXPECT_EQ(Count("[ Atheros ] GPS FirmWare Version"), 1);
  // Two more seconds pass in which two more polls would have been due.
  second(Gga("123530"));
  second(Gga("123531"));
  EXPECT_EQ(Occurrences(Written(), poll), 4) << "the poll stopped";
}

TEST_F(SatviewPtyTest, MonVerReplyNamesAUbloxReceiver) {
  Feed({Gga("123518"), Gga("123519"), Gga("123520")});
  Connect();
  // The binary reply ends without a line end, and the next burst puts a GGA right behind it. The
  // read thread has to find the end of the one and the start of the other.
  m_responder->Send(gpstest::MonVerReply("ROM CORE 1.00 (59842) Jun 27", "00070000"));
  Send();
  ASSERT_TRUE(Wait([] { return g_ReceiverType == 2; }));
  EXPECT_STREQ(g_szGpsVersion, "UBLOX ROM CORE 1.00 (59842) Jun 27");
  EXPECT_EQ(Count("$[UBLOX] UBLOX Protocol Detected!!!"), 1);
  EXPECT_EQ(g_GpsData.gga.second, 20) << "the sentence behind the reply is parsed";
}

// The receiver type that must be recognised first, and the exact bytes that each of the three
// restart buttons then has to write.
struct RestartCase {
  const char* name;
  int receiverType;
  std::string cold, warm, hot;
};
// Lets GoogleTest print a case by its name instead of dumping the bytes of the struct.
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class SatviewRestartTest : public SatviewPtyTest, public ::testing::WithParamInterface<RestartCase> {};

// The binary commands are 14 bytes: 6 of header, 4 of payload, 2 of checksum and CR LF. They
// contain zeros, so the length is given, and the three differ only in the first two payload bytes
// and the checksum.
const RestartCase kRestartCases[] = {
    {"Punv", 1, "$PUNV,START,COLD*59\r\n", "$PUNV,START,WARM*54\r\n", "$PUNV,START,HOT*0E\r\n"},
    {"Ublox", 2, std::string("\xB5\x62\x06\x04\x04\x00\xFF\x07\x02\x00\x16\x79\r\n", 14),
     std::string("\xB5\x62\x06\x04\x04\x00\x01\x00\x02\x00\x11\x6C\r\n", 14),
     std::string("\xB5\x62\x06\x04\x04\x00\x00\x00\x02\x00\x10\x68\r\n", 14)},
};

TEST_P(SatviewRestartTest, ColdWarmAndHotWriteTheirBytesOnce) {
  const RestartCase& c = GetParam();
  std::vector<std::string> bursts = {Gga("123518"), Gga("123519")};
  // Type 1 is recognised from a sentence and so travels in a burst. Type 2 needs a binary reply,
  // which the responder sends further down.
  if (c.receiverType == 1) bursts.push_back(Nmea("PUNV,CFG_R,1,AT-2.0"));
  // The hardware type is decided at the third GGA; with the one parsed in Connect these three are
  // enough. No ZDA is among them, so it becomes kHwTypeN.
  for (int i = 0; i < 3; ++i) bursts.push_back(Gga("12352" + std::to_string(i)));
  Feed(bursts);
  Connect();
  if (c.receiverType == 2) m_responder->Send(gpstest::MonVerReply("ROM CORE 1.00 (59842) Jun 27", "00070000"));
  // Connect has already used bursts 0 and 1.
  for (int i = 2; i < m_feeder->Count(); ++i) Send();
  ASSERT_TRUE(Wait([&] { return g_ReceiverType == c.receiverType && g_HwType == kHwTypeN; }));
  // The dump and the responder see the same bytes but not at the same moment. Once both have the
  // same size the line is quiet, and the offset taken next marks where the restart commands begin.
  ASSERT_TRUE(Wait([&] { return gpstest::NearToFar(m_dump).size() == m_responder->Captured().size(); }));
  size_t before = gpstest::NearToFar(m_dump).size();
  Touch(515, 350);  // COLD
  Touch(637, 350);  // WARM
  Touch(515, 395);  // HOT
  const std::string expected = c.cold + c.warm + c.hot;
  ASSERT_TRUE(Wait([&] { return gpstest::NearToFar(m_dump).size() >= before + expected.size(); }));
  std::vector<uint8_t> all = gpstest::NearToFar(m_dump);
  // Compares everything written since the offset, so a command sent twice or a poll in between
  // fails the test as well. Hex keeps the message readable.
  EXPECT_EQ(gpstest::HexOf({all.begin() + long(before), all.end()}),
            gpstest::HexOf({expected.begin(), expected.end()}));
  EXPECT_EQ(Count("===  End COLDSTART."), 1);
  // It was kHwTypeN before the touches: a restart clears it.
  EXPECT_EQ(g_HwType, 0);
}

INSTANTIATE_TEST_SUITE_P(Receivers, SatviewRestartTest, ::testing::ValuesIn(kRestartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SatviewPtyTest, SaveWritesTheSentencesReadToTheCard) {
  WriteHostFile("SDMMC DISK/keep", "");
  // The file name comes from the local time, here 14:05:09.
  SYSTEMTIME t{2026, 12, 2, 15, 14, 5, 9, 0};
  ASSERT_TRUE(SetLocalTime(&t));
  const std::string second = Gga("123519"), third = Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
  Feed({Gga("123518"), second, third});
  Connect();
  Send();
  ASSERT_TRUE(Wait([] { return g_GpsData.rmc.status == 'A'; }));
  Touch(270, 21);  // SAVE
  ASSERT_TRUE(Wait([] { return Count("NMEA log data is saved to the flash memory") == 1; }));
  // In the log a sentence ends with a bare line feed in place of CR LF.
  auto line = [](const std::string& s) { return s.substr(0, s.size() - 2) + "\n"; };
  // The first burst is missing from the file: the probe took it before the read thread began to
  // log.
  EXPECT_EQ(ReadHostFile("SDMMC DISK/NMEA_140509.txt"), line(second) + line(third));
  // The first save emptied the log and no sentence has come since, so this one has nothing to
  // write and reports an error.
  Touch(270, 21);
  ASSERT_TRUE(Wait([] { return Count("!!!The error happens to save the NMEA log data") == 1; }));
}

// ---- gpsdecode as the oracle -----------------------------------------------

struct Cycle {
  // The known values of one receiver second, from which its sentences are made. The time is hhmmss
  // and the date ddmmyy; latitude and longitude are signed degrees, south and west negative.
  std::string time, date;
  double lat, lon, alt, knots, course, hdop, pdop, vdop;
  std::vector<std::array<int, 4>> sats;  // PRN, elevation, azimuth, SNR
  std::vector<int> used;
};

std::string Coordinate(double v, int degreeDigits) {
  double a = std::fabs(v);
  int deg = int(a);
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%06.3f", degreeDigits, deg, (a - deg) * 60.0);
  return text;
}

// Writes one cycle in a fixed order that ends with VTG. The test relies on this: once the speed
// from VTG has arrived, the other sentences of the cycle have been parsed.
std::string CycleLog(const Cycle& c) {
  std::string lat = Coordinate(c.lat, 2) + (c.lat < 0 ? ",S" : ",N");
  std::string lon = Coordinate(c.lon, 3) + (c.lon < 0 ? ",W" : ",E");
  char body[200];
  std::string out;
  std::snprintf(body, sizeof body, "GPGGA,%s.00,%s,%s,1,%02zu,%.1f,%.1f,M,46.9,M,,", c.time.c_str(), lat.c_str(),
                lon.c_str(), c.used.size(), c.hdop, c.alt);
  out += Nmea(body);
  out += Nmea("GPGLL," + lat + "," + lon + "," + c.time + ".00,A,A");
  std::string gsa = "GPGSA,A,3";
  // Adding 100 and dropping the first digit pads to two digits: 5 becomes "105" and then "05". GSA
  // has twelve places, and the ones without a satellite stay empty.
  for (size_t i = 0; i < 12; ++i) gsa += i < c.used.size() ? "," + std::to_string(100 + c.used[i]).substr(1) : ",";
  std::snprintf(body, sizeof body, ",%.1f,%.1f,%.1f", c.pdop, c.hdop, c.vdop);
  out += Nmea(gsa + body);
  // Four satellites to a message, rounded up: 8 need two messages and 9 need three. The last one
  // carries only what is left.
  size_t messages = (c.sats.size() + 3) / 4;
  for (size_t m = 0; m < messages; ++m) {
    std::snprintf(body, sizeof body, "GPGSV,%zu,%zu,%02zu", messages, m + 1, c.sats.size());
    std::string gsv = body;
    for (size_t i = 4 * m; i < std::min(c.sats.size(), 4 * m + 4); ++i) {
      std::snprintf(body, sizeof body, ",%02d,%02d,%03d,%02d", c.sats[i][0], c.sats[i][1], c.sats[i][2], c.sats[i][3]);
      gsv += body;
    }
    out += Nmea(gsv);
  }
  std::snprintf(body, sizeof body, "GPRMC,%s.00,A,%s,%s,%05.1f,%05.1f,%s,003.1,W,A", c.time.c_str(), lat.c_str(),
                lon.c_str(), c.knots, c.course, c.date.c_str());
  out += Nmea(body);
  std::snprintf(body, sizeof body, "GPVTG,%05.1f,T,%05.1f,M,%05.1f,N,%05.1f,K,A", c.course, c.course - 3.1, c.knots,
                c.knots * 1.852);
  out += Nmea(body);
  return out;
}

// Finds "key": from a given place on and reads the number behind it; the 3 covers the two quotes
// and the colon. A missing key gives NAN, which equals nothing, so a direct comparison with it
// fails.
double Field(const std::string& json, const std::string& key, size_t from = 0) {
  size_t at = json.find("\"" + key + "\":", from);
  return at == std::string::npos ? NAN : std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

// The degrees-minutes-seconds rule applied to a coordinate in degrees.
std::array<int, 3> Dms(double v) {
  double a = std::fabs(v);
  int deg = int(a);
  double minutes = (a - deg) * 60.0;
  // The small addition keeps a whole minute that comes out as 25.9999999999 from being cut to 25.
  // For 33.4489 the minutes are 26.934: 26 whole and 934 thousandths, and 934 * 60 / 1000 gives 56
  // seconds, cut as the parser cuts them.
  int whole = int(minutes + 1e-9);
  int thousandths = int(std::lround((minutes - whole) * 1000.0));
  return {deg, whole, thousandths * 60 / 1000};
}

// The same generated log goes through gpsdecode and through the running program, and the two
// results are compared cycle by cycle. Both read the text, so the rounding done in writing it
// affects them alike.
TEST_F(SatviewPtyTest, AGeneratedLogDecodesAsGpsdecodeDecodesIt) {
  std::vector<Cycle> cycles;
  for (int i = 0; i < 6; ++i) {
    Cycle c;
    char time[16];
    std::snprintf(time, sizeof time, "2359%02d", 54 + i);
    c.time = time;
    c.date = "151225";
    c.lat = -33.4489 + 0.0011 * i;
    c.lon = -70.6693 - 0.0017 * i;
    c.alt = 520.5 + i;
    c.knots = 10.0 + 3.5 * i;
    // The course passes north on the way: 350.0, 357.5, then 365.0 - 360 = 5.0.
    c.course = 350.0 + 7.5 * i - (i > 1 ? 360.0 : 0.0);
    c.hdop = 0.9 + 0.1 * i;
    c.pdop = 1.8 + 0.1 * i;
    c.vdop = 1.2 + 0.1 * i;
    // The cycles have 6 to 11 satellites, so the GSV group grows from two messages to three, and
    // the last message isn't always full.
    for (int s = 0; s < 6 + i; ++s) c.sats.push_back({2 + 3 * s, 10 + 7 * s, (40 * s + 13 * i) % 360, 20 + s + i});
    // The fourth used satellite changes between 11 and 14 from one cycle to the next, so a list of
    // used satellites left over from the previous cycle would be noticed.
    c.used = {2, 5, 8, 11 + 3 * (i % 2)};
    cycles.push_back(c);
  }
  std::string log;
  for (const Cycle& c : cycles) log += CycleLog(c);
  // The stream that writes the file is a temporary, closed at the end of its statement, so the
  // file is complete before gpsdecode reads it.
  std::string path = Root() + "/drive.nmea";
  { std::ofstream(path, std::ios::binary) << log; }
  std::string json;
  ASSERT_EQ(hutest::RunCommand("gpsdecode -j < '" + path + "'", &json), 0);
  // Each TPV with the SKY report that came before it.
  std::map<std::string, std::pair<std::string, std::string>> byTime;
  std::string sky;
  for (size_t start = 0; start < json.size();) {
    size_t end = json.find('\n', start);
    if (end == std::string::npos) end = json.size();
    std::string line = json.substr(start, end - start);
    start = end + 1;
    // Only a SKY report with a satellite list is kept, since the table and the dilution values are
    // compared with it.
    if (line.find("\"class\":\"SKY\"") != std::string::npos && line.find("\"satellites\"") != std::string::npos)
      sky = line;
    size_t at = line.find("\"time\":\"");
    // The key is the 19 characters of date and time down to the second, without the fraction. If
    // several reports share a second the last one stays.
    if (line.find("\"class\":\"TPV\"") != std::string::npos && at != std::string::npos)
      byTime[line.substr(at + 8, 19)] = {line, sky};
  }

  m_feeder = std::make_unique<gpstest::NmeaFeeder>(m_pty->Far(), path);
  ASSERT_TRUE(m_feeder->Ok());
  ASSERT_EQ(m_feeder->Count(), 6);
  StartProbing();
  Send();  // the probe takes the first cycle's start
  ASSERT_TRUE(Wait([] { return Count("<<< CommReadThreadFunc 111 >>>") == 1; }));
  int compared = 0;
  for (int i = 1; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Cycle& c = cycles[size_t(i)];
    Send();
    // The speed rises by 3.5 knots a cycle, so the comparison becomes true only with this cycle's
    // VTG, the last sentence sent. The second from RMC confirms the cycle.
    ASSERT_TRUE(Wait([&] { return g_GpsData.vtg.speedKnots > c.knots - 0.01 && g_GpsData.rmc.second == 54 + i; }));
    // A copy is enough for the comparisons: the receiver stays silent until the next Send.
    const GPS_DATA d = g_GpsData;
    char when[24];
    // The key is built from the date and time the program parsed, so a mistake in either finds no
    // report.
    std::snprintf(when, sizeof when, "20%02d-%02d-%02dT%02d:%02d:%02d", d.rmc.year, d.rmc.month, d.rmc.day, d.rmc.hour,
                  d.rmc.minute, d.rmc.second);
    auto it = byTime.find(when);
    ASSERT_NE(it, byTime.end()) << "no gpsdecode report at " << when;
    const std::string& tpv = it->second.first;
    const std::string& skyLine = it->second.second;
    ++compared;
    EXPECT_EQ(Field(tpv, "mode"), 3);
    EXPECT_EQ(d.gga.fixQuality, 1);
    EXPECT_EQ(d.gsa.fixType, '3');
    std::array<int, 3> lat = Dms(Field(tpv, "lat")), lon = Dms(Field(tpv, "lon"));
    EXPECT_EQ((std::array<int, 3>{d.rmc.latDegrees, d.rmc.latMinutes, d.rmc.latSeconds}), lat);
    EXPECT_EQ((std::array<int, 3>{d.gga.lonDegrees, d.gga.lonMinutes, d.gga.lonSeconds}), lon);
    EXPECT_EQ((std::array<int, 3>{d.gll.latDegrees, d.gll.latMinutes, d.gll.latSeconds}), lat);
    EXPECT_EQ(d.rmc.northSouth, 'S');
    EXPECT_EQ(d.gll.eastWest, 'W');
    EXPECT_NEAR(d.gga.altitude, Field(tpv, "altMSL"), 1e-6);
    // gpsd gives speed in metres per second, and a knot is 0.514444 of that.
    EXPECT_NEAR(d.rmc.speedKnots * 0.514444, Field(tpv, "speed"), 0.001);
    // VTG carries km/h with one decimal, so rounding alone can be off by 0.05 / 3.6, about 0.014
    // m/s; hence the wider tolerance.
    EXPECT_NEAR(d.vtg.speedKmh / 3.6, Field(tpv, "speed"), 0.03);
    EXPECT_NEAR(d.rmc.course, Field(tpv, "track"), 1e-6);
    EXPECT_NEAR(d.gsa.hdop, Field(skyLine, "hdop"), 1e-6);
    EXPECT_NEAR(d.gsa.pdop, Field(skyLine, "pdop"), 1e-6);
    EXPECT_NEAR(d.gsa.vdop, Field(skyLine, "vdop"), 1e-6);
    EXPECT_NEAR(d.gga.hdop, Field(skyLine, "hdop"), 1e-6);
    EXPECT_EQ(d.gga.satellitesUsed, int(Field(skyLine, "uSat")));
    EXPECT_EQ(d.gsv.satellitesInView, int(Field(skyLine, "nSat")));
    // The GSV table in gpsd's order, each with its use in the fix.
    size_t at = skyLine.find("\"satellites\"");
    for (int s = 0; s < kGsvEntries; ++s) {
      const GSV_SATELLITE& e = d.gsv.sat[s];
      size_t next = skyLine.find("\"PRN\":", at);
      // PRN 0 ends the program's table, and gpsd's list must end at the same place.
      if (e.prn == 0) {
        EXPECT_EQ(next, std::string::npos) << "entry " << s;
        break;
      }
      ASSERT_NE(next, std::string::npos) << "entry " << s;
      EXPECT_EQ(e.prn, int(Field(skyLine, "PRN", next)));
      EXPECT_EQ(e.elevation, int(Field(skyLine, "el", next)));
      EXPECT_EQ(e.azimuth, int(Field(skyLine, "az", next)));
      EXPECT_EQ(e.snr, int(Field(skyLine, "ss", next)));
      // Skips the 7 characters of "used": and compares the word behind them.
      bool used = skyLine.compare(skyLine.find("\"used\":", next) + 7, 4, "true") == 0;
      EXPECT_EQ(IsSatUsed(e.prn) == 1, used) << "PRN " << e.prn;
      at = next + 1;
    }
  }
  EXPECT_EQ(compared, 5);
}

}  // namespace

// ---- a receiver that stops reading -----------------------------------------

// "COM1:" on a pseudo-terminal whose far end the test holds itself: it feeds
// the receiver's sentences and reads what the program wrote only when it wants to.
class SatviewStalledLineTest : public satviewtest::SatviewFixture {
 protected:
  // The test holds the master side itself and maps COM1 to the slave. Non-blocking mode lets Drain
  // stop when nothing is left, and raw mode passes CR, LF and binary bytes unchanged and without
  // an echo.
  void SetUp() override {
    SatviewFixture::SetUp();
    m_far = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(m_far, 0);
    ASSERT_EQ(grantpt(m_far), 0);
    ASSERT_EQ(unlockpt(m_far), 0);
    termios t;
    tcgetattr(m_far, &t);
    cfmakeraw(&t);
    tcsetattr(m_far, TCSANOW, &t);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied into a
    // string; Stall needs it again.
    m_near = ptsname(m_far);
    platform::serial::MapPort(1, m_near);
  }
  void TearDown() override {
    Drain();  // lets the program's last writes go
    SatviewFixture::TearDown();
    // The filler is open only if the test got as far as Stall.
    if (m_filler >= 0) close(m_filler);
    if (m_far >= 0) close(m_far);
  }
  // One GLL whose time counts the calls, taken by the read thread before it
  // returns. A GLL touches no window, so the read thread goes on while the
  // window's thread waits in a write.
  void Say() {
    // The number becomes a time from 12:40:00 on, for example 61 gives 124101. Each time is
    // therefore used once, and a count of 1 means that this very sentence was taken.
    int n = m_said++;
    char time[8];
    std::snprintf(time, sizeof time, "12%02d%02d", 40 + n / 60, n % 60);
    std::string s = Nmea("GPGLL,4807.038,N,01131.000,E," + std::string(time) + ",A");
    ASSERT_EQ(write(m_far, s.data(), s.size()), ssize_t(s.size()));
    std::string taken = "GLL,4807.038,N,01131.000,E," + std::string(time) + ",";
    ASSERT_TRUE(Wait([&] { return Count(taken) == 1; })) << n;
  }
  // Moves time on in steps of the receiver's pace, which keeps the read thread's port open.
  void Talk(int ms) {
    // Ten empty reads of 100 ms would close the port, so a sentence goes out before each 100-ms
    // step.
    for (int t = 0; t < ms; t += 100) {
      Say();
      Advance(100);
    }
  }
  // Fills the line towards the receiver: what the program writes next finds no room.
  size_t Stall() {
    // A second descriptor on the program's side of the line, writing in the same direction as the
    // program. It doesn't block, so a full line ends the write instead of holding the test.
    m_filler = open(m_near.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    size_t filled = 0;
    char chunk[4096];
    std::memset(chunk, 'x', sizeof chunk);
    // The line's buffers move on by themselves for a moment: full is when
    // three rounds in a row take nothing.
    for (int idle = 0; idle < 3;) {
      size_t round = 0;
      // Ever smaller pieces, down to one byte, use up the room that a larger piece no longer fits
      // into.
      for (size_t size : {sizeof chunk, size_t(256), size_t(16), size_t(1)})
        for (ssize_t n; (n = write(m_filler, chunk, size)) > 0;) round += size_t(n);
      filled += round;
      idle = round ? 0 : idle + 1;
      usleep(20000);
    }
    return filled;
  }
  // Reads until the line has nothing more at this moment. That also makes room again, so the same
  // call ends the stall.
  std::string Drain() {
    std::string got;
    char buf[4096];
    for (ssize_t n; m_far >= 0 && (n = read(m_far, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    return got;
  }

  int m_far = -1, m_filler = -1, m_said = 0;
  std::string m_near;
};

TEST_F(SatviewStalledLineTest, AReceiverThatStopsReadingLeavesTheWindowAnswering) {
  Start();
  Advance(100);
  ASSERT_TRUE(Wait([] { return g_hGpsPort != INVALID_HANDLE_VALUE; }));
  Say();
  ASSERT_TRUE(Wait([] { return Count("<<< CommReadThreadFunc 111 >>>") == 1; }));
  Say();
  ASSERT_GT(Stall(), 0u);
  // Within a second timer 101 writes its two polls into the full line; each
  // waits for its 1000-ms write time-out, and a key then still gets through.
  Talk(1000);
  // The list must be hidden at first, or its being visible later would say nothing about the key.
  ASSERT_FALSE(IsWindowVisible(g_hControls[CTL_LOG_LIST]));
  PostMessageW(g_hSatviewWnd, WM_KEYDOWN, VK_F4, 0);
  // Shown, the list takes every sentence from the read thread through the
  // window's thread: the receiver says nothing more until the line moves.
  int waited = 0;
  // Virtual time goes on in 100-ms steps until the list appears. The loop allows 2500 ms, more
  // than the 2000 accepted below, so an answer that is merely late can be told from none.
  for (; waited < 2500 && !IsWindowVisible(g_hControls[CTL_LOG_LIST]); waited += 100) Talk(100);
  EXPECT_TRUE(IsWindowVisible(g_hControls[CTL_LOG_LIST])) << "the window answered its key";
  EXPECT_LE(waited, 2000) << "at most two write time-outs";
  // Once the receiver reads again, the next poll reaches it whole.
  std::string before = Drain();
  // Holds the filler and whatever the program got out before or during the stall. Taking it away
  // leaves only later writes for the search below.
  ASSERT_GT(before.size(), 0u);
  // Polls go out once a second, so two seconds leave room for a complete one even if the first
  // second begins in the middle of a write.
  Talk(2000);
  std::string after = Drain();
  EXPECT_NE(after.find(kMonVer + kPunvVersion), std::string::npos) << gpstest::HexOf({after.begin(), after.end()});
}
