/*
 * Drives CFile and CStdioFile through device paths and compares the outcome with the files as the
 * host sees them. Failures are watched in two ways: Open returns FALSE and fills the exception
 * object it is given, while constructors and the other operations throw a pointer that CauseOf
 * turns into a number. A writing file is closed, by hand or by its scope, before its content is
 * checked on the host.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device_test.h"
#include "kernel/files.h"
#include "mfc/cfile.h"

namespace {

class CFileTest : public hutest::DeviceTest {};

// Runs `op`, gives the cause of the CFileException it raised, or -1 when it raised none.
template <class Op>
int CauseOf(Op op) {
  try {
    op();
  } catch (CFileException* e) {
    // The cause is copied out first, because e must not be touched after Delete.
    int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

// Pins the listed causes to fixed numbers at compile time, so renumbering them stops the build.
static_assert(CFileException::none == 0 && CFileException::fileNotFound == 2 && CFileException::badPath == 3 &&
              CFileException::accessDenied == 5 && CFileException::sharingViolation == 11 &&
              CFileException::endOfFile == 14);

TEST_F(CFileTest, WritesReadsSeeksAndMeasures) {
  {
    CFile f(u"\\DataStorage\\photo.bin", CFile::modeCreate | CFile::modeWrite);
    // Ten bytes with line ends, 0x1A and a zero among them, to show that binary writing changes
    // nothing. sizeof also counts the terminator, hence the - 1 below.
    const char bytes[] = "\x89PNG\r\n\x1a\n\0\xff";
    f.Write(bytes, sizeof bytes - 1);
    EXPECT_EQ(f.GetLength(), sizeof bytes - 1);
    EXPECT_EQ(f.GetPosition(), sizeof bytes - 1);
    f.Close();
  }
  // The length is given explicitly; without it the string would stop at the zero byte, after eight
  // characters.
  EXPECT_EQ(ReadHostFile("DataStorage/photo.bin"), std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
  CFile f;
  // The case differs from the name used at creation, so the look-up has to ignore case.
  ASSERT_TRUE(f.Open(u"\\datastorage\\PHOTO.bin", CFile::modeRead | CFile::shareDenyNone));
  EXPECT_EQ(f.GetLength(), 10u);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "\x89PNG");
  // Two bytes before the end of ten is position 8, which leaves two for the next read.
  EXPECT_EQ(f.Seek(-2, CFile::end), 8u);
  EXPECT_EQ(f.Read(buf, sizeof buf), 2u);  // fewer at the end, no exception
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
  EXPECT_EQ(CauseOf([&] { f.Seek(-1, CFile::begin); }), CFileException::badSeek);
  EXPECT_EQ(CauseOf([&] { f.Write("x", 1); }), CFileException::accessDenied);  // opened for reading
  // The name is given as it was opened, not as it is stored.
  EXPECT_EQ(f.GetFileName(), u"PHOTO.bin");
  f.Close();
  EXPECT_EQ(CauseOf([&] { f.Read(buf, 1); }), CFileException::invalidFile);  // closed
  EXPECT_EQ(ReadHostFile("DataStorage/photo.bin").size(), 10u);
}

TEST_F(CFileTest, FailuresRaiseTheirCauses) {
  // This exception lives on the stack and is only filled in by Open, so it needs no Delete.
  CFileException e;
  CFile f;
  EXPECT_FALSE(f.Open(u"\\DataStorage\\missing.jpg", CFile::modeRead, &e));
  EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(e.m_lOsError, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(e.m_strFileName, u"\\DataStorage\\missing.jpg");
  WCHAR msg[64];
  EXPECT_TRUE(e.GetErrorMessage(msg, 64));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(std::u16string(msg).rfind(u"fileNotFound", 0), 0u);

  // A directory that cannot be found gives badPath; a missing file in an existing directory gives
  // fileNotFound, as the next line shows.
  EXPECT_EQ(CauseOf([] { CFile g(u"\\SDMMC DISK\\Photo\\a.jpg", CFile::modeRead); }), CFileException::badPath);
  EXPECT_EQ(CauseOf([] { CFile g(u"\\DataStorage\\none.jpg", CFile::modeRead); }), CFileException::fileNotFound);
  WriteHostFile("DataStorage/a.jpg", "jpg");
  {
    CFile first(u"\\DataStorage\\a.jpg", CFile::modeRead);  // shareCompat opens it alone
    EXPECT_EQ(CauseOf([] { CFile g(u"\\DataStorage\\a.jpg", CFile::modeRead); }), CFileException::sharingViolation);
  }
  EXPECT_EQ(CauseOf([] { CFile g(u"\\DataStorage\\a.jpg", CFile::modeRead); }), -1);  // closed with its owner

  EXPECT_EQ(CauseOf([] { CFile::Remove(u"\\DataStorage\\none.jpg"); }), CFileException::fileNotFound);
  SetFileAttributesW(u"\\DataStorage\\a.jpg", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(CauseOf([] { CFile::Remove(u"\\DataStorage\\a.jpg"); }), CFileException::accessDenied);
  EXPECT_TRUE(HostExists("DataStorage/a.jpg"));
  // The attribute would block the Remove of the renamed file too, so it is cleared first.
  SetFileAttributesW(u"\\DataStorage\\a.jpg", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(CauseOf([] { CFile::Rename(u"\\DataStorage\\a.jpg", u"\\DataStorage\\b.jpg"); }), -1);
  EXPECT_EQ(CauseOf([] { CFile::Remove(u"\\DataStorage\\b.jpg"); }), -1);
  EXPECT_FALSE(HostExists("DataStorage/b.jpg"));
}

TEST_F(CFileTest, StdioFileReadsAndWritesTextLines) {
  {
    // typeText turns each \n written into \r\n on disk and drops the line end again on reading.
    CStdioFile f(u"\\ResidentFlash\\info.txt", CFile::modeCreate | CFile::modeWrite | CFile::typeText);
    f.WriteString(u"LT900 1.2.3.4\n");
    f.WriteString(u"2012-02-02\n");
  }
  EXPECT_EQ(ReadHostFile("ResidentFlash/info.txt"), "LT900 1.2.3.4\r\n2012-02-02\r\n");
  CStdioFile f;
  ASSERT_TRUE(f.Open(u"\\ResidentFlash\\INFO.TXT", CFile::modeRead | CFile::typeText));
  // Room for seven characters and the terminator: "LT900 1" fills it, and the next read goes on at
  // ".2.3.4" instead of skipping to the next line.
  WCHAR line[8];
  ASSERT_NE(f.ReadString(line, 8), nullptr);
  EXPECT_EQ(std::u16string(line), u"LT900 1");  // cut to the buffer
  std::u16string rest;
  EXPECT_TRUE(f.ReadString(rest));
  EXPECT_EQ(rest, u".2.3.4");
  EXPECT_TRUE(f.ReadString(rest));
  EXPECT_EQ(rest, u"2012-02-02");
  EXPECT_FALSE(f.ReadString(rest));
  EXPECT_EQ(f.ReadString(line, 8), nullptr);
  f.Close();
  EXPECT_EQ(CauseOf([] { CStdioFile g(u"\\ResidentFlash\\nothing.txt", CFile::modeRead | CFile::typeText); }),
            CFileException::fileNotFound);
}

}  // namespace
