/*
 * Checks the wide-string layer in five areas: sort order, case mapping, searching and copying,
 * number parsing, and code page conversion with the debug output built on it. Sort order has three
 * forms, the direct comparison, keys made once per text and a table of first-level places, and the
 * tests hold the last two to the first. Code page 949 is checked against the C library's converter
 * as an independent reference. Wide results are mostly turned to UTF-8 before comparing. The debug
 * tests share one global list of lines, so they clear it before printing and take the hook out
 * afterwards.
 */
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "device_test.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/strings.h"
#include "kernel/text.h"
#include "kernel/word_sort_key.h"

namespace {

// Googletest prints UTF-16 strings as numbers, so expectations compare the UTF-8 form and a
// failure shows readable text.
std::string U8(std::u16string_view s) { return platform::ToUtf8(s); }

}  // namespace

TEST(WordSort, FileNamesSortAsOnTheDevice) {
  // Symbols before digits before letters; hyphen and apostrophe only break
  // ties; accents after their base letter; Greek, Cyrillic, Hangul after Latin.
  const std::vector<std::u16string> want = {
      u"_intro.mp3",   u"01 Intro.mp3", u"1.mp3",       u"10.mp3",     u"2.mp3",
      u"abc.mp3",      u"ABD.mp3",      u"coop.mp3",    u"co-op.mp3",  u"cooper.mp3",
      u"don't stop.mp3", u"dont.mp3",   u"eclair.mp3",  u"Éclair.mp3", u"Ezra.mp3",
      u"zebra.mp3",    u"Ωμέγα.mp3",    u"Яблоко.mp3",  u"가을.mp3",   u"하늘.mp3",
  };
  // Reversing and then rotating by 7 gives a fixed, repeatable disorder: the list starts at
  // "eclair.mp3", so the sort has real work to do and a failure can be reproduced.
  std::vector<std::u16string> names = want;
  std::reverse(names.begin(), names.end());
  std::rotate(names.begin(), names.begin() + 7, names.end());
  // std::sort needs a strict weak ordering, so the lambda returns true just for a negative result.
  // Equal texts must yield false both ways.
  std::sort(names.begin(), names.end(),
            [](const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; });
  // Matching by index works because no two names in the list compare equal; std::sort would leave
  // the order of equal ones open. Digits are compared as characters, not as numbers: "1.mp3"
  // precedes "10.mp3" because the full stop is a symbol, and "10.mp3" precedes "2.mp3".
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(U8(names[i]), U8(want[i])) << i;
  // The order is a consistent one: antisymmetric, and equal only without regard to case.
  for (const auto& a : want)
    for (const auto& b : want) EXPECT_EQ(lstrcmpiW(a.c_str(), b.c_str()), -lstrcmpiW(b.c_str(), a.c_str()));
  // The A functions of the two pairs differ: lstrcmpiW treats case variants as equal in Latin and
  // Greek, while lstrcmpW still puts lower case before upper when nothing else differs.
  EXPECT_EQ(lstrcmpiW(u"ÄRGER.TXT", u"ärger.txt"), 0);
  EXPECT_EQ(lstrcmpiW(u"ΩΜΈΓΑ", u"ωμέγα"), 0);
  EXPECT_LT(lstrcmpW(u"abc", u"ABC"), 0);
  EXPECT_EQ(lstrcmpW(u"Input0", u"Input0"), 0);
  EXPECT_NE(lstrcmpW(u"Input0", u"input0"), 0);
  // A null text is accepted and sorts before a non-empty one.
  EXPECT_LT(lstrcmpiW(nullptr, u"a"), 0);
}

// A sort that makes each text's key once must give the comparison's order: every
// pair of texts compares by their keys as by the comparison, with and without case.
TEST(WordSort, KeysCompareAsTheTexts) {
  // The texts are chosen to collide: many differ just by case, accent, hyphen, apostrophe or soft
  // hyphen, so the later levels of the key have to decide. The empty text and texts made of
  // punctuation alone cover keys with little or nothing at the first level.
  const std::vector<std::u16string> texts = {
      u"",        u"a",       u"A",        u"ab",      u"a-b",     u"ab-",      u"-ab",     u"a'b",
      u"a\u00ADb", u"a--b",   u"abc",      u"ABC",     u"aBc",     u"abd",      u"é",       u"É",
      u"e",       u"eclair",  u"Éclair",   u"éclair",  u"ezra",    u"1",        u"10",      u"01",
      u"2",       u"١",       u"_x",       u"x_",      u"co-op",   u"coop",     u"co'op",   u"ΩΜΈΓΑ",
      u"ωμέγα",   u"가을",    u"가을 밤",  u"\u212A",  u"k",       u"K",        u"Straße",  u"STRASSE",
      u"-",       u"--",      u"'",        u"song 00012.mp3", u"Song 00012.MP3", u"song 0001.mp3",
  };
  for (bool ignoreCase : {true, false}) {
    std::vector<std::vector<uint32_t>> keys;
    for (const auto& t : texts) {
      // The key is appended to whatever the vector holds, so each text starts with an empty one.
      // keys[i] then belongs to texts[i].
      keys.emplace_back();
      platform::AppendWordSortKey(t, ignoreCase, keys.back());
    }
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = 0; j < texts.size(); ++j) {
        const int want = platform::CompareWordSort(texts[i], texts[j], ignoreCase);
        // Vectors compare word by word, and a key that is a prefix of another is the smaller. The
        // keys must therefore order correctly under plain lexicographic comparison, with no
        // knowledge of levels.
        const int got = keys[i] < keys[j] ? -1 : (keys[j] < keys[i] ? 1 : 0);
        // The comparison may return a value of any size, so it is reduced to -1, 0 or 1 before it
        // meets the key result. The message ends in 1 when case counted.
        EXPECT_EQ(got, (want > 0) - (want < 0)) << U8(texts[i]) << " / " << U8(texts[j]) << " case " << !ignoreCase;
      }
  }
}

// The first level's places in two bytes a character must order texts as the comparison
// does wherever they differ, and agree only where the first level does.
TEST(WordSort, FirstLevelPlacesCompareAsTheTexts) {
  const std::vector<std::u16string> texts = {
      u"",      u"a",     u"A",      u"ab",     u"a-b",    u"ab-",   u"-ab",    u"a'b",     u"a\u00ADb",
      u"abc",   u"ABC",   u"abd",    u"\u00E9", u"e",      u"f",     u"1",      u"10",      u"01",
      u"2",     u"\u0661", u"_x",    u"x_",     u" ",      u"!",     u"~",      u"\u03A9", u"\u03C9",
      u"\uAC00", u"\uD7A3", u"\u212A", u"k",    u"Stra\u00DFe", u"STRASSE", u"\uFFFF", u"\u0001",
      u"Seoul Night 12345.mp3", u"Seoul Night 12346.mp3", u"seoul night 12345.MP3",
  };
  // The table is indexed by UTF-16 code unit and is read below for all 65536 of them. Zero means
  // the unit has no first-level place.
  const uint16_t* ranks = platform::PrimarySortRanks();
  // Units without a place are dropped instead of being kept as zeros. A zero left in the list
  // would make an ignorable character sort as a very small one.
  auto places = [&](const std::u16string& s) {
    std::vector<uint16_t> p;
    for (char16_t c : s)
      if (ranks[c]) p.push_back(ranks[c]);
    return p;
  };
  for (const auto& a : texts)
    for (const auto& b : texts) {
      const std::vector<uint16_t> pa = places(a), pb = places(b);
      const int want = platform::CompareWordSort(a, b, true);
      // Equal places prove nothing about the full order, since accents or punctuation may still
      // separate the texts, so such pairs are skipped. Where places differ, they alone must give
      // the sign of the comparison.
      if (pa != pb) EXPECT_EQ(pa < pb ? -1 : 1, (want > 0) - (want < 0)) << U8(a) << " / " << U8(b);
    }
  // Over the whole BMP, places order the characters as the first level of their keys does
  // (a key's first word), equal exactly where those are; the ignorable ones have none.
  std::vector<std::pair<uint32_t, uint16_t>> firstLevel;  // the key's first word, the place
  for (uint32_t c = 0; c < 0x10000; ++c) {
    // The string is built with an explicit length of one, so U+0000 is tested as a character too.
    // Reading key[0] relies on a key holding at least one word even for an ignorable character.
    std::vector<uint32_t> key;
    platform::AppendWordSortKey(std::u16string(1, char16_t(c)), true, key);
    if (key[0] == 0)  // nothing before the first level's end
      EXPECT_EQ(ranks[c], 0) << c;
    else
      firstLevel.emplace_back(key[0], ranks[c]);
  }
  // Exactly three code units may lack a place, which leaves 65533 entries. The count catches a
  // table that drops further characters together with their keys.
  EXPECT_EQ(firstLevel.size(), 0x10000u - 3);
  // Sorting by key word and then by place lets a check of neighbours cover the whole range: equal
  // words become adjacent, and non-decreasing places along the list imply the order of distant
  // pairs.
  std::sort(firstLevel.begin(), firstLevel.end());
  for (size_t i = 1; i < firstLevel.size(); ++i) {
    const auto& [w0, p0] = firstLevel[i - 1];
    const auto& [w1, p1] = firstLevel[i];
    // Equality must hold in both directions: one word with two places fails here, and so do two
    // adjacent words sharing a place. The assertion stops at the first mismatch instead of
    // reporting thousands.
    ASSERT_EQ(w0 == w1, p0 == p1) << w0 << " " << w1;
    ASSERT_LE(p0, p1) << w0 << " " << w1;
  }
  EXPECT_EQ(ranks[u'a'], ranks[u'A']);
  EXPECT_EQ(ranks[u'e'], ranks[u'\u00E9']);
}

// The pairs map one to one and are tested in both directions. Letters with one-way or missing
// mappings are handled separately below.
TEST(CaseMapping, CoversTheBmpAndLeavesUncasedLettersAlone) {
  struct Case {
    WCHAR lower, upper;
  } pairs[] = {
      {u'a', u'A'}, {u'é', u'É'}, {u'ÿ', u'Ÿ'}, {u'ā', u'Ā'}, {u'α', u'Α'},
      {u'ω', u'Ω'}, {u'я', u'Я'}, {u'ё', u'Ё'}, {u'ａ', u'Ａ'}, {u'ǆ', u'Ǆ'},
  };
  for (const Case& c : pairs) {
    EXPECT_EQ(towupper(c.lower), c.upper) << int(c.lower);
    EXPECT_EQ(towlower(c.upper), c.lower) << int(c.upper);
  }
  // Final sigma cannot join the pairs above because capital sigma is also the capital of the
  // ordinary small sigma, so the mapping has no single way back.
  EXPECT_EQ(towupper(u'ς'), u'Σ');
  // Sharp s is in this list because its usual capital form is two letters, which a function from
  // one unit to one unit cannot return.
  for (WCHAR c : {u'가', u'힣', u'ㄱ', u'中', u'1', u'-', u'ß'}) {
    EXPECT_EQ(towupper(c), c) << int(c);
    EXPECT_EQ(towlower(c), c) << int(c);
  }
  // Both functions change the text in place, so it must be an array and not a pointer to a
  // literal. The second call works on the output of the first, which is why the expected text is
  // lower case throughout.
  WCHAR text[] = u"Straße Ärger Ωmega 한글";
  EXPECT_EQ(U8(_wcsupr(text)), "STRAßE ÄRGER ΩMEGA 한글");
  EXPECT_EQ(U8(_wcslwr(text)), "straße ärger ωmega 한글");
  // Folding goes to the capital: the Kelvin sign becomes the ASCII letter K, not k.
  EXPECT_EQ(platform::FoldCase(u'\u212A'), u'K');  // KELVIN SIGN
  EXPECT_EQ(_wcsicmp(u"ÄBC", u"äbc"), 0);
  // Case has to be folded before comparing: by raw code units 'a' (0x61) is greater than 'A'
  // (0x41) and the result would be positive.
  EXPECT_LT(_wcsicmp(u"abc", u"ABD"), 0);
  // The limit of 5 stops after "Input", so the differing sixth characters do not matter.
  EXPECT_EQ(_wcsnicmp(u"Input0", u"INPUT1", 5), 0);
  EXPECT_TRUE(iswupper(u'Ä') && iswlower(u'ä') && !iswupper(u'가'));
  // Hangul counts as alphabetic although it has no case, and the digit test refuses an
  // Arabic-Indic digit.
  EXPECT_TRUE(iswalpha(u'가') && !iswalpha(u'1') && iswdigit(u'7') && !iswdigit(u'٣'));
  EXPECT_TRUE(iswspace(u'\u3000') && iswpunct(u'!') && !iswpunct(u'a'));
}

class DevicePathCaseTest : public hutest::DeviceTest {};

// The lookup swaps the case of Latin and Greek letters alike, yet the returned path must carry the
// spelling stored on the host, because a host file system may distinguish case.
TEST_F(DevicePathCaseTest, NamesMatchWithoutRegardToCaseInEveryScript) {
  WriteHostFile("DataStorage/Ärger Ωmega.txt", "x");
  auto r = platform::ResolveDevicePath(u"\\datastorage\\äRGER ωMEGA.TXT");
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.hostPath, Root() + "/device/DataStorage/Ärger Ωmega.txt");
}

TEST(SearchAndCopy, BehaveAsTheCLibrary) {
  const WCHAR* path = u"\\SDMMC DISK\\Music\\a.mp3";
  EXPECT_EQ(wcsrchr(path, u'\\') - path, 17);
  EXPECT_EQ(wcschr(path, u'M') - path, 3);
  const WCHAR* pin = u"XForm Out";
  EXPECT_EQ(wcsstr(pin, u"Out") - pin, 6);
  EXPECT_EQ(wcsstr(path, u"mp4"), nullptr);
  WCHAR buf[8];
  // Seven characters and the terminator fill the eight units exactly. Eight characters would need
  // nine, so the next call fails and empties the buffer instead of leaving the earlier text or a
  // cut copy.
  EXPECT_EQ(wcscpy_s(buf, 8, u"1234567"), 0);
  EXPECT_EQ(wcscpy_s(buf, 8, u"12345678"), ERANGE);
  EXPECT_EQ(buf[0], 0);
  // The count includes the terminator, so 4 copies three characters.
  EXPECT_EQ(U8(lstrcpynW(buf, u"abcdefghij", 4)), "abc");
  WCHAR list[] = u"a,,b; c";
  std::vector<std::string> tokens;
  // The position between calls lives in this variable. The first call passes the text and later
  // ones pass null; adjacent separators count as one, so "a,,b; c" yields no empty token.
  WCHAR* context = nullptr;
  for (WCHAR* t = wcstok(list, u",; ", &context); t; t = wcstok(nullptr, u",; ", &context)) tokens.push_back(U8(t));
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));
  // Filled with z so that the padding shows: copying two characters with a count of 5 must also
  // zero units 2 to 4.
  WCHAR padded[6] = u"zzzzz";
  wcsncpy(padded, u"ab", 5);
  EXPECT_EQ(padded[1], u'b');
  EXPECT_EQ(padded[4], 0);
}

// Results are held to a 32-bit long even where the host's own long is wider, so 4294967296 gives
// INT32_MAX while all ten digits are still consumed.
TEST(Numbers, ConvertWithTheDevicesLimits) {
  // The consumed count is the distance from the start of the text to the end pointer. "  42abc"
  // gives 4, two blanks and two digits; with no digits, as in "+", it is 0 because the end pointer
  // goes back to the start.
  struct Case {
    const WCHAR* text;
    int base;
    long long value;
    int consumed;
  } cases[] = {
      {u"  42abc", 10, 42, 4}, {u"-17", 10, -17, 3},       {u"0x1F", 16, 31, 4},
      {u"1F", 16, 31, 2},      {u"077", 0, 63, 3},         {u"0x10", 0, 16, 4},
      {u"zz", 10, 0, 0},       {u"+", 10, 0, 0},           {u"4294967296", 10, INT32_MAX, 10},
      {u"-4294967296", 10, INT32_MIN, 11},                 {u"７", 10, 0, 0},
  };
  for (const Case& c : cases) {
    WCHAR* end = nullptr;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.value) << U8(c.text);
    EXPECT_EQ(end - c.text, c.consumed) << U8(c.text);
  }
  // Conversions set errno on overflow but do not clear it on success, so it is zeroed first.
  errno = 0;
  wcstol(u"99999999999", nullptr, 10);
  EXPECT_EQ(errno, ERANGE);
  // A minus sign is accepted and wraps modulo 2^32, so -1 becomes the largest value.
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 0xFFFFFFFFu);
  EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 0xFFFFFFFFu);
  EXPECT_EQ(_wtoi(u" 12 "), 12);
  EXPECT_EQ(_wtoi(u"99999999999"), INT_MAX);
  EXPECT_EQ(_wtoi64(u"-9000000000"), -9000000000LL);
  EXPECT_DOUBLE_EQ(_wtof(u"3.25km"), 3.25);
  WCHAR* end = nullptr;
  EXPECT_DOUBLE_EQ(wcstod(u"-1.5e2x", &end), -150.0);
  EXPECT_EQ(*end, u'x');
  // Room for the longest result in base 2: 64 digits, a sign and the terminator.
  WCHAR buf[72];
  EXPECT_EQ(U8(_itow(-255, buf, 10)), "-255");
  EXPECT_EQ(U8(_itow(255, buf, 16)), "ff");
  // A minus sign is written in base 10; in base 16 a negative number appears as its 32-bit
  // pattern.
  EXPECT_EQ(U8(_itow(-1, buf, 16)), "ffffffff");
  EXPECT_EQ(U8(_ultow(5, buf, 2)), "101");
  EXPECT_EQ(U8(_i64tow(-9000000000LL, buf, 10)), "-9000000000");
  // The smallest value has no positive counterpart in 64 bits, so simple negation before producing
  // digits would overflow.
  EXPECT_EQ(U8(_i64tow(LLONG_MIN, buf, 10)), "-9223372036854775808");
}

TEST(CodePages, KoreanTextRoundTripsThroughCp949AndUtf8) {
  const std::u16string korean = u"가나다 ABC 한글 똠방각하";
  // Code page 949: 가 is B0 A1, 한 C7 D1; 똠 lies in the extension beyond EUC-KR.
  std::string acp = platform::WideToAcp(korean);
  EXPECT_EQ(acp.substr(0, 2), "\xB0\xA1");
  EXPECT_EQ(platform::AcpToWide(acp), korean);
  // A null buffer of size 0 asks for the size needed. With a length of -1 the terminator is
  // converted and counted, hence one more than the text's bytes.
  int need = WideCharToMultiByte(CP_ACP, 0, korean.c_str(), -1, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(need, int(acp.size()) + 1);
  std::vector<char> narrow(need);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, korean.c_str(), -1, narrow.data(), need, nullptr, nullptr), need);
  EXPECT_EQ(std::string(narrow.data()), acp);
  WCHAR wide[64];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, narrow.data(), -1, wide, 64), int(korean.size()) + 1);
  EXPECT_EQ(std::u16string(wide), korean);

  const std::u16string mixed = u"한글😀é";
  // With an explicit length no terminator is counted or written. The five units take 12 bytes: 3
  // for each Hangul syllable, 4 for the surrogate pair and 2 for the accented letter.
  int n8 = WideCharToMultiByte(CP_UTF8, 0, mixed.c_str(), int(mixed.size()), nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(n8, 3 + 3 + 4 + 2);
  std::string utf8(n8, '\0');
  WideCharToMultiByte(CP_UTF8, 0, mixed.c_str(), int(mixed.size()), utf8.data(), n8, nullptr, nullptr);
  EXPECT_EQ(utf8, "한글😀é");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n8, wide, 64), int(mixed.size()));
  EXPECT_EQ(std::u16string(wide, mixed.size()), mixed);
}

// The built-in code page 949 table against the C library's converter, over
// every byte pair and every BMP code unit.
TEST(CodePages, Cp949AgreesWithIconvOverTheWholeRange) {
  // Naming the byte order keeps iconv from adding a byte order mark, which would spoil the
  // two-byte size checks below.
  iconv_t toWide = iconv_open("UTF-16LE", "CP949"), toNarrow = iconv_open("CP949", "UTF-16LE");
  ASSERT_NE(toWide, (iconv_t)-1);
  ASSERT_NE(toNarrow, (iconv_t)-1);
  auto convert = [](iconv_t cd, const char* in, size_t n, std::string& out) {
    char buf[8];
    char* ip = const_cast<char*>(in);
    char* op = buf;
    size_t il = n, ol = sizeof buf;
    // Resets the converter's state, so a failed conversion cannot affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0;
    out.assign(buf, sizeof buf - ol);
    return ok;
  };
  std::string got;
  int mapped = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x41; trail <= 0xFE; ++trail) {
      const char pair[2] = {char(lead), char(trail)};
      std::u16string expect;
      if (convert(toWide, pair, 2, got) && got.size() == 2) {
        // The casts prevent sign extension of bytes from 0x80 up. For B0 A1 the converter returns
        // 00 AC, which joins to U+AC00.
        expect = std::u16string(1, char16_t(uint8_t(got[0]) | uint8_t(got[1]) << 8));
        ++mapped;
      } else {
        // A bad pair loses only its lead byte.
        expect = trail < 0x80 ? std::u16string{u'?', char16_t(trail)} : u"??";
      }
      // For 81 5B the lead becomes "?" and the "[" is read again as ASCII. A second byte from 0x80
      // up has nothing after it to pair with, so it gives another "?".
      ASSERT_EQ(platform::AcpToWide({pair, 2}), expect) << std::hex << lead << ' ' << trail;
    }
  // Pins the reference itself: a converter that rejected everything would otherwise turn every
  // expectation into question marks.
  EXPECT_EQ(mapped, 17048);
  for (uint32_t c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const char unit[2] = {char(c & 0xFF), char(c >> 8)};
    // Just two-byte results count as mapped. Anything else the converter produces is expected to
    // come out as "?".
    std::string expect = convert(toNarrow, unit, 2, got) && got.size() == 2 ? got : "?";
    ASSERT_EQ(platform::WideToAcp(std::u16string(1, char16_t(c))), expect) << std::hex << c;
  }
  iconv_close(toWide);
  iconv_close(toNarrow);
}

TEST(CodePages, InvalidInputIsReplacedOrRefusedAndNothingOverruns) {
  // Each malformed UTF-8 run gives one replacement for its longest valid beginning: E2 82 is a
  // good start cut short and gives one, while ED A0 80 gives three because A0 may not follow ED.
  // The first literal is split so that the "b" is not read as part of the hex escape.
  struct Case {
    UINT cp;
    std::string bytes;
    std::u16string want;
  } cases[] = {
      {CP_UTF8, "a\xC0\xAF" "b", u"a\uFFFD\uFFFDb"},  // overlong
      {CP_UTF8, "\xE2\x82", u"\uFFFD"},               // cut short
      {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {CP_UTF8, "\xF5\x80", u"\uFFFD\uFFFD"},
      {CP_ACP, "\xB0", u"?"},                          // lead byte at the end
      {CP_ACP, "\xB0 A", u"? A"},                      // the byte after a bad lead survives
      {CP_ACP, "\xFF\x80", u"??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    WCHAR out[16];
    int n = MultiByteToWideChar(c.cp, 0, c.bytes.data(), int(c.bytes.size()), out, 16);
    // The clamp keeps a negative result from becoming an enormous length in the string
    // constructor.
    EXPECT_EQ(std::u16string(out, std::max(n, 0)), c.want);
    // Cleared so that an error code left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(), int(c.bytes.size()), out, 16), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  }
  // A short buffer: 0, ERROR_INSUFFICIENT_BUFFER and not a unit written past it.
  WCHAR guard[8];
  std::fill(std::begin(guard), std::end(guard), u'#');
  // The text needs four units: two syllables, the exclamation mark and the terminator. Three are
  // offered, so the fourth must keep its filler.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xC7\xD1\xB1\xDB!", -1, guard, 3), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(guard[3], u'#');
  // A length of 0 is an error, not an empty conversion; a terminated text is passed as -1.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "x", 0, guard, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "x", 1, guard, 8), 0);
  // Characters code page 949 lacks become the default character, once per character.
  BOOL used = FALSE;
  char narrow[16];
  int n = WideCharToMultiByte(CP_ACP, 0, u"a😀\u0E01", -1, narrow, 16, nullptr, &used);
  // The emoji is two units but one character, so it gives one question mark and the Thai letter
  // another. The length of 4 keeps the terminator in the comparison.
  EXPECT_EQ(std::string(narrow, n), std::string("a??\0", 4));
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"한", 1, narrow, 1, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // A lone surrogate becomes U+FFFD in UTF-8.
  n = WideCharToMultiByte(CP_UTF8, 0, u"\xD800x", 2, narrow, 16, nullptr, nullptr);
  EXPECT_EQ(std::string(narrow, n), "\xEF\xBF\xBDx");
}

// In a wide format both %S and %hs take a narrow argument. The bytes of the first are code page
// 949 and must be decoded, not widened one by one.
TEST(WideFormat, NarrowArgumentsAreInTheAnsiCodePage) {
  EXPECT_EQ(U8(platform::FormatWide(u"[%S]", "\xC7\xD1\xB1\xDB")), "[한글]");
  EXPECT_EQ(U8(platform::FormatWide(u"[%hs]", "ok")), "[ok]");
}

namespace {
std::vector<std::string> g_lines;
// Copies the line, since a view does not own its characters and the list is read after the call
// has ended.
void Catch(std::string_view line) { g_lines.emplace_back(line); }
}  // namespace

// Five calls make four lines: the first printf has no newline, so its text waits and joins the
// second. Line ends are stripped, and a failed DEBUGCHK reports its expression and lets the
// program go on.
TEST(DebugOutput, PrintfAndWideOutputGoToTheSinkAsUtf8) {
  g_lines.clear();
  platform::SetDebugHook(Catch);
  printf("count=%d ", 3);
  printf("%s\n", "done");
  wprintf(u"%s\n", u"한글");
  NKDbgPrintfW(u"%S:%02d\r\n", "t", 7);
  DEBUGCHK(1 + 1 == 3);
  // Removed before the assertions, because a failed ASSERT leaves the test at once and would keep
  // the hook installed.
  platform::SetDebugHook(nullptr);
  ASSERT_EQ(g_lines.size(), 4u);
  EXPECT_EQ(g_lines[0], "count=3 done");
  EXPECT_EQ(g_lines[1], "한글");
  EXPECT_EQ(g_lines[2], "t:07");
  EXPECT_NE(g_lines[3].find("DEBUGCHK failed: 1 + 1 == 3"), std::string::npos);
}

// What reaches the terminal: every trace path, wide or narrow, with a Korean
// file name, as UTF-8 under the program's name; UTF-8 narrow text stays.
TEST(DebugOutput, KoreanNamesReachTheTerminalAsUtf8WhicheverPathPrintsThem) {
  const std::u16string file = u"\\SDMMC DISK\\Music\\03 사랑의 노래.mp3";
  const std::string shown = "\\SDMMC DISK\\Music\\03 사랑의 노래.mp3";
  char acp[128] = {};
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, file.c_str(), -1, acp, sizeof acp, nullptr, nullptr), 0);
  ASSERT_NE(std::string(acp), shown);  // code page 949 bytes, not UTF-8
  const struct {
    const char* what;
    void (*print)(const std::u16string& wide, const char* acp);
    std::string line;
  } cases[] = {
      {"OutputDebugStringW", [](const std::u16string& w, const char*) {
         OutputDebugStringW((u"DeleteFilters() - " + w + u"\r\n").c_str());
       }, "DeleteFilters() - " + shown},
      {"NKDbgPrintfW %s", [](const std::u16string& w, const char*) { NKDbgPrintfW(u"[%s]\r\n", w.c_str()); },
       "[" + shown + "]"},
      {"RETAILMSG %S of ANSI text", [](const std::u16string&, const char* a) { RETAILMSG(1, (u"%S\n", a)); },
       shown},
      {"wprintf", [](const std::u16string& w, const char*) { wprintf(u"- %s\n", w.c_str()); }, "- " + shown},
      {"printf of a CP_ACP name", [](const std::u16string&, const char* a) { printf("DeleteFilters() - %s\r\n", a); },
       "DeleteFilters() - " + shown},
      {"printf of ANSI text split inside a character", [](const std::u16string&, const char* a) {
         // The path up to "03 " takes 21 bytes, so 22 cuts the first Korean character after its
         // lead byte. That byte must be held back until the second call supplies the other half.
         printf("%.22s", a);
         printf("%s\n", a + 22);
       }, shown},
      {"printf of UTF-8 text", [](const std::u16string&, const char*) { printf("root /tmp/루트 é\n"); },
       "root /tmp/루트 é"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_lines.clear();
    char path[] = "/tmp/hu_debug_stderr_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Keeps the real stderr on a spare descriptor so that it can be put back after descriptor 2
    // has been pointed at the file.
    int saved = dup(2);
    dup2(fd, 2);
    platform::SetDebugHook(Catch);
    c.print(file, acp);
    platform::SetDebugHook(nullptr);
    dup2(saved, 2);
    close(saved);
    std::string terminal;
    char buf[1024];
    // Descriptor 2 was a duplicate of fd and shares its file offset, so what was printed has moved
    // the offset to the end and reading must rewind first.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) terminal.append(buf, size_t(n));
    close(fd);
    unlink(path);
    // The terminal line carries the program's name and a bare newline, even where the text was
    // printed with a carriage return. The hook receives the same text without either.
    EXPECT_EQ(terminal, "[" + platform::ProgramName() + "] " + c.line + "\n");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], c.line);
  }
}

TEST(SearchAndCopy, TcharNamesAreTheWideFunctions) {
  TCHAR buf[16];
  _tcscpy(buf, _T("Track"));
  _tcscat(buf, _T("07"));
  EXPECT_EQ(_tcslen(buf), 7u);
  // The search returns a pointer to "07", which the conversion reads as decimal 7.
  EXPECT_EQ(_ttoi(_tcschr(buf, _T('0'))), 7);
  EXPECT_EQ(_tcsicmp(buf, _T("TRACK07")), 0);
  EXPECT_EQ(_totupper(_T('é')), _T('É'));
}
