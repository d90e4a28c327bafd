// CBitReader and the H.264, MPEG-4 visual and AAC configuration readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_reader.h"

namespace {

// Writes bit streams as strings of '0' and '1' and checks what CBitReader and the configuration
// readers make of them. Ue and Field turn numbers into such strings, Sps and Vol join them into
// whole headers, and Bits packs the result into bytes from the high bit down. Characters other
// than the two digits are skipped, and the last byte is filled with zeros. That padding can be
// read as data, so the validity checks work on whole bytes, not on the length of the string.
std::vector<BYTE> Bits(const std::string& bits) {
  std::vector<BYTE> out((bits.size() + 7) / 8, 0);
  size_t n = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (c == '1') out[n / 8] |= BYTE(0x80 >> (n % 8));
    ++n;
  }
  out.resize((n + 7) / 8);
  return out;
}

// Exp-Golomb code: v + 1 in binary with one leading zero for each bit after its first. For 9, x is
// 10, or 1010, so len is 3 and the code is 0001010.
std::string Ue(DWORD v) {
  DWORD x = v + 1;
  int len = 0;
  while ((x >> len) > 1) ++len;
  std::string s(len, '0');
  for (int i = len; i >= 0; --i) s.push_back(((x >> i) & 1) ? '1' : '0');
  return s;
}

// Writes the low n bits of v, high bit first; bits above them are dropped. n may not exceed 32,
// the width of v.
std::string Field(DWORD v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s.push_back(((v >> i) & 1) ? '1' : '0');
  return s;
}

TEST(BitReaderTest, ExpGolombCodes) {
  struct Case {
    const char* bits;
    DWORD ue;
    // The signed value comes from the same code: odd numbers map to (ue + 1) / 2 and even ones to
    // -(ue / 2), so 1 gives 1 and 6 gives -3.
    INT se;
  } const cases[] = {{"1", 0, 0}, {"010", 1, 1}, {"011", 2, -1}, {"00111", 6, -3}};
  for (const Case& c : cases) {
    std::vector<BYTE> b = Bits(c.bits);
    CBitReader r;
    r.Init(b.data(), DWORD(b.size()));
    EXPECT_EQ(r.ReadUE(), c.ue) << c.bits;
    // ReadUE has used up the code, so the reader is set back to the start before the signed read.
    r.Init(b.data(), DWORD(b.size()));
    EXPECT_EQ(r.ReadSE(), c.se) << c.bits;
    EXPECT_TRUE(r.IsValid());
  }
}

TEST(BitReaderTest, OutOfRangeCountsAndTheEndOfTheBuffer) {
  BYTE b[2] = {0xA5, 0x80};
  CBitReader r;
  r.Init(b, 2);
  EXPECT_EQ(r.ReadBits(0), 0u);
  EXPECT_EQ(r.ReadBits(33), 0u);
  EXPECT_EQ(r.ReadBits(8), 0xA5u);  // nothing was consumed above
  EXPECT_EQ(r.ReadBits(8), 0x80u);
  EXPECT_TRUE(r.IsValid());
  EXPECT_EQ(r.ReadBit(), 0u);
  EXPECT_FALSE(r.IsValid());
  // Stepping back does not undo a read past the end: the reader stays invalid, so one IsValid
  // after a series of reads is enough.
  r.UnreadBit();
  r.UnreadBit();
  EXPECT_FALSE(r.IsValid());
  // A run of zeros to the end is no code.
  BYTE zeros[2] = {0, 0};
  r.Init(zeros, 2);
  EXPECT_EQ(r.ReadUE(), 0u);
  EXPECT_FALSE(r.IsValid());
}

// A baseline SPS with a VUI aspect ratio; `prefix` gives profile, constraints and level.
std::vector<BYTE> Sps(DWORD idc, DWORD sarW, DWORD sarH, bool vui = true, DWORD profile = 66) {
  std::string s = Field(0x67, 8) + Field(profile, 8) + Field(0, 16) + Ue(0);
  if (profile == 100) {
    // chroma 1, depths 0, bypass 0, scaling matrix with list 0 present (16 deltas of 0 then one to reach 0)
    s += Ue(1) + Ue(0) + Ue(0) + "0" + "1" + "1";
    s += "011";  // delta -1: next = 7, then 15 more deltas of 0 keep it
    for (int i = 0; i < 15; ++i) s += "1";
    // One absent flag for each of the other seven scaling lists.
    s += "0000000";
  }
  // Picture order count type 2 has no fields of its own, so the reference frame count follows at
  // once. Ue(9) and Ue(7) are sizes in macroblocks less one, 160x128 pixels.
  s += Ue(0) + Ue(2) + Ue(1) + "0" + Ue(9) + Ue(7) + "1" + "1" + "0";
  s += vui ? "1" : "0";
  // Written even when vui is false. The "no VUI" case thus has a valid 4:3 behind the cleared
  // flag, and a reader that ignores the flag would report it.
  s += "1" + Field(idc, 8);
  if (idc == 255) s += Field(sarW, 16) + Field(sarH, 16);
  s += "0000000";
  return Bits(s);
}

// Inserts emulation-prevention bytes as an encoder does.
std::vector<BYTE> Escape(const std::vector<BYTE>& rbsp) {
  std::vector<BYTE> out;
  int zeros = 0;
  for (BYTE b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      // The inserted 3 breaks the run, so counting starts again: five zero bytes become 00 00 03
      // 00 00 03 00.
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

TEST(ConfigReaderTest, SpsAspectRatio) {
  struct Case {
    const char* name;
    std::vector<BYTE> sps;
    int result;
    DWORD x, y;
  } const cases[] = {
      {"explicit 4:3", Sps(255, 4, 3), 1, 4, 3},
      {"table index 2", Sps(2, 0, 0), 1, 12, 11},
      {"table index 13", Sps(13, 0, 0), 1, 160, 99},
      {"index 14 is not in the table", Sps(14, 0, 0), 0, 0, 0},
      {"no VUI", Sps(255, 4, 3, false), 0, 0, 0},
      {"profile 100 with a scaling matrix", Sps(255, 16, 11, true, 100), 1, 16, 11},
      // Profile, constraints and level of 0 make 00 00 00: the encoder escapes it.
      {"emulation-prevention byte", Escape(Sps(255, 40, 33, true, 0)), 1, 40, 33},
  };
  for (const Case& c : cases) {
    DWORD x = 0, y = 0;
    EXPECT_EQ(ReadSpsAspectRatio(c.sps.data(), DWORD(c.sps.size()), &x, &y), c.result) << c.name;
    EXPECT_EQ(x, c.x) << c.name;
    EXPECT_EQ(y, c.y) << c.name;
  }
  // Shows that the escaped case above really contains an inserted byte; without one it would test
  // nothing new.
  EXPECT_GT(Escape(Sps(255, 40, 33, true, 0)).size(), Sps(255, 40, 33, true, 0).size());
}

std::vector<BYTE> Vol(bool identifier, DWORD info, DWORD parW = 0, DWORD parH = 0) {
  // With the identifier flag set, 7 more bits come before the aspect code, so a reader that skips
  // the flag takes the ratio from the wrong place.
  std::string s = Field(0x00000120, 32) + "0" + Field(1, 8) + (identifier ? "1" + Field(2, 4) + Field(1, 3) : "0");
  s += Field(info, 4);
  if (info == 15) s += Field(parW, 8) + Field(parH, 8);
  s += "1111111100000000";
  return Bits(s);
}

TEST(ConfigReaderTest, VolAspectRatio) {
  struct Case {
    const char* name;
    std::vector<BYTE> vol;
    int result;
    DWORD x, y;
  } cases[] = {
      {"1:1 with a layer identifier", Vol(true, 1), 1, 1, 1},
      {"12:11", Vol(false, 2), 1, 12, 11},
      {"extended", Vol(false, 15, 8, 9), 1, 8, 9},
      {"reserved code", Vol(false, 7), 0, 0, 0},
  };
  for (const Case& c : cases) {
    DWORD x = 0, y = 0;
    EXPECT_EQ(ReadVolAspectRatio(c.vol.data(), DWORD(c.vol.size()), &x, &y), c.result) << c.name;
    EXPECT_EQ(x, c.x) << c.name;
    EXPECT_EQ(y, c.y) << c.name;
  }
  std::vector<BYTE> two = Vol(false, 2);
  std::vector<BYTE> second = Vol(false, 4);
  // Bits pads to whole bytes, so the second start code is byte-aligned. Code 2 is 12:11 and code 4
  // is 16:11; the later layer must win.
  two.insert(two.end(), second.begin(), second.end());
  DWORD x = 0, y = 0;
  ReadVolAspectRatio(two.data(), DWORD(two.size()), &x, &y);
  EXPECT_EQ(x, 16u);
  EXPECT_EQ(y, 11u);
}

TEST(ConfigReaderTest, AudioSpecificConfigSbrRate) {
  struct Case {
    const char* name;
    std::string bits;
    // The given rate differs from the one the configuration's first index names, 24000 for index 6
    // and 22050 for 7. "LC alone" therefore shows that without SBR the caller's rate comes back,
    // not the configuration's. Extension index 3 is 48000.
    DWORD given, expected;
  } const cases[] = {
      {"explicit SBR", "00101" "0110" "0010" "0011" "00010" "000", 22050, 48000},
      {"LC with the SBR extension", "00010" "0111" "0010" "000" "01010110111" "00101" "1" "0011", 24000, 48000},
      {"LC alone", "00010" "0111" "0010" "000" "00000000000", 24000, 24000},
      {"SBR with a reserved extension index", "00101" "0110" "0010" "1101" "00010" "000", 22050, 22050},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> b = Bits(c.bits);
    EXPECT_EQ(ReadAudioSpecificConfig(b.data(), DWORD(b.size()), c.given), c.expected) << c.name;
  }
}

}  // namespace
