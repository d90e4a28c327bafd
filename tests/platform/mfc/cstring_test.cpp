/*
 * Exercises the string class and the arrays built around it: formatting, cutting, editing in
 * place, raw buffer access, comparison and growth. Results go through U8 so that they can be
 * compared with, and printed as, UTF-8 text. Several tests carry one object through a chain of
 * edits, so each expected value depends on the calls before it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kernel/devroot.h"
#include "kernel/strings.h"
#include "mfc/collections.h"
#include "mfc/cstring.h"

namespace {
std::string U8(const CString& s) { return platform::ToUtf8(s.View()); }
}  // namespace

TEST(CString, FormatsWithTheWidePrintfRules) {
  CString name(u"한글.mp3");
  CString s;
  // The cast matters: variadic arguments get no conversion to the parameter's type, and %s needs a
  // pointer to wide text.
  s.Format(u"%s\\%s", u"\\SDMMC DISK", (LPCTSTR)name);
  EXPECT_EQ(U8(s), "\\SDMMC DISK\\한글.mp3");
  // In a wide format %S takes narrow text, here the two Korean code page bytes of one syllable.
  // 2.25 lies exactly between two results and rounds to the even digit, 2.2.
  s.Format(u"%S %02d:%02d 0x%X %.1f", "\xC7\xD1", 3, 7, 0xABu, 2.25);
  EXPECT_EQ(U8(s), "한 03:07 0xAB 2.2");
  // The argument points into the buffer of s itself, so it must be read before that buffer is
  // changed or moved.
  s.AppendFormat(u"|%s", (LPCTSTR)s);  // formatting itself into itself
  EXPECT_EQ(U8(s), "한 03:07 0xAB 2.2|한 03:07 0xAB 2.2");
  EXPECT_EQ(U8(CString("\xB0\xA1 ok")), "가 ok");
}

TEST(CString, PiecesClampAsTheClassLibraryDoes) {
  const CString path(u"\\SDMMC DISK\\Music\\Song.MP3");
  // Negative counts and starts act as 0, and counts past the end stop at the end: Mid(-5, 3) gives
  // the first three characters.
  struct Case {
    CString got;
    const char* want;
  } cases[] = {
      {path.Left(11), "\\SDMMC DISK"},
      {path.Left(-1), ""},
      {path.Left(100), "\\SDMMC DISK\\Music\\Song.MP3"},
      {path.Mid(path.ReverseFind(u'\\') + 1), "Song.MP3"},
      {path.Mid(-5, 3), "\\SD"},
      {path.Mid(12, 100), "Music\\Song.MP3"},
      {path.Mid(100), ""},
      {path.Right(3), "MP3"},
      {path.Right(-2), ""},
      {path.Left(path.ReverseFind(u'\\')), "\\SDMMC DISK\\Music"},
      {CString(u"abc123x").SpanIncluding(u"abc"), "abc"},
      {CString(u"abc123x").SpanExcluding(u"0123456789"), "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(c.got), c.want);
  // Starting at 1 passes over the leading backslash, so the one after "DISK" at index 11 is found.
  EXPECT_EQ(path.Find(u'\\', 1), 11);
  EXPECT_EQ(path.Find(u"Music"), 12);
  EXPECT_EQ(path.Find(u"music"), -1);
  EXPECT_EQ(path.Find(u'S', 100), -1);
  EXPECT_EQ(path.ReverseFind(u'/'), -1);
  EXPECT_EQ(path.FindOneOf(u".:"), 22);
  EXPECT_EQ(path.GetAt(1), u'S');
  EXPECT_EQ(path[0], u'\\');
  EXPECT_EQ(path.GetAt(99), 0);  // fails DEBUGCHK, reads nothing
}

TEST(CString, EditsReturnTheirCounts) {
  CString s(u"a-b-c");
  EXPECT_EQ(s.Replace(u'-', u'+'), 2);
  // Inserted text is not searched again, otherwise replacing "+" could never settle on a count for
  // text that contains itself.
  EXPECT_EQ(s.Replace(u"+", u"--"), 2);
  EXPECT_EQ(U8(s), "a--b--c");
  // An empty pattern matches nothing and leaves the string alone.
  EXPECT_EQ(s.Replace(u"", u"x"), 0);
  EXPECT_EQ(s.Remove(u'-'), 4);
  // Insert and Delete return the new length. Position 100 is taken as the end, and deleting 10
  // from index 4 of six characters removes two.
  EXPECT_EQ(s.Insert(1, u'X'), 4);
  EXPECT_EQ(s.Insert(100, u"!!"), 6);
  EXPECT_EQ(U8(s), "aXbc!!");
  EXPECT_EQ(s.Delete(4, 10), 4);
  // A negative index acts as 0, so the leading "a" goes.
  EXPECT_EQ(s.Delete(-1, 1), 3);
  EXPECT_EQ(U8(s), "Xbc");
  s = u"  \t Ärger ß ωmega 한 \r\n";
  s.Trim();
  // ß has no single-character capital here and stays as it is.
  EXPECT_EQ(U8(s.MakeUpper()), "ÄRGER ß ΩMEGA 한");
  EXPECT_EQ(U8(s.MakeLower()), "ärger ß ωmega 한");
  CString z(u"00120");
  EXPECT_EQ(U8(z.TrimLeft(u'0')), "120");
  // The argument is a set of characters, not a suffix: from "120" first the 0 and then the 2 is
  // removed.
  EXPECT_EQ(U8(z.TrimRight(u"02")), "1");
  int start = 0;
  CString line(u"one,,two;three");
  std::string tokens;
  // Empty fields between separators are skipped. The end shows in start becoming -1, not in the
  // token, so start is what the loop tests.
  for (CString t = line.Tokenize(u",;", start); start != -1; t = line.Tokenize(u",;", start)) tokens += U8(t) + "|";
  EXPECT_EQ(tokens, "one|two|three|");
}

TEST(CString, BufferAccessAndComparison) {
  CString s(u"abc");
  LPWSTR buf = s.GetBuffer(10);
  buf[3] = u'd';
  buf[4] = 0;
  // Writing through the raw pointer does not update the length; ReleaseBuffer finds it by looking
  // for the terminator written above.
  s.ReleaseBuffer();
  EXPECT_EQ(U8(s), "abcd");
  EXPECT_EQ(s.GetLength(), 4);
  buf = s.GetBufferSetLength(2);
  EXPECT_EQ(U8(s), "ab");
  s.ReleaseBuffer(1);
  EXPECT_EQ(U8(s), "a");

  CString a(u"KPL"), b(u"kpl");
  EXPECT_EQ(a.CompareNoCase(b), 0);
  EXPECT_EQ(CString(u"RECYCLER").CompareNoCase(u"Recycler"), 0);
  EXPECT_EQ(CString(u"ÄRGER").CompareNoCase(u"ärger"), 0);
  EXPECT_LT(a.Compare(b), 0);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a == u"KPL");
  EXPECT_TRUE(u"KPL" == a);
  EXPECT_TRUE(a < b);
  CString joined = a + u"\\" + b + u'!';
  EXPECT_EQ(U8(joined), "KPL\\kpl!");
  joined += "x";
  joined += u'y';
  EXPECT_EQ(U8(joined), "KPL\\kpl!xy");
  EXPECT_EQ(wcscmp((LPCTSTR)joined, u"KPL\\kpl!xy"), 0);
  // The cast picks the wide pointer constructor, for which null means an empty string.
  CString empty((LPCWSTR)nullptr);
  EXPECT_TRUE(empty.IsEmpty());
  joined.Empty();
  EXPECT_TRUE(joined.IsEmpty());
}

TEST(CStringArray, AddInsertRemoveAndBounds) {
  CStringArray names;
  EXPECT_EQ(names.Add(u"b"), 0);
  EXPECT_EQ(names.Add(CString(u"d")), 1);
  names.InsertAt(0, u"a");
  names.InsertAt(2, u"c");
  // The array holds a, b, c, d here; index 6 makes it seven long, with 4 and 5 empty until they
  // are set below.
  names.InsertAt(6, u"g");  // past the end: grows with empty strings
  ASSERT_EQ(names.GetSize(), 7);
  EXPECT_EQ(U8(names[2]), "c");
  EXPECT_TRUE(names.GetAt(4).IsEmpty());
  names.SetAt(4, u"e");
  names.ElementAt(5) = u"f";
  EXPECT_EQ(names.GetCount(), 7);
  std::string all;
  for (INT_PTR i = 0; i < names.GetSize(); ++i) all += U8(names.GetAt(i));
  EXPECT_EQ(all, "abcdefg");
  names.RemoveAt(1, 2);
  EXPECT_EQ(U8(names[1]), "d");
  names.RemoveAt(10);  // out of range: nothing changes
  names.SetAt(-1, u"x");
  EXPECT_EQ(names.GetSize(), 5);
  // Reading out of range throws, unlike the removal and the write above, which are ignored.
  EXPECT_THROW(names.GetAt(5), std::out_of_range);
  names.RemoveAll();
  EXPECT_TRUE(names.IsEmpty());

  CDWordArray values;
  values.SetAtGrow(3, 7);
  EXPECT_EQ(values.GetSize(), 4);
  EXPECT_EQ(values[3], 7u);
  // Source and target are the same array, so the number of elements to copy must be fixed before
  // it grows.
  values.Append(values);
  EXPECT_EQ(values.GetSize(), 8);
}
