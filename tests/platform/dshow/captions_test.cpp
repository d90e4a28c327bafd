// External caption files read into timed lines.
#include "dshow/captions.h"

#include <gtest/gtest.h>

namespace {

using platform::dshow::CaptionAt;
using platform::dshow::ParseCaptions;

// One second in the 100-nanosecond units of caption times.
constexpr LONGLONG kS = 10000000;

// The type number picks the parser, not the text. Type 2 serves two formats, so there the parser
// must tell frame numbers in braces from clock times.
TEST(Captions, EachFormatGivesItsLinesAtTheirTimes) {
  struct Case {
    const char* what;
    int type;
    std::string text;
    // Seconds. In the "srt gap" case 3.0 is the cue's own end time and nothing is shown, so a
    // cue's end is exclusive. In the "microdvd" case the first line sets 25 frames a second, so
    // frames 25 to 50 last from 1.0 to 2.0 and 1.5 falls inside.
    double at;
    std::u16string shown;
  } cases[] = {
      {"srt", 1, "1\r\n00:00:01,500 --> 00:00:03,000\r\nHello <i>there</i>\r\nsecond line\r\n\r\n2\r\n00:00:04,000 --> 00:00:05,000\r\nBye\r\n", 2.0,
       u"Hello there\nsecond line"},
      {"srt gap", 1, "1\n00:00:01,500 --> 00:00:03,000\nHello\n", 3.0, u""},
      {"smi", 0,
       "<SAMI><BODY><SYNC Start=1000><P Class=KRCC>One<br>Two\n<SYNC Start=2000><P Class=KRCC>&nbsp;\n"
       "<SYNC Start=3000><P>Three</BODY></SAMI>",
       1.5, u"One\nTwo"},
      {"smi blank line ends the cue", 0, "<SYNC Start=1000><P>One<SYNC Start=2000><P>&nbsp;", 2.5, u""},
      {"microdvd", 2, "{1}{1}25\n{25}{50}First|Second\n", 1.5, u"First\nSecond"},
      {"subviewer", 2, "00:00:01.00,00:00:02.00\nA[br]B\n", 1.2, u"A\nB"},
      {"ssa", 3,
       "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
       "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,{\\b1}Bold, comma\\Nnext\n",
       2.0, u"Bold, comma\nnext"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cues = ParseCaptions(c.text, c.type);
    EXPECT_EQ(CaptionAt(cues, LONGLONG(c.at * kS)), c.shown);
  }
}

TEST(Captions, TextIsUtf8OrCodePage949) {
  // "안녕" in UTF-8 and in code page 949.
  std::string utf8 = "1\n00:00:00,000 --> 00:00:01,000\n\xEC\x95\x88\xEB\x85\x95\n";
  // These bytes are not valid UTF-8, which is what lets the parser tell the two encodings apart
  // without a mark in the file.
  std::string cp949 = "1\n00:00:00,000 --> 00:00:01,000\n\xBE\xC8\xB3\xE7\n";
  EXPECT_EQ(CaptionAt(ParseCaptions(utf8, 1), kS / 2), u"\uC548\uB155");
  EXPECT_EQ(CaptionAt(ParseCaptions(cp949, 1), kS / 2), u"\uC548\uB155");
}

TEST(Captions, DamagedInputIsSkipped) {
  // Each text breaks off or goes wrong at a different point, and each goes through all four
  // parsers, also those of other formats.
  const char* bad[] = {"", "-->", "99:99 --> ", "<SYNC Start=", "{1}{", "Dialogue: 0,garbage", "\xFF\xFE\x41"};
  for (int type = 0; type < 4; ++type)
    for (const char* b : bad) EXPECT_TRUE(CaptionAt(ParseCaptions(b, type), 0).empty());
  // The text is a good type 1 file, so only the type can be the reason for the empty result.
  EXPECT_TRUE(ParseCaptions("1\n00:00:01,000 --> 00:00:02,000\nx\n", 7).empty());  // no such type
}

}  // namespace
