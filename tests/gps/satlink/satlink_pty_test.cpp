// Satlink's windows, port and parsers in the test's process, over a socat
// pseudo-terminal pair: "COM1:" is one end, the feeder (pyserial, gpsd's
// packet loader) and the u-blox responder are on the other. Real time: the
// receiver side runs on its own; every wait is for an outcome, bounded.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "device_test.h"
#include "gps_support.h"
#include "kernel/devroot.h"
#include "satlink/satlink.h"

namespace {

const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000));
// The good sentence the other cases are cut from: With6B swaps its last checksum digit, and the
// split case breaks it after 11 characters.
const std::string kVector = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";

// The checksum is the XOR of the characters between '$' and '*', written as two upper-case hex
// digits. The body must come without '$', '*' and line end, because all three are added here.
std::string Nmea(const std::string& body) {
  BYTE sum = 0;
  for (char c : body) sum ^= BYTE(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

using Broadcast = std::pair<WPARAM, LPARAM>;
// Filled by ListenerProc on the thread that pumps messages, which is the test's own, so it needs
// no lock. It grows only while a test pumps, and SetUp empties it.
std::vector<Broadcast> g_broadcasts;

LRESULT CALLBACK ListenerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // While the message is still unregistered its number is 0, which is also WM_NULL; the second
  // condition keeps such messages out of the list.
  if (msg == g_uSatlinkMsg && msg != 0) g_broadcasts.emplace_back(wp, lp);
  return DefWindowProcW(h, msg, wp, lp);
}

// The broadcasts with repeats folded: the values in the order they changed.
std::vector<Broadcast> Runs() {
  // Only neighbours are folded: {0,0} {0,0} {41,1} {41,0} {41,0} becomes {0,0} {41,1} {41,0}, and
  // a value that comes back later counts again. Tests can so compare the order without depending
  // on how often a value was repeated.
  std::vector<Broadcast> runs;
  for (const auto& b : g_broadcasts)
    if (runs.empty() || runs.back() != b) runs.push_back(b);
  return runs;
}

std::string Hex(const std::string& bytes) { return gpstest::HexOf({bytes.begin(), bytes.end()}); }

class SatlinkPtyTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    // The socat pair and the feeder run in real time, so the device clock must as well; the flag
    // is set before the base SetUp runs.
    m_virtualTime = false;
    DeviceTest::SetUp();
    platform::serial::RegisterPorts();
    // The parsers, sinks and receive ring are globals that outlive a test. Without these resets,
    // the counts and half-read lines of an earlier test in the same process would show up in the
    // next one.
    ResetNmeaHandler();
    ResetUbxParser();
    g_UbloxSink = {};
    g_GpsDataSink = {};
    // Equal read and write indexes mean an empty ring.
    g_GpsPort.m_QueueRead.m_dwRead = 0;
    g_GpsPort.m_QueueRead.m_dwWrite = 0;
    g_broadcasts.clear();
    m_pty = std::make_unique<gpstest::PtyPair>(Root());
    ASSERT_TRUE(m_pty->Ok()) << "socat made no pseudo-terminal pair";
    // The mapping must stand before StartSatlink, which opens COM1: and expects to find the near
    // end there.
    platform::serial::MapPort(1, m_pty->Near());
  }
  // Satlink's window is closed first and the messages this leaves are pumped. The feeder and
  // responder, which work on the far end, go before the pair itself, and the base class comes
  // last.
  void TearDown() override {
    if (g_hSatlinkWnd) SendMessageW(g_hSatlinkWnd, WM_CLOSE, 0, 0);
    Pump();
    if (m_listener) DestroyWindow(m_listener);
    m_feeder.reset();
    m_responder.reset();
    m_pty.reset();
    DeviceTest::TearDown();
  }

  void StartSatlink() {
    ASSERT_TRUE(SatlinkInitInstance(kInstance));
    ASSERT_NE(g_GpsPort.m_hPort, INVALID_HANDLE_VALUE) << "COM1: did not open";
    WNDCLASSW wc{};
    wc.lpfnWndProc = ListenerProc;
    wc.lpszClassName = u"SatlinkListener";
    RegisterClassW(&wc);
    // A top-level window, because HWND_BROADCAST does not reach child or message-only windows.
    // Without WS_VISIBLE it stays hidden.
    m_listener = CreateWindowExW(0, u"SatlinkListener", u"Listener", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(m_listener, nullptr);
  }
  // Starts the feeder with its bursts but lets nothing through yet; each later Send() releases the
  // next one, so a test can look at Satlink's state between bursts.
  void Feed(const std::vector<std::string>& bursts) {
    std::vector<gpstest::Burst> b;
    for (const auto& s : bursts) b.push_back({s});
    m_feeder = std::make_unique<gpstest::NmeaFeeder>(m_pty->Far(), b, Root());
    ASSERT_TRUE(m_feeder->Ok()) << "the feeder did not start";
  }
  void Send() { ASSERT_TRUE(m_feeder->Send()) << "the feeder did not send"; }
  // Empties the queue without waiting. WM_QUIT is removed but not acted on, so closing Satlink's
  // window cannot end the loop while messages are still queued.
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (m.message != WM_QUIT) DispatchMessageW(&m);
  }
  // Satlink's windows live on this thread, so their handlers run only when it pumps; the wait
  // pumps between checks and gives up after 20 seconds.
  static bool PumpUntil(const std::function<bool()>& done) { return gpstest::Eventually(done, 20, Pump); }
  // The count may already be past the wanted one, since a burst can hold several sentences; a
  // caller that needs an exact count checks it afterwards.
  static bool ParsedAt(DWORD count, int h, int m, int s) {
    const RMC_PARSER& p = g_RmcParser;
    return p.m_dwRmcCount >= count && p.m_Hour == h && p.m_Minute == m && p.m_Second == s;
  }
  // A file that does not exist reads as an empty string, which is how the tests recognise an area
  // not yet written.
  std::string NandArea() {
    std::ifstream f(platform::PlatformDir("board") + "/nand4.bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  std::unique_ptr<gpstest::PtyPair> m_pty;
  std::unique_ptr<gpstest::NmeaFeeder> m_feeder;
  std::unique_ptr<gpstest::UbloxResponder> m_responder;
  HWND m_listener = nullptr;
};

TEST_F(SatlinkPtyTest, RmcVectorSetsTheClockAndBackupTimeAndTheNextBroadcastCarriesTheSpeed) {
  StartSatlink();
  // The second burst is a GGA, so the broadcast that follows it must carry the speed kept from the
  // RMC.
  Feed({kVector, Nmea("GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")});
  Send();
  ASSERT_TRUE(PumpUntil([] { return g_RmcParser.m_dwRmcCount == 1; }));
  const RMC_PARSER& p = g_RmcParser;
  EXPECT_EQ(p.m_Hour, 12);
  EXPECT_EQ(p.m_Minute, 35);
  EXPECT_EQ(p.m_Second, 19);
  EXPECT_EQ(p.m_Status, 'A');
  // Degrees and minutes become decimal degrees: 4807.038 is 48 + 7.038 / 60 = 48.1173, and
  // 01131.000 is 11 + 31 / 60 = 11.516667.
  EXPECT_NEAR(p.m_Latitude, 48.1173, 1e-9);
  EXPECT_NEAR(p.m_Longitude, 11.516667, 1e-6);
  EXPECT_DOUBLE_EQ(p.m_Speed, 22.4);
  EXPECT_DOUBLE_EQ(p.m_Course, 84.4);
  // West variation is stored as negative.
  EXPECT_DOUBLE_EQ(p.m_MagVariation, -3.1);
  EXPECT_EQ(p.m_Day, 23);
  EXPECT_EQ(p.m_Month, 3);
  // The two-digit year is counted from 2000, so 94 gives 2094.
  EXPECT_EQ(p.m_Year, 2094);
  // The SYSTEMTIME given to SetSystemTime: 2094, March, day of week 0, the 23rd, 12:35:19.000.
  EXPECT_EQ(Hex(ReadHostFile("DataStorage/BackupTime")), "2E 08 03 00 00 00 17 00 0C 00 23 00 13 00 00 00");
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 2094);
  EXPECT_EQ(now.wMonth, 3);
  EXPECT_EQ(now.wDay, 23);
  // The comparison stops at the hour because the clock keeps running after it was set, and the
  // minute or second may have moved on.
  EXPECT_EQ(now.wHour, 12);

  Send();
  ASSERT_TRUE(PumpUntil([] { return Runs().size() >= 2; }));
  // Before the RMC no fix and no speed; after it 22.4 knots = 41 km/h, fix.
  EXPECT_EQ(Runs(), (std::vector<Broadcast>{{0, 0}, {41, 1}}));
}

struct CutCase {
  const char* name;
  std::vector<std::string> bursts;
  bool holdsPartialLine;  // the first burst ends inside a sentence
  int h, m, s;            // the RMC that must be the one parsed
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CutCase;
// without it a failure would print the struct's raw bytes.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class SatlinkLineCutTest : public SatlinkPtyTest, public ::testing::WithParamInterface<CutCase> {};

// A sentence of exactly `length` characters before CR LF, with its checksum.
std::string RmcOfLength(const std::string& time, size_t length) {
  std::string head = "GPRMC," + time + ",A,4807.038,N,01131.000,E,010.0,084.4,230394,";
  // '$', '*' and two checksum digits take 4 of the characters, the fixed head 57 and the tail 5;
  // zeros in front of the variation fill the rest. For 80 that is 80 - 4 - 57 - 5 = 14 zeros.
  // Below 66 the unsigned subtraction would wrap.
  std::string body = head + std::string(length - 4 - head.size() - 5, '0') + "3.1,W";
  return Nmea(body);
}

const std::string kOther = Nmea("GPRMC,010203,A,4807.038,N,01131.000,E,010.0,084.4,230394,003.1,W");
// Replaces the last four characters, "6A" and CR LF, so that only the checksum is wrong.
std::string With6B() { return kVector.substr(0, kVector.size() - 4) + "6B\r\n"; }

// A rejected sentence is followed by kOther in the same burst, so 01:02:03 as the only parsed time
// shows that the first was read and dropped. The 81-character sentence loses its last checksum
// digit when cut to 80. The entries use kVector and kOther while they are initialised, so both
// must stay above this table.
const CutCase kCutCases[] = {
    {"ChecksumMismatchIsDropped", {With6B() + kOther}, false, 1, 2, 3},
    {"CrLfWithoutChecksumIsAccepted",
     {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n"}, false, 12, 35, 19},
    {"GnrmcIsIgnored", {Nmea("GNRMC,040506,A,4807.038,N,01131.000,E,010.0,084.4,230394,003.1,W") + kOther}, false, 1, 2, 3},
    {"EightyCharacterLineIsWhole", {RmcOfLength("020304", 80)}, false, 2, 3, 4},
    {"LongerLineIsCutToEighty", {RmcOfLength("030405", 81) + kOther}, false, 1, 2, 3},
    {"SentenceSplitAcrossReadsIsParsed", {kVector.substr(0, 11), kVector.substr(11)}, true, 12, 35, 19},
};

TEST_P(SatlinkLineCutTest, Parses) {
  const CutCase& c = GetParam();
  // Guards the helper the length cases rest on: 80 characters plus CR LF.
  ASSERT_EQ(RmcOfLength("020304", 80).size(), 82u);
  StartSatlink();
  Feed(c.bursts);
  for (size_t i = 0; i < c.bursts.size(); ++i) {
    Send();
    if (i + 1 < c.bursts.size() && c.holdsPartialLine) {
      // The first part was handled as a batch of its own: the line is held open.
      size_t part = c.bursts[i].size();
      // For the split vector the first part is "$GPRMC,1235", 11 characters, and the position
      // counts the '$'. The empty ring shows that no byte is still waiting, so the second part
      // really arrives in a later read.
      ASSERT_TRUE(PumpUntil([&] {
        return g_NmeaLine.m_bInLine && g_NmeaLine.m_nPos == int(part) && g_GpsPort.m_QueueRead.GetCount() == 0;
      }));
      EXPECT_EQ(g_RmcParser.m_dwRmcCount, 0u);
    }
  }
  // Waits for the right time as well as the count, then pumps once more: a sentence that should
  // have been dropped but was parsed would make the count 2.
  ASSERT_TRUE(PumpUntil([&] { return ParsedAt(1, c.h, c.m, c.s); }));
  Pump();
  EXPECT_EQ(g_RmcParser.m_dwRmcCount, 1u);
}

// The case name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SatlinkLineCutTest, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each step sends one RMC with its own date and hour, so the clock shows which sentence set it
// last. The steps build on each other and cannot be reordered: what a sentence may do depends on
// whether a date or a fix came before it.
TEST_F(SatlinkPtyTest, ClockIsSetByTheFirstDatedRmcAndTheFirstFixButTheNandRecordOnlyByAFix) {
  auto rmc = [](const char* time, char status, const char* date) {
    // The speed is the same with and without a fix, so in the broadcasts only the fix flag changes
    // after the first RMC.
    return Nmea(std::string("GPRMC,") + time + "," + status + ",3355.098,S,07031.120,W,022.4,240.9," + date + ",,");
  };
  const struct {
    std::string sentence;
    int day, hour;       // the device clock (UTC) after it
    bool backupChanged;  // BackupTime rewritten by it
  } steps[] = {
      {rmc("010000", 'V', "010124"), 1, 1, true},   // first dated RMC: sets the clock, even without a fix
      {rmc("020000", 'V', "020124"), 1, 1, false},  // a later 'V' does not
      {rmc("120000", 'A', "030124"), 3, 12, true},  // the first fix does
      {rmc("130000", 'A', "040124"), 3, 12, false}, // a later fix does not
      {rmc("140000", 'V', "050124"), 3, 12, false},
  };
  StartSatlink();
  std::vector<std::string> bursts;
  for (const auto& s : steps) bursts.push_back(s.sentence);
  // A last sentence without a fix, sent after the steps, lets the state left by the final 'V'
  // reach a broadcast.
  bursts.push_back(Nmea("GPGGA,140001,3355.098,S,07031.120,W,0,00,,,M,,M,,"));
  Feed(bursts);
  std::string backup, nandAfterFix;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    Send();
    ASSERT_TRUE(PumpUntil([&] { return g_RmcParser.m_dwRmcCount == i + 1; }));
    SYSTEMTIME now{};
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wDay, steps[i].day);
    EXPECT_EQ(now.wHour, steps[i].hour);
    std::string b = ReadHostFile("DataStorage/BackupTime");
    // The remembered contents start out empty, so the first write counts as a change.
    EXPECT_EQ(b != backup, steps[i].backupChanged);
    backup = b;
    if (i < 2) {
      EXPECT_EQ(NandArea(), "") << "a clock set without a fix stamps no first-GPS-time record";
    } else if (i == 2) {
      nandAfterFix = NandArea();
      ASSERT_EQ(nandAfterFix.size(), 12u);
      // The record holds local time, while the steps list the clock in UTC.
      SYSTEMTIME local{};
      GetLocalTime(&local);
      NAND_DATE_RECORD r{};
      std::memcpy(&r, nandAfterFix.data(), 12);
      EXPECT_EQ(r.dwMarker, kNandDateMarker);
      EXPECT_EQ(r.wYear, local.wYear);
      EXPECT_EQ(r.bMonth, local.wMonth);
      EXPECT_EQ(r.bDay, local.wDay);
      EXPECT_EQ(r.bHour, local.wHour);
      // The clock may pass into the next minute between the writing of the record and this
      // reading.
      EXPECT_LE(local.wMinute - r.bMinute, 1);
      EXPECT_EQ(r.bTail1, 0xE4);
      EXPECT_EQ(r.bTail2, 0x54);
    } else {
      EXPECT_EQ(Hex(NandArea()), Hex(nandAfterFix)) << "a present record is left alone";
    }
  }
  // Still the time from the third step, 3 January 2024 at 12:00: the later fix and the later 'V'
  // have not rewritten it.
  EXPECT_EQ(Hex(backup), "E8 07 01 00 00 00 03 00 0C 00 00 00 00 00 00 00");
  Send();
  // Nothing before any RMC; 41 km/h without a fix, with the fix from the first
  // 'A' on, and without it again after the 'V'.
  ASSERT_TRUE(PumpUntil([] { return Runs().size() >= 4; }));
  EXPECT_EQ(Runs(), (std::vector<Broadcast>{{0, 0}, {41, 0}, {41, 1}, {41, 0}}));
}

// ---- gpsbabel's track against gpsdecode ------------------------------------

struct Tpv {
  std::string time;
  int mode = 0;
  // NaN marks a value absent from the report, which keeps it apart from a real zero.
  double lat = NAN, lon = NAN, speed = NAN, track = NAN;
};

double JsonNumber(const std::string& line, const std::string& key) {
  size_t at = line.find("\"" + key + "\":");
  // The number starts after the key, its two quotes and the colon, hence size + 3; strtod stops at
  // the comma or brace behind it. A missing key gives NaN.
  return at == std::string::npos ? NAN : std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

std::vector<Tpv> ReadTpv(const std::string& json) {
  std::vector<Tpv> out;
  size_t start = 0;
  while (start < json.size()) {
    size_t end = json.find('\n', start);
    // The last line may lack a newline.
    if (end == std::string::npos) end = json.size();
    std::string line = json.substr(start, end - start);
    start = end + 1;
    if (line.find("\"class\":\"TPV\"") == std::string::npos) continue;
    Tpv t;
    size_t at = line.find("\"time\":\"");
    // Nineteen characters reach from the year to the seconds, as in 2025-12-31T23:59:53. Fraction
    // and zone are left off so that the text equals the one built from Satlink's fields.
    if (at != std::string::npos) t.time = line.substr(at + 8, 19);
    t.mode = int(JsonNumber(line, "mode"));
    t.lat = JsonNumber(line, "lat");
    t.lon = JsonNumber(line, "lon");
    t.speed = JsonNumber(line, "speed");
    t.track = JsonNumber(line, "track");
    out.push_back(t);
  }
  return out;
}

TEST_F(SatlinkPtyTest, GpsbabelTrackMatchesGpsdecodeSentenceBySentence) {
  // A drive through the south-west quarter across midnight, at changing
  // speeds, with one second without a fix.
  std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"satlink-test\" "
                    "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
  double lat = -33.4489, lon = -70.6693;
  for (int i = 0; i < 14; ++i) {
    // The steps vary with i, so the speeds and courses gpsbabel works out from the positions
    // differ from point to point.
    lat += 0.00005 * (i % 5 + 1);
    lon -= 0.00007 * (i % 3 + 1);
    // Runs from 53 to 66: point 7 is 00:00:00 of the new year, and point 6, the one without a fix,
    // is the last second of the old one.
    int second = 53 + i;
    char when[40];
    std::snprintf(when, sizeof when, second < 60 ? "2025-12-31T23:59:%02dZ" : "2026-01-01T00:00:%02dZ",
                  second < 60 ? second : second - 60);
    char point[256];
    std::snprintf(point, sizeof point,
                  "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>520</ele><time>%s</time><fix>%s</fix><sat>7</sat></trkpt>\n",
                  lat, lon, when, i == 6 ? "none" : "3d");
    gpx += point;
  }
  gpx += "</trkseg></trk></gpx>\n";
  std::string gpxPath = Root() + "/track.gpx", log = Root() + "/track.nmea";
  { std::ofstream(gpxPath) << gpx; }
  ASSERT_EQ(hutest::RunCommand("gpsbabel -i gpx -f '" + gpxPath + "' -x track,speed,course -o nmea -F '" + log + "'"), 0);
  std::string tpvJson;
  ASSERT_EQ(hutest::RunCommand("grep '^\\$GPRMC' '" + log + "' | gpsdecode -j", &tpvJson), 0);
  std::vector<Tpv> oracle = ReadTpv(tpvJson);
  // An empty or very short oracle would let the comparisons below pass without testing anything.
  ASSERT_GE(oracle.size(), 10u);

  StartSatlink();
  m_feeder = std::make_unique<gpstest::NmeaFeeder>(m_pty->Far(), log);
  ASSERT_TRUE(m_feeder->Ok());
  // One burst for each track point, so the RMC count can be checked after every Send.
  ASSERT_EQ(m_feeder->Count(), 14);
  struct Parsed {
    std::string time;
    char status;
    double lat, lon, speed, course;
  };
  std::vector<Parsed> parsed;
  for (int i = 0; i < m_feeder->Count(); ++i) {
    Send();
    // The parser keeps only the latest RMC, so each one is copied out before the next burst is let
    // through.
    ASSERT_TRUE(PumpUntil([&] { return g_RmcParser.m_dwRmcCount == DWORD(i + 1); })) << "burst " << i;
    const RMC_PARSER& p = g_RmcParser;
    char when[24];
    std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d", p.m_Year, p.m_Month, p.m_Day, p.m_Hour,
                  p.m_Minute, p.m_Second);
    parsed.push_back({when, p.m_Status, p.m_Latitude, p.m_Longitude, p.m_Speed, p.m_Course});
  }

  size_t matched = 0;
  for (size_t i = 0; i < parsed.size(); ++i) {
    const Parsed& s = parsed[i];
    SCOPED_TRACE(s.time);
    const Tpv* t = nullptr;
    for (const auto& o : oracle)
      if (o.time == s.time) t = &o;
    // Without a fix there is no position to compare; gpsd must either have no report for that
    // second or one with a mode below 2, which means no fix.
    if (s.status == 'V') {
      EXPECT_TRUE(!t || t->mode < 2) << "gpsd saw a fix where Satlink saw none";
      continue;
    }
    EXPECT_EQ(s.status, 'A');
    if (!t) {
      // gpsd reports from the second sentence of a log on.
      EXPECT_EQ(i, 0u) << "no gpsdecode fix for this RMC";
      continue;
    }
    ++matched;
    EXPECT_GE(t->mode, 2);
    EXPECT_NEAR(s.lat, t->lat, 1e-7);
    EXPECT_NEAR(s.lon, t->lon, 1e-7);
    EXPECT_NEAR(s.speed, t->speed / 0.514444, 0.01);  // gpsd gives m/s to 3 places
    EXPECT_NEAR(s.course, t->track, 0.001);
  }
  EXPECT_EQ(matched, oracle.size()) << "every gpsdecode fix has its RMC in Satlink";

  // Each broadcast carries one of the RMCs parsed so far, in order: the
  // truncated km/h and the fix flag.
  std::vector<Broadcast> expected = {{0, 0}};
  // The leading {0, 0} shifts the list by one: the broadcast for parsed[i] is expected[i + 1]. The
  // cast truncates, so 22.4 knots, 41.48 km/h, gives 41.
  for (const auto& s : parsed) expected.emplace_back(WPARAM(DWORD(s.speed * 1.852)), s.status == 'A' ? 1 : 0);
  size_t j = 0;
  // j only moves forward. A repeated broadcast matches the same entry again and an RMC that was
  // never broadcast is skipped, but a value from an earlier RMC finds no match.
  for (const auto& b : g_broadcasts) {
    while (j < expected.size() && expected[j] != b) ++j;
    ASSERT_LT(j, expected.size()) << "a broadcast of " << b.first << "," << b.second << " matches no RMC in order";
  }
  // Starts at the second RMC, since gpsd has no report for the first. Truncation alone can take
  // off almost 1 km/h, hence the limit.
  for (size_t i = 1; i < parsed.size(); ++i) {
    for (const auto& o : oracle)
      if (o.time == parsed[i].time && !std::isnan(o.speed))
        EXPECT_LT(std::fabs(double(expected[i + 1].first) - o.speed * 3.6), 1.0) << parsed[i].time;
  }
}

// ---- The u-blox receiver ---------------------------------------------------

enum class Answer { AckAll, NakFirst, NakSecond };

class SatlinkUbloxTest : public SatlinkPtyTest {
 protected:
  void StartResponder(const std::string& hardware, Answer answer) {
    m_responder = std::make_unique<gpstest::UbloxResponder>(
        m_pty->Far(), [this, hardware, answer](const gpstest::UbxFrame& f, gpstest::UbloxResponder& r) {
          // An empty MON-VER message is a poll, answered with the version text and the given
          // hardware number; class 0x06 holds the settings, each answered by an acknowledgement or
          // a refusal.
          if (f.cls == 0x0A && f.id == 0x04 && f.payload.empty()) {
            r.Send(gpstest::MonVerReply("ROM CORE 1.00 (59842) Jun 27", hardware));
          } else if (f.cls == 0x06) {
            // Settings are counted from 1 in the order they arrive, so NakSecond accepts the first
            // and refuses the second.
            int n = ++m_configs;
            bool nak = (answer == Answer::NakFirst && n == 1) || (answer == Answer::NakSecond && n == 2);
            r.Send(nak ? gpstest::AckNak(f.cls, f.id) : gpstest::AckAck(f.cls, f.id));
          }
          // Counted after the reply has gone out, so a test that sees the number knows the answer
          // was sent.
          ++m_answers;
        });
    ASSERT_TRUE(m_responder->Ok());
  }
  // Lets a sentinel RMC through behind everything the receiver said, and
  // handles every byte before it.
  void Settle(int rmcCount) {
    // The serial line keeps its order, so once this RMC is parsed the earlier replies have been
    // read too. The count includes the RMCs sent before, and Feed must have a burst left.
    Send();
    ASSERT_TRUE(PumpUntil([&] { return g_RmcParser.m_dwRmcCount == DWORD(rmcCount); }));
    Pump();
  }
  // Atomic because the responder changes them while the test reads them. The responder belongs to
  // the base class and would be destroyed after these members, so TearDown has to reset it first.
  std::atomic<int> m_configs{0}, m_answers{0};
};

// What Satlink is expected to send, in the text form of HexOf, so that a whole capture can be
// compared as one string.
const std::string kPoll = "B5 62 0A 04 00 00 0E 34 0D 0A";
const std::string kNavx5 =
    "B5 62 06 23 28 00 00 00 FF FF 3F 00 00 00 03 02 03 10 07 00 00 01 00 00 9B 06 00 00 00 00 01 01 00 01 00 64 78 00 "
    "00 00 00 00 00 00 00 00 2E A7";
const std::string kNav5 =
    "B5 62 06 24 24 00 FF FF 00 03 00 00 00 00 10 27 00 00 05 00 FA 00 FA 00 64 00 2C 01 1E 3C 00 00 00 00 00 00 00 00 "
    "00 00 00 00 6A C0";
const std::string kNmeaCfg = "B5 62 06 17 04 00 20 23 00 02 66 D4";

TEST_F(SatlinkUbloxTest, SeventhGenerationReceiverGetsTheThreeSettingsInAChain) {
  StartSatlink();
  StartResponder("00070000", Answer::AckAll);
  Feed({kVector, kOther});
  // Kept now because the parser clears the global handle when it is done, and the test still has
  // to ask whether that window is gone.
  HWND sink = g_UbloxSink.hWnd;
  ASSERT_NE(sink, nullptr);
  Send();
  // Both conditions are needed: the last flag shows the third setting was acknowledged, the
  // cleared handle that the parser has detached itself.
  ASSERT_TRUE(PumpUntil([] { return g_CUBXcmd.m_bHeadingEnabled == 1 && g_UbloxSink.hWnd == nullptr; }));
  EXPECT_FALSE(IsWindow(sink)) << "the parser removed itself";
  // A fourth acknowledgement is no longer seen.
  m_responder->Send(gpstest::AckAck(0x06, 0x17));
  Settle(2);
  CUBXcmd u = g_CUBXcmd;
  EXPECT_EQ(u.m_bVersionRead, 1);
  EXPECT_EQ(u.m_bANAEnabled, 1);
  EXPECT_EQ(u.m_b30CmEnabled, 1);
  EXPECT_EQ(u.m_bHeadingEnabled, 1);
  EXPECT_TRUE(HostExists("UBLOX_GPS_VER7_NO_PATCH"));
  EXPECT_TRUE(HostExists("UBLOX_ANA_enabled"));
  EXPECT_FALSE(HostExists("UBLOX_ANA_failed"));

  // The poll and three settings; the capture is read only once all four frames have arrived.
  ASSERT_TRUE(m_responder->WaitFrames(4));
  std::vector<uint8_t> captured = m_responder->Captured();
  EXPECT_EQ(gpstest::HexOf(captured), kPoll + " " + kNavx5 + " " + kNav5 + " " + kNmeaCfg);
  auto frames = m_responder->Frames();
  ASSERT_EQ(frames.size(), 4u);
  // Payload plus 8 bytes of sync, class, id, length and checksum: 0, 40, 36 and 4 bytes of
  // payload.
  const size_t sizes[] = {8, 48, 44, 12};  // the poll's CR LF follows its frame
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(frames[i].checksumOk) << i;
    EXPECT_EQ(frames[i].raw.size(), sizes[i]);
    // The sum leaves out the two sync bytes and the checksum itself. For the poll it runs over 0A
    // 04 00 00: the first sum ends at 0E, the second at 0A + 0E + 0E + 0E = 34, the two bytes that
    // close the frame.
    auto [a, b] = gpstest::Fletcher(frames[i].raw.data() + 2, frames[i].raw.size() - 4);
    EXPECT_EQ(a, frames[i].raw[frames[i].raw.size() - 2]);
    EXPECT_EQ(b, frames[i].raw.back());
  }

  // ubxtool reads the settings back from the capture as the receiver would.
  std::string capture = Root() + "/capture.ubx";
  { std::ofstream(capture, std::ios::binary).write(reinterpret_cast<const char*>(captured.data()), long(captured.size())); }
  std::string decoded;
  ASSERT_EQ(hutest::RunCommand("timeout 60 ubxtool -f '" + capture + "' -v 2 2>&1", &decoded), 0);
  for (const char* field : {"UBX-MON-VER", "minSVs 3 maxSVs 16 minCNO 7", "aopCfg 1", "aopOrbMaxErr 120",
                            "dynModel 0 fixmode 3", "FixedAltVar 10000", "minElev 5", "staticHoldThresh 30 dgpsTimeOut 60",
                            "filter x20 nmeaVersion x23 numSv 0 flags x2"})
    EXPECT_NE(decoded.find(field), std::string::npos) << field << "\n" << decoded;
}

TEST_F(SatlinkUbloxTest, OtherGenerationsGetNoSettings) {
  StartSatlink();
  // The 7 at the end of this hardware number must not be mistaken for the generation.
  StartResponder("00040007", Answer::AckAll);
  Feed({kVector, kOther});
  Send();
  // The version reply has to be out before the sentinel follows it; otherwise the missing settings
  // could just mean that Satlink had not read the reply yet.
  ASSERT_TRUE(PumpUntil([&] { return m_answers.load() >= 1; }));
  Settle(2);
  EXPECT_EQ(g_CUBXcmd.m_bVersionRead, 0);
  EXPECT_EQ(g_CUBXcmd.m_bANAEnabled, 0);
  EXPECT_FALSE(HostExists("UBLOX_GPS_VER7_NO_PATCH"));
  EXPECT_EQ(gpstest::HexOf(m_responder->Captured()), kPoll);
}

TEST_F(SatlinkUbloxTest, RefusalOfTheFirstSettingLeavesTheFailureMarkerAndStopsTheChain) {
  StartSatlink();
  StartResponder("00070000", Answer::NakFirst);
  Feed({kVector, kOther});
  Send();
  // The marker file is the sign that the refusal was handled; Settle then gives a wrongly
  // continued chain time to show in the capture.
  ASSERT_TRUE(PumpUntil([&] { return HostExists("UBLOX_ANA_failed"); }));
  Settle(2);
  EXPECT_FALSE(HostExists("UBLOX_ANA_enabled"));
  EXPECT_EQ(g_CUBXcmd.m_bANAEnabled, 0);
  EXPECT_EQ(gpstest::HexOf(m_responder->Captured()), kPoll + " " + kNavx5);
}

TEST_F(SatlinkUbloxTest, RefusalOfALaterSettingOnlyEndsThatFrame) {
  StartSatlink();
  StartResponder("00070000", Answer::NakSecond);
  Feed({kVector, kOther});
  Send();
  // The setting count rises before its reply is sent, so the test also waits for three answers:
  // the version and two settings.
  ASSERT_TRUE(PumpUntil([&] { return m_configs.load() >= 2 && m_answers.load() >= 3; }));
  Settle(2);
  EXPECT_TRUE(HostExists("UBLOX_ANA_enabled"));
  EXPECT_FALSE(HostExists("UBLOX_ANA_failed"));
  EXPECT_EQ(g_CUBXcmd.m_b30CmEnabled, 0);
  // The third setting is never sent, because only an acknowledgement of the second would lead to
  // it.
  EXPECT_EQ(gpstest::HexOf(m_responder->Captured()), kPoll + " " + kNavx5 + " " + kNav5);
}

}  // namespace
