// Files that are not what their first bytes say, files too large for the
// probes' offsets, and names that are no files at all: a clean refusal or
// true values, never success with values the container cannot hold.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "device_test.h"
#include "fixtures.h"
#include "kernel/devroot.h"
#include "kernel/files.h"

namespace {

using namespace mediatest;

// Values a picture or a sound of its format can have.
bool Plausible(const MEDIA_INFO& m, size_t fileSize) {
  switch (m.format) {
    case MEDIA_FORMAT_BMP: {
      // A negative height means rows stored top-down. Widening to 64 bits before abs keeps the
      // smallest INT from overflowing.
      uint64_t rows = uint64_t(std::abs(int64_t(INT(m.pictureHeight))));
      // 128 pixels a byte leaves room for run-length coding, where 2 bytes can stand for 255
      // pixels. A 4000 x 3000 picture in 4096 bytes still fails: 12,000,000 against 524,288.
      return INT(m.pictureWidth) > 0 && rows > 0 && uint64_t(INT(m.pictureWidth)) * rows <= uint64_t(fileSize) * 128;
    }
    case MEDIA_FORMAT_GIF:
    case MEDIA_FORMAT_JPEG: return m.pictureWidth > 0 && m.pictureBitsPerPixel > 0 && m.pictureBitsPerPixel <= 64;
    case MEDIA_FORMAT_APE:
    case MEDIA_FORMAT_WAVE:
      return m.channels > 0 && m.channels <= 256 && m.sampleRate > 0 && m.sampleRate <= 768000;
    default: return true;
  }
}

// The same seed gives the same bytes on each run, so a failing case can be repeated from the seed
// in its trace.
std::string Garbage(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

// 54 is the pixel offset, a 14-byte file header plus a 40-byte info header. The string stops after
// the compression field, at 34 bytes, and callers pad it.
std::string Bmp(DWORD width, DWORD height) {
  return std::string("BM") + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(width) + Le32(height) + Le16(1) +
         Le16(24) + Le32(0);
}

// Channels and rate are written as given while the block size stays 4, so the fields can
// contradict each other. At 2.1e9 Hz the byte rate wraps at 32 bits. No data chunk follows.
std::string Wave(WORD channels, DWORD rate) {
  return "RIFF" + Le32(4000) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(channels) + Le32(rate) +
         Le32(rate * 4) + Le16(4) + Le16(16);
}

// The channel count lands at offset 10 and the rate at offset 12.
std::string Ape(WORD channels, DWORD rate) {
  return "MAC " + Le16(3950) + Le16(2000) + Le16(0) + Le16(channels) + Le32(rate) + Le32(0) + Le32(0) + Le32(10) +
         Le32(1000);
}

TEST(GarbageProbe, ImpossibleHeadersAreRefused) {
  // Each entry breaks one limit or more in an otherwise recognisable header. 2,900,000,000 is
  // above the INT range, so it reads as a negative width.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bmp 2.9e9 x 2.6e9 in a few bytes", Pad(Bmp(2900000000u, 2600000000u), 64)},
      {"bmp 4000 x 3000 in a few bytes", Pad(Bmp(4000, 3000), 4096)},
      {"bmp of zero width", Pad(Bmp(0, 10), 4096)},
      {"ape of 65215 channels", Pad(Ape(65215, 44100), 4000)},
      {"ape of zero rate", Pad(Ape(2, 0), 4000)},
      {"wave at 2.1e9 Hz", Pad(Wave(2, 2100000000u), 4000)},
      {"wave of zero channels", Pad(Wave(0, 44100), 4000)},
      {"gif of zero size", Pad(std::string("GIF89a") + Le16(0) + Le16(0) + "\xF7", 64)},
      {"jpeg of precision 200", Pad(std::string("\xFF\xD8\xFF\xC0", 4) + Be16(17) + char(200) + Be16(8) + Be16(8) +
                                        char(3), 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = ProbeBytes(c.bytes);
    EXPECT_NE(r.info.status, 0);
    // Two forms of refusal count: no probe claims the file, or one claims it and leaves the format
    // at 0.
    EXPECT_EQ(r.claimed == 0 || r.info.format == 0, true) << "format " << r.info.format;
  }
}

TEST(GarbageProbe, MagicFollowedByRandomBytesNeverSucceedsWithImpossibleValues) {
  const std::string magics[] = {"BM", "MAC \x96\x0f", "RIFF\x00\x10\x00\x00WAVEfmt ", "GIF89a", "\xFF\xD8\xFF\xC0",
                                "\xFF\xD8\xFF\xE0"};
  int refused = 0;
  for (const std::string& magic : magics) {
    for (unsigned seed = 0; seed < 200; ++seed) {
      // Lengths vary with the seed and stay below 4064 random bytes: seed 0 gives 64, seed 109
      // gives 64 + 4033 % 4000 = 97.
      std::string file = magic + Garbage(64 + seed * 37 % 4000, seed);
      Result r = ProbeBytes(file);
      SCOPED_TRACE(seed);
      // Random bytes may form a valid header by chance, so success is allowed if its values are
      // plausible.
      if (r.info.status != 0) ++refused;
      else EXPECT_TRUE(Plausible(r.info, file.size())) << "format " << r.info.format;
    }
  }
  // Shows that the loop did meet refusals and the checks above were not passed by successes alone.
  EXPECT_GT(refused, 0);
}

class GarbageFilesTest : public hutest::DeviceTest {
 protected:
  // Runs the command-line tool on a host path and returns what it printed. The exit status is
  // dropped, so tests judge the text.
  std::string Probe(const std::string& hostPath) {
    std::string out;
    hutest::RunCommand("'" MEDIAPROBE_PATH "' '" + hostPath + "'", &out);
    return out;
  }
};

TEST_F(GarbageFilesTest, AFileOverFourGigabytesIsRefusedWithItsTrueSize) {
  std::string path = HostPath("SDMMC DISK/big.avi");
  // truncate makes a sparse file, so the 5 GiB take up hardly any disk space.
  ASSERT_EQ(hutest::RunCommand("mkdir -p \"$(dirname '" + path + "')\" && truncate -s 5G '" + path + "'"), 0);
  {
    // Opened for reading as well as writing, because out alone would cut the file back to nothing.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f << "RIFF" << Le32(0xFFFFFFF0u) << "AVI LIST";  // would be probed modulo 2^32
  }
  std::string out = Probe(path);
  EXPECT_NE(out.find("\"error\":\"4 GiB or more, not probed\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"fileSize\":5368709120"), std::string::npos) << out;
  // Through Open the same refusal looks different: the call succeeds, while the format stays 0 and
  // the status is not 0.
  CMediaProbe probe;
  EXPECT_EQ(probe.Open(u"\\SDMMC DISK\\big.avi"), S_OK);
  EXPECT_EQ(probe.m_info.format, 0u);
  EXPECT_NE(probe.m_info.status, 0);
}

TEST_F(GarbageFilesTest, AFifoASocketAndADeviceAreRefusedAtOnce) {
  // mkfifo and bind need the folder to exist, so this write comes first.
  WriteHostFile("SDMMC DISK/song.mp3", "");
  std::string dir = HostPath("SDMMC DISK");
  // A plain open of a FIFO for reading waits for a writer. None exists here, so code that opens
  // before it checks the file type would hang.
  ASSERT_EQ(mkfifo((dir + "/fifo.mp3").c_str(), 0644), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string sock = dir + "/socket.mp3";
  // sun_path is a short fixed array; a long test folder fails here instead of overrunning it in
  // strcpy.
  ASSERT_LT(sock.size(), sizeof a.sun_path);
  std::strcpy(a.sun_path, sock.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::vector<std::string> names = {"fifo.mp3", "socket.mp3"};
  // Making a device node needs privileges, so this case joins the list only where mknod succeeds.
  // Device 1,5 is Linux's /dev/zero, which never ends.
  if (mknod((dir + "/zero.mp3").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) names.push_back("zero.mp3");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::u16string device = u"\\SDMMC DISK\\" + platform::FromUtf8(name);
    HANDLE h = CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // OPEN_ALWAYS creates missing files, but here the name exists and writing to it must be
    // refused too.
    h = CreateFileW(device.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fopen(platform::ToUtf8(device).c_str(), "rb"), nullptr);
    std::string bytes;
    EXPECT_FALSE(platform::ReadDeviceFile(device, bytes, 1 << 20));
    CMediaProbe probe;
    EXPECT_TRUE(FAILED(probe.Open(device.c_str())));
    EXPECT_NE(Probe(dir + "/" + name).find("\"error\":\"not a regular file\""), std::string::npos);
  }
  close(s);
}

}  // namespace
