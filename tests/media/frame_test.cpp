// The probe object, its calling order and the byte reader.
#include <gtest/gtest.h>

#include "device_test.h"
#include "fixtures.h"

using namespace mediatest;

namespace {

// Checks the byte reader, the state of a new probe record, the order of the probe table and the
// opening of files by device path. The reader and table tests work on bytes in memory; the
// MediaOpenTest cases write a file on the host side and open it by its device name. Together they
// fix how a caller tells results apart: Open's return value speaks for the file, the record's
// status for its content.
TEST(ByteReader, ReadsBothByteOrdersAndWholeSixtyFourBitValues) {
  const BYTE b[] = {0x00, 0x18, 0x0D, 0x8F, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34};
  CByteReader r(b, sizeof b);
  // Little-endian: 00 18 0D 8F is 0x8F0D1800, or 2,400,000,000, which a signed 32-bit value could
  // not hold.
  EXPECT_EQ(r.ReadU64(), 2400000000ull);
  EXPECT_EQ(r.ReadU16BE(), 0x1234);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(r.StepBack(10));
  // The refused step must not move the position, since the next read expects the first four bytes.
  EXPECT_FALSE(r.StepBack(1));
  EXPECT_EQ(r.ReadU32BE(), 0x00180D8Fu);
  EXPECT_EQ(r.ReadU16(), 0);
  EXPECT_TRUE(r.SkipChecked(4));
  EXPECT_FALSE(r.SkipChecked(1));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(r.GetPos(), b + sizeof b);
  r.Skip(~size_t(0));  // never wraps round to the start
  EXPECT_TRUE(r.AtEnd());

  const BYTE g[16] = {1, 0, 0, 0, 2, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11};
  CByteReader gr(g, sizeof g);
  // Data1 to Data3 are read little-endian, Data4 byte by byte in file order.
  GUID guid = gr.ReadGuid();
  EXPECT_EQ(guid.Data1, 1u);
  EXPECT_EQ(guid.Data2, 2);
  EXPECT_EQ(guid.Data3, 3);
  EXPECT_EQ(guid.Data4[7], 11);
}

TEST(MediaProbe, ConstructedRecord) {
  CMediaProbe probe;
  // 0 means success, so a record that no probe has filled must not start there.
  EXPECT_EQ(probe.m_info.status, 1);
  EXPECT_EQ(probe.m_info.genreIndex, -1);
  EXPECT_EQ(probe.m_info.format, 0u);
  EXPECT_EQ(probe.m_info.fileSize, 0u);
}

TEST(MediaProbe, ProbesRunInTheirFixedOrder) {
  const char* order[] = {"image", "riff", "mp4", "asf", "ogg", "mpegps", "mp3", "flac", "ape", "flv"};
  for (int k = 0; k < 10; ++k) EXPECT_STREQ(g_MediaProbes[k].name, order[k]);
  // FF D8 wins before any audio probe sees MPEG frames behind it.
  std::string jpeg = std::string("\xFF\xD8", 2) + std::string("\x00\x10\x00\x20", 4) + char(3) + std::string(4000, '\0');
  // Eight MPEG-1 Layer III headers, 417 bytes apart: 144 * 128000 / 44100, the frame length at 128
  // kbit/s and 44.1 kHz.
  for (int k = 0; k < 8; ++k) jpeg.replace(100 + k * 417, 4, std::string("\xFF\xFB\x90\x00", 4));
  Result r = ProbeBytes(jpeg);
  EXPECT_EQ(r.info.format, DWORD(MEDIA_FORMAT_JPEG));
  EXPECT_EQ(r.info.pictureWidth, 16u);
}

class MediaOpenTest : public hutest::DeviceTest {};

TEST_F(MediaOpenTest, UnknownFileKeepsTheConstructedRecordBesidesItsSize) {
  WriteHostFile("SDMMC DISK/x.bin", std::string(100, 'z'));
  CMediaProbe probe;
  // Open succeeds because the file could be read; that nobody knew its format is left to the
  // record.
  EXPECT_EQ(probe.Open(u"\\SDMMC DISK\\x.bin"), S_OK);
  CMediaProbe fresh;
  fresh.m_info.fileSize = 100;
  // Compares the whole struct bytewise, so a field changed by a probe that then gave up is
  // noticed.
  EXPECT_EQ(std::memcmp(&probe.m_info, &fresh.m_info, sizeof(MEDIA_INFO)), 0);
}

TEST_F(MediaOpenTest, MissingFileGivesTheSystemErrorAndNoProbeRuns) {
  CMediaProbe probe;
  HRESULT hr = probe.Open(u"\\SDMMC DISK\\none.mp3");
  // 0x8007 in the upper half marks a failure that wraps a Win32 error code; the code itself is not
  // checked.
  EXPECT_EQ(DWORD(hr) & 0xFFFF0000u, 0x80070000u);
  EXPECT_EQ(probe.m_info.fileSize, 0u);
}

TEST_F(MediaOpenTest, OpensByDevicePathAndFillsTheRecord) {
  // The low three bits of 0x91 are 1, and GIF stores the colour depth less one, hence 2 bits per
  // pixel below.
  std::string gif = Pad(std::string("GIF89a") + Le16(40) + Le16(30) + "\x91", 64);
  WriteHostFile("USB DISK/Pics/A.GIF", gif);
  CMediaProbe probe;
  // The case differs from the name on disk, so the lookup has to ignore it.
  EXPECT_EQ(probe.Open(u"\\usb disk\\pics\\a.gif"), S_OK);
  EXPECT_EQ(probe.m_info.format, DWORD(MEDIA_FORMAT_GIF));
  EXPECT_EQ(probe.m_info.pictureWidth, 40u);
  EXPECT_EQ(probe.m_info.pictureBitsPerPixel, 2u);
}

}  // namespace
