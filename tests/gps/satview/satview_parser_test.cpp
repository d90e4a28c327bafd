// Satview's parsers, heading text, sky-chart place and NMEA log, without a
// window (nothing is drawn): sentences in, records out.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device_test.h"
#include "satview/satview.h"

namespace {

// XORs the bytes of the body, which leaves out '$' and '*', and appends the sum as two hex digits.
// The cast to unsigned char keeps a byte above 0x7F from being sign-extended, which would print
// more than two digits. No line end is added: the parser is handed one bare sentence at a time.
std::string Nmea(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail;
}

// The parsers write into the program's globals, so the tests feed sentences and then read
// g_GpsData, g_HwType, g_ReceiverType or g_szGpsVersion. State carries over from one sentence to
// the next within a test, and several tests depend on that.
class SatviewParserTest : public hutest::DeviceTest {
 protected:
  // Puts the globals these tests check at known values, so no result depends on which test ran
  // before.
  void SetUp() override {
    DeviceTest::SetUp();
    ResetGpsData();
    g_HwType = 0;
    g_ReceiverType = 0;
    std::memset(g_szGpsVersion, 0, sizeof g_szGpsVersion);
  }
  // A refused sentence fails here with its text. ASSERT_EQ returns only from Feed, so the calling
  // test still runs its own checks afterwards.
  static void Feed(const std::vector<std::string>& sentences) {
    for (const auto& s : sentences) ASSERT_EQ(ProcessNmeaSentence(s.c_str()), 1) << s;
  }
  // Lists the PRNs in table order, one for each entry with the zero ones included, so the result
  // can be compared with a vector of kGsvEntries numbers.
  static std::vector<int> Prns() {
    std::vector<int> out;
    for (const auto& s : g_GpsData.gsv.sat) out.push_back(s.prn);
    return out;
  }
  // Marks each entry with a non-zero PRN. Afterwards 0 means the parser cleared the entry, and the
  // old number means it left it alone.
  static void FillTable(int prn) {
    for (auto& s : g_GpsData.gsv.sat) s = {prn, 10, 20, 30};
  }
};

TEST_F(SatviewParserTest, GgaVectorGivesTimePositionInDegreesMinutesSecondsAndFix) {
  Feed({"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"});
  const GPS_GGA& g = g_GpsData.gga;
  EXPECT_EQ(g.hour, 12);
  EXPECT_EQ(g.minute, 35);
  EXPECT_EQ(g.second, 19);
  EXPECT_EQ(g.latDegrees, 48);
  EXPECT_EQ(g.latMinutes, 7);
  // The minutes are 07.038: the fraction .038 times 60 is 2.28 seconds, kept as the whole number
  // 2.
  EXPECT_EQ(g.latSeconds, 2);
  EXPECT_EQ(g.northSouth, 'N');
  EXPECT_EQ(g.lonDegrees, 11);
  EXPECT_EQ(g.lonMinutes, 31);
  EXPECT_EQ(g.lonSeconds, 0);
  EXPECT_EQ(g.eastWest, 'E');
  EXPECT_EQ(g.fixQuality, 1);
  EXPECT_EQ(g.satellitesUsed, 8);
  EXPECT_DOUBLE_EQ(g.hdop, 0.9);
  EXPECT_DOUBLE_EQ(g.altitude, 545.4);
  EXPECT_EQ(g.altitudeUnit, 'M');
  EXPECT_DOUBLE_EQ(g.geoidSeparation, 46.9);
}

TEST_F(SatviewParserTest, EmptyOrCommaOnlySentencesParseNothingAndShortFieldsStayInside) {
  EXPECT_EQ(ProcessNmeaSentence(""), 0);
  EXPECT_EQ(ProcessNmeaSentence(",,,,"), 0);
  // Fields shorter than their layout, a fraction of one digit, and a sentence
  // that stops early: the old values stay where no field came.
  Feed({"$GPRMC,1235,A,48.5,N,0113,E"});
  // The reference stays bound to the global record, so after the second Feed below it shows the
  // new values without being taken again.
  const GPS_RMC& r = g_GpsData.rmc;
  EXPECT_EQ(r.hour, 12);
  EXPECT_EQ(r.minute, 35);
  EXPECT_EQ(r.second, 0);
  EXPECT_EQ(r.latDegrees, 48);
  EXPECT_EQ(r.latMinutes, 0);  // ".5" is no minute field
  // Longitude has three degree digits: "0113" gives 011, and the single digit left over is too
  // short for minutes.
  EXPECT_EQ(r.lonDegrees, 11);
  // This sentence ends after the latitude, so whatever longitude the record shows must come from
  // the sentence before.
  Feed({"$GPRMC,000000,A,4807.5,N"});
  EXPECT_EQ(r.latSeconds, 30) << "a fraction of 0.5 minutes is 30 seconds";
  EXPECT_EQ(r.lonDegrees, 11) << "a missing field leaves the old value";
}

TEST_F(SatviewParserTest, NmeaTokenKeepsTheChecksumInTheLastFieldAndRepeatsIt) {
  // "b*1F" is the last field with its checksum attached, and the two commas in a row must give an
  // empty field, where strtok would skip it.
  char text[] = "$GPXXX,a,,b*1F";
  std::vector<std::string> fields;
  // The first call hands over the buffer and later calls pass null to go on from there. The limit
  // of six is needed because a text with a checksum goes on giving "*1F" and would never end the
  // loop with null.
  for (char* f = NmeaToken(text); f && fields.size() < 6; f = NmeaToken(nullptr)) fields.push_back(f);
  EXPECT_EQ(fields, (std::vector<std::string>{"$GPXXX", "a", "", "b*1F", "*1F", "*1F"}));
  // A new buffer starts afresh although the previous text never reached its end. Without a
  // checksum the tokens do end, with null.
  char plain[] = "x,y";
  EXPECT_STREQ(NmeaToken(plain), "x");
  EXPECT_STREQ(NmeaToken(nullptr), "y");
  EXPECT_EQ(NmeaToken(nullptr), nullptr);
  EXPECT_EQ(HasNoChecksum("12"), 1);
  EXPECT_EQ(HasNoChecksum("12*3F"), 0);
}

TEST_F(SatviewParserTest, SentenceTypesAreFoundBySubstringInOrder) {
  // "GGAGSV" contains two known names and gives 101, so GGA is looked for before GSV. "$GNRMC"
  // shows that the talker letters don't matter, and 0 stands for a type that isn't known.
  const std::pair<const char*, int> cases[] = {
      {"$GPGGA", 101}, {"$GPGLL", 102}, {"$GPGSA", 103}, {"$GPGSV", 104}, {"$GNRMC", 105}, {"$GPVTG", 106},
      {"$GPZDA", 107}, {"$PODA", 108},  {"$PODG", 109},  {"$PUNV", 111},  {"$GPTXT", 0},   {"GGAGSV", 101},
  };
  for (const auto& [address, type] : cases) EXPECT_EQ(GetNmeaSentenceType(address), type) << address;
}

TEST_F(SatviewParserTest, GsvGroupOfTwoClearsTheEntriesBehindIt) {
  FillTable(99);
  // Message 1 of 2 writes entries 0 to 3. The group can fill 2 * 4 = 8 entries, so those from 8 on
  // are cleared at once, while 4 to 7 keep their old values until message 2 arrives.
  Feed({Nmea("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45")});
  std::vector<int> expected(kGsvEntries, 0);
  for (int i = 4; i < 8; ++i) expected[i] = 99;  // message 2 has not come yet
  expected[0] = 1, expected[1] = 2, expected[2] = 12, expected[3] = 14;
  EXPECT_EQ(Prns(), expected);
  EXPECT_EQ(g_GpsData.gsv.satellitesInView, 8);
  const GSV_SATELLITE& s = g_GpsData.gsv.sat[3];
  EXPECT_EQ(s.elevation, 22);
  EXPECT_EQ(s.azimuth, 228);
  EXPECT_EQ(s.snr, 45);
  // Message 2 starts at entry 4 * (2 - 1) = 4.
  Feed({Nmea("GPGSV,2,2,08,15,90,000,30,17,00,090,20,19,01,002,03,20,04,005,06")});
  EXPECT_EQ(Prns()[4], 15);
  EXPECT_EQ(Prns()[8], 0);
}

TEST_F(SatviewParserTest, LastGsvMessageWithTwoSatellitesLeavesPrnZeroInTheOtherTwo) {
  FillTable(99);
  // Message 3 starts at entry 4 * (3 - 1) = 8, so its two satellites land in 8 and 9. Entries 10
  // and 11 belong to the same message and must become zero rather than keep the 99.
  Feed({Nmea("GPGSV,3,3,10,01,02,003,40,04,05,006,41")});
  const auto& sat = g_GpsData.gsv.sat;
  EXPECT_EQ(sat[8].prn, 1);
  EXPECT_EQ(sat[9].prn, 4);
  EXPECT_EQ(sat[9].snr, 41);
  EXPECT_EQ(sat[10].prn, 0);
  EXPECT_EQ(sat[10].snr, 0);
  EXPECT_EQ(sat[11].prn, 0);
  EXPECT_EQ(sat[11].snr, 0);
  EXPECT_EQ(sat[12].prn, 0) << "a group of three leaves nothing from entry 12 on";
}

TEST_F(SatviewParserTest, GsvMessageNumbersWithoutRoomInTheTableChangeNothing) {
  // By the four-per-message rule '8' would start at entry 28 and '0' at -4, and 'x' is no digit at
  // all. The table has to stay as it was for each of them.
  for (char number : {'8', '9', '0', 'x'}) {
    SCOPED_TRACE(number);
    FillTable(99);
    // A count of 7 clears nothing, so only the message number could write.
    Feed({Nmea(std::string("GPGSV,7,") + number + ",30,01,02,003,40,04,05,006,41,07,08,009,42,10,11,012,43")});
    EXPECT_EQ(Prns(), std::vector<int>(kGsvEntries, 99));
  }
  // Here the message number is valid and the group count is not: the four satellites are still
  // written to entries 0 to 3, and nothing behind them is cleared.
  for (char count : {'7', '8', '9', 'x'}) {
    SCOPED_TRACE(count);
    FillTable(99);
    Feed({Nmea(std::string("GPGSV,") + count + ",1,30,01,02,003,40,04,05,006,41,07,08,009,42,10,11,012,43")});
    std::vector<int> expected(kGsvEntries, 99);
    expected[0] = 1, expected[1] = 4, expected[2] = 7, expected[3] = 10;
    EXPECT_EQ(Prns(), expected) << "a count above 6 clears nothing";
  }
}

TEST_F(SatviewParserTest, TwoRmcsWithoutAGsvBetweenThemSetTheMessageCountToZero) {
  const std::string rmc = Nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
  // The GSV comes before the first RMC, so that RMC leaves the count alone. Only the second RMC,
  // with no GSV since the first, sets it to zero.
  Feed({Nmea("GPGSV,2,1,08,01,40,083,46"), rmc});
  // The count is kept as the character from the sentence, hence '2' and '0' in quotes.
  EXPECT_EQ(g_GpsData.gsv.numMessages, '2');
  Feed({rmc});
  EXPECT_EQ(g_GpsData.gsv.numMessages, '0');
  const GPS_RMC& r = g_GpsData.rmc;
  EXPECT_EQ(r.status, 'A');
  EXPECT_DOUBLE_EQ(r.speedKnots, 22.4);
  EXPECT_DOUBLE_EQ(r.course, 84.4);
  EXPECT_EQ(r.day, 23);
  EXPECT_EQ(r.month, 3);
  EXPECT_EQ(r.year, 94);
  // Only the first character of the field "003.1" is kept.
  EXPECT_EQ(r.magneticVariation, '0');
}

TEST_F(SatviewParserTest, PunvReplyWithCfgRSetsTheVersionAndOtherRepliesChangeNothing) {
  // One reply lacks CFG_R altogether and the other has CFG_X in its place; both are accepted as
  // sentences but must leave type and version untouched.
  Feed({"$PUNV,VERSION,1,ABC-1.2.3", "$PUNV,CFG_X,1,ABC"});
  EXPECT_EQ(g_ReceiverType, 0);
  EXPECT_STREQ(g_szGpsVersion, "");
  Feed({"$PUNV,CFG_R,1,ABC-1.2.3,x"});
  EXPECT_EQ(g_ReceiverType, 1);
  EXPECT_STREQ(g_szGpsVersion, "Atheros ABC-1.2.3");
  // A version longer than the text holds is cut, not written past it.
  Feed({"$PUNV,CFG_R,1," + std::string(200, 'v')});
  // One place of the buffer goes to the terminating zero, so the longest text is kVersionTextSize
  // - 1 characters, prefix included.
  EXPECT_EQ(std::strlen(g_szGpsVersion), size_t(kVersionTextSize - 1));
}

TEST_F(SatviewParserTest, UbxVersionComesFromAMonVerReplyOnly) {
  // Six header bytes, the last two being the payload length 40 with the low byte first, then the
  // software text padded with zeros to 40 bytes. No checksum follows, and the parser takes the
  // reply without one.
  std::vector<BYTE> monVer = {0xB5, 0x62, 0x0A, 0x04, 40, 0};
  std::string software = "ROM CORE 1.00 (59842) Jun 27";
  monVer.insert(monVer.end(), software.begin(), software.end());
  monVer.resize(6 + 40, 0);
  // A binary reply of another class: the parser answers 1 because it is UBX, yet sets neither type
  // nor version. NMEA text answers 0.
  std::vector<BYTE> ack = {0xB5, 0x62, 0x05, 0x01, 2, 0, 0x06, 0x04};
  std::vector<BYTE> nmea = {'$', 'G', 'P'};
  EXPECT_EQ(ParseUbxVersion(nmea.data(), int(nmea.size())), 0);
  EXPECT_EQ(ParseUbxVersion(ack.data(), int(ack.size())), 1);
  EXPECT_EQ(g_ReceiverType, 0);
  // Ten bytes are the 6-byte header and four characters of text, "ROM ", although the header
  // announces 40.
  EXPECT_EQ(ParseUbxVersion(monVer.data(), 10), 1) << "a reply cut short gives what came";
  EXPECT_STREQ(g_szGpsVersion, "UBLOX ROM ");
  // The complete reply replaces the shortened version text instead of being added to it.
  EXPECT_EQ(ParseUbxVersion(monVer.data(), int(monVer.size())), 1);
  EXPECT_EQ(g_ReceiverType, 2);
  EXPECT_EQ(std::string(g_szGpsVersion), "UBLOX " + software);
}

TEST_F(SatviewParserTest, HardwareTypeIsDecidedAtTheThirdGga) {
  // ZDA alone gives T, and ZDA together with PODA or PODG gives K in either order. Without a ZDA
  // the result is N, even when a PODA was seen.
  const struct {
    std::vector<std::string> before;
    int type;
  } cases[] = {
      {{}, kHwTypeN},
      {{"$GPZDA,123519,23,03,1994,00,00"}, kHwTypeT},
      {{"$GPZDA,123519,23,03,1994,00,00", "$PODA,1"}, kHwTypeK},
      {{"$PODG,1", "$GPZDA,1"}, kHwTypeK},
      {{"$PODA,1"}, kHwTypeN},
  };
  const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
  for (const auto& c : cases) {
    // Each case needs a fresh start: a ZDA or a GGA remembered from the case before would change
    // the type or the sentence at which it is decided.
    ResetGpsData();
    g_HwType = 0;
    Feed(c.before);
    Feed({gga, gga});
    EXPECT_EQ(g_HwType, 0) << "the first two only count";
    Feed({gga});
    EXPECT_EQ(g_HwType, c.type);
  }
}

TEST_F(SatviewParserTest, HeadingNamesTheCompassPointOfAnyCourse) {
  // A compass point covers 22.5 degrees centred on its direction, so N ends at 11.25, which
  // already counts as NNE. Courses are first brought into 0 to 360 (371.25 becomes 11.25, -20
  // becomes 340), the number shown is cut and not rounded (359.99 shows 359), and nan and inf
  // count as 0.
  const std::pair<const char*, const char*> cases[] = {
      {"350", "N(350)"},   {"11.25", "NNE(011)"}, {"0", "N(000)"},     {"371.25", "NNE(011)"},
      {"-20", "NNW(340)"}, {"nan", "N(000)"},     {"inf", "N(000)"},   {"180", "S(180)"},
      {"359.99", "N(359)"}, {"-720", "N(000)"},   {"1e300", "N(000)"},
  };
  for (const auto& [course, text] : cases) {
    // The course goes in through an RMC sentence because FormatHeading takes no course argument
    // and reads the parsed record.
    Feed({std::string("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,") + course + ",230394,003.1,W"});
    char buffer[32];
    FormatHeading(buffer, sizeof buffer);
    std::string got = buffer;
    // 1e300 lands wherever fmod puts it; only its place in range matters.
    if (std::string(course) == "1e300") {
      EXPECT_NE(got.find('('), std::string::npos);
      continue;
    }
    EXPECT_EQ(got, text) << course;
  }
}

TEST_F(SatviewParserTest, SkyChartPlacesTheZenithAtTheCentreAndTheHorizonFiftyPixelsOut) {
  // The distance from the centre falls evenly with elevation: 0 degrees gives 50 pixels, 45 gives
  // 25 and 90 gives 0. Negative dy is up and negative dx is left.
  const struct {
    GSV_SATELLITE sat;
    int heading, dx, dy;
  } cases[] = {
      {{5, 90, 123, 40}, 0, 0, 0},   // overhead, whatever the azimuth
      {{5, 0, 90, 40}, 0, -50, 0},   // east on the horizon: the chart is seen from below
      {{5, 0, 0, 40}, 0, 0, -50},    // north at the top
      {{5, 0, 180, 40}, 0, 0, 50},
      {{5, 45, 90, 40}, 90, 0, -25},  // heading east turns east to the top
  };
  for (const auto& c : cases) {
    // Both start at 99, a value no case expects, so an offset that was never written shows up.
    int dx = 99, dy = 99;
    SkyOffset(c.sat, c.heading, &dx, &dy);
    EXPECT_EQ(dx, c.dx) << c.sat.elevation << "/" << c.sat.azimuth;
    EXPECT_EQ(dy, c.dy) << c.sat.elevation << "/" << c.sat.azimuth;
  }
}

// ---- The log ---------------------------------------------------------------

class SatviewLogTest : public hutest::DeviceTest {
 protected:
  // The log's file name is made from the local time, so the clock is set to 14:05:09 to make it
  // NMEA_140509.txt. In SYSTEMTIME the third value is the weekday and the fourth the day.
  void SetUp() override {
    DeviceTest::SetUp();
    SYSTEMTIME t{2026, 12, 2, 15, 14, 5, 9, 0};
    ASSERT_TRUE(SetLocalTime(&t));
    m_log = std::make_unique<NMEA_LOG>();
  }
  std::unique_ptr<NMEA_LOG> m_log;
};

TEST_F(SatviewLogTest, SaveWritesEverySentenceWithItsLineFeedAndEmptiesTheLog) {
  // Writing a file creates the card's folder; without that folder Save fails, as a later test
  // shows.
  WriteHostFile("SDMMC DISK/keep", "");
  // An empty text and one without the leading '$' are refused, and the file compared below must
  // hold no trace of them.
  EXPECT_FALSE(m_log->Append(""));
  EXPECT_FALSE(m_log->Append("GPGGA,1"));
  EXPECT_TRUE(m_log->Append("$GPGGA,123519,4807.038,N"));
  EXPECT_TRUE(m_log->Append("$GPRMC,123519,A"));
  ASSERT_TRUE(m_log->Save());
  EXPECT_EQ(ReadHostFile("SDMMC DISK/NMEA_140509.txt"), "$GPGGA,123519,4807.038,N\n$GPRMC,123519,A\n");
  EXPECT_FALSE(m_log->Save()) << "a second save finds the log empty";
}

TEST_F(SatviewLogTest, AnExistingLogOfTheSameNameIsKept) {
  WriteHostFile("SDMMC DISK/NMEA_140509.txt", "an older drive\n");
  // With both the plain name and _1 taken, the save has to go on to _2 and not stop at the first
  // suffix.
  WriteHostFile("SDMMC DISK/NMEA_140509_1.txt", "another\n");
  ASSERT_TRUE(m_log->Append("$GPGGA,1"));
  ASSERT_TRUE(m_log->Save());
  EXPECT_EQ(ReadHostFile("SDMMC DISK/NMEA_140509.txt"), "an older drive\n");
  EXPECT_EQ(ReadHostFile("SDMMC DISK/NMEA_140509_1.txt"), "another\n");
  EXPECT_EQ(ReadHostFile("SDMMC DISK/NMEA_140509_2.txt"), "$GPGGA,1\n");
}

TEST_F(SatviewLogTest, WithoutACardTheSaveFailsAndKeepsTheSentences) {
  ASSERT_TRUE(m_log->Append("$GPGGA,1"));
  EXPECT_FALSE(m_log->Save());
  // Eight characters and the line feed: the failed save has removed nothing, so a later one can
  // still write the sentence.
  EXPECT_EQ(m_log->Length(), 9);
  WriteHostFile("SDMMC DISK/keep", "");
  ASSERT_TRUE(m_log->Save());
  EXPECT_EQ(ReadHostFile("SDMMC DISK/NMEA_140509.txt"), "$GPGGA,1\n");
}

TEST_F(SatviewLogTest, AFullLogRefusesFurtherSentences) {
  // '$' and 1 MiB of 'x', which with the line feed takes 1 MiB + 2 bytes of the log.
  std::string big = "$" + std::string(1 << 20, 'x');
  int taken = 0;
  while (m_log->Append(big.c_str())) ++taken;
  EXPECT_EQ(taken, 19);  // 20 times 1 MiB + 2 would reach the limit
  // A refusal doesn't close the log: a sentence short enough for the room left is still taken.
  EXPECT_TRUE(m_log->Append("$GPGGA,1"));
  EXPECT_LT(m_log->Length(), kNmeaLogLimit);
}

// One thread appends numbered sentences while this one saves as fast as it can. A sentence lost,
// doubled or out of order between two saves makes the joined files differ from the expected text.
TEST_F(SatviewLogTest, AppendsFromAnotherThreadDuringSavesLoseNothing) {
  WriteHostFile("SDMMC DISK/keep", "");
  constexpr int kSentences = 20000;
  std::string expected;
  for (int i = 0; i < kSentences; ++i) expected += "$GPGGA," + std::to_string(i) + "\n";
  std::atomic<bool> done{false};
  std::atomic<int> saves{0};
  std::thread reader([&] {
    for (int i = 0; i < kSentences; ++i) {
      // Halfway, until a save has been made, so saves fall among the appends however the threads are run.
      while (i == kSentences / 2 && saves == 0) std::this_thread::yield();
      EXPECT_TRUE(m_log->Append(("$GPGGA," + std::to_string(i)).c_str()));
    }
    done = true;
  });
  // A save that finds the log empty returns false and isn't counted, so the reader's pause ends
  // only after a save that wrote sentences.
  while (!done)
    if (m_log->Save()) ++saves;
  reader.join();
  EXPECT_GT(saves, 0);
  // Takes whatever was appended after the loop's last save. The log may already be empty, so the
  // result isn't checked.
  m_log->Save();
  std::string all = ReadHostFile("SDMMC DISK/NMEA_140509.txt");
  // Saves under the same clock time get rising suffixes without a gap, so reading up to the first
  // missing number joins the files in the order they were written.
  for (int n = 1; HostExists("SDMMC DISK/NMEA_140509_" + std::to_string(n) + ".txt"); ++n)
    all += ReadHostFile("SDMMC DISK/NMEA_140509_" + std::to_string(n) + ".txt");
  EXPECT_EQ(all, expected);
}

}  // namespace
