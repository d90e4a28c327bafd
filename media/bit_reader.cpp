// CBitReader and the H.264, MPEG-4 visual and AAC configuration readers.
#include "bit_reader.h"

#include <vector>

// The buffer is borrowed, not copied, so it must outlive the reader. Position and valid flag are
// both reset here, and nothing else sets the flag back to 1.
void CBitReader::Init(const BYTE* buffer, DWORD length) {
  m_start = buffer;
  m_byte = 0;
  m_bit = 0;
  m_length = length;
  m_valid = 1;
}

// A failed read does not move the position, so a loop over a count taken from the file must test
// IsValid itself to stop early.
DWORD CBitReader::ReadBit() {
  if (m_byte < 0 || m_byte >= (long long)m_length) {
    m_valid = 0;
    return 0;
  }
  DWORD bit = (m_start[m_byte] >> (7 - m_bit)) & 1;
  if (++m_bit == 8) {
    m_bit = 0;
    ++m_byte;
  }
  return bit;
}

// Stepping back from bit 0 lands on bit 7 of the byte before. A cleared valid flag stays cleared
// even if the position is inside the buffer again.
void CBitReader::UnreadBit() {
  if (--m_bit < 0) {
    m_bit = 7;
    --m_byte;
  }
  if (m_byte < 0) m_valid = 0;
}

// A negative n moves backwards, so the division rounds down to keep m_bit within 0 to 7. From bit
// 3, n = -5 gives sum -2 and bytes -1, which is bit 6 of the previous byte.
void CBitReader::SkipBits(int n) {
  long long sum = (long long)m_bit + n;
  long long bytes = sum >= 0 ? sum / 8 : -((-sum + 7) / 8);
  m_byte += bytes;
  m_bit = int(sum - bytes * 8);
  if (m_byte < 0 || m_byte >= (long long)m_length) m_valid = 0;
}

DWORD CBitReader::ReadBits(int n) {
  if (n < 1 || n > 32) return 0;
  DWORD value = 0;
  for (int i = 0; i < n; ++i) value = (value << 1) | ReadBit();
  return value;
}

// Counts bits up to and including the first 1, puts that 1 back, then reads the same number of
// bits as the value plus one. For 00101 the count is 3, the bits 101 give 5, and the result is 4.
DWORD CBitReader::ReadUE() {
  if (!m_valid) return 0;
  int count = 0;
  DWORD bit = 0;
  do {
    bit = ReadBit();
    ++count;
    if (!m_valid) return 0;
  } while (bit == 0);
  UnreadBit();
  // A code this long does not fit ReadBits. It is stepped over whole, its 1 bit included, so the
  // next field still starts at the right place.
  if (count > 32) {
    SkipBits(count);
    return 0;
  }
  return ReadBits(count) - 1;
}

// Codes alternate in sign: 1, 2, 3, 4 become 1, -1, 2, -2. The signed 64-bit k is what lets the
// even case be negated.
INT CBitReader::ReadSE() {
  long long k = ReadUE();
  return INT((k & 1) ? (k + 1) / 2 : -(k / 2));
}

void CBitReader::AlignToByte() {
  if (m_bit > 0) {
    m_bit = 0;
    ++m_byte;
  }
}

namespace {

// Sample aspect ratios of aspect_ratio_idc 1 to 13.
constexpr WORD kSarTable[14][2] = {{0, 0},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11},
                                   {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}};

// Each code is a difference from the previous entry, modulo 256. Once an entry comes to 0 no more
// codes are stored for the list, so reading on would eat the next field: a first difference of -8
// ends it after one code.
void SkipScalingList(CBitReader& bits, int size) {
  int next = 8;
  for (int j = 0; j < size && next != 0; ++j) next = (next + bits.ReadSE()) & 255;
}

}  // namespace

int ReadSpsAspectRatio(const BYTE* bytes, DWORD length, DWORD* width, DWORD* height) {
  // An SPS holding 00 00 03 carries an emulation-prevention byte that is not
  // part of the syntax; read the payload without it.
  std::vector<BYTE> rbsp;
  rbsp.reserve(length);
  int zeros = 0;
  for (DWORD i = 0; i < length; ++i) {
    // Only the 3 is dropped, so 00 00 03 01 becomes 00 00 01. The zero count restarts, so a second
    // 00 00 03 straight after is handled the same way.
    if (zeros >= 2 && bytes[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = bytes[i] == 0 ? zeros + 1 : 0;
    rbsp.push_back(bytes[i]);
  }
  CBitReader bits;
  bits.Init(rbsp.data(), DWORD(rbsp.size()));
  bits.SkipBits(8);
  DWORD profile = bits.ReadBits(8);
  // Constraint flags and level, one byte each.
  bits.SkipBits(16);
  bits.ReadUE();
  // The profiles whose SPS carries the chroma and bit-depth fields: the
  // High profiles (144 is the withdrawn 4:4:4 one) and those of SVC and MVC.
  static constexpr DWORD kChromaProfiles[] = {100, 110, 122, 144, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  bool chroma = false;
  for (DWORD p : kChromaProfiles) chroma = chroma || p == profile;
  if (chroma) {
    if (bits.ReadUE() == 3) bits.ReadBit();
    bits.ReadUE();
    bits.ReadUE();
    bits.ReadBit();
    if (bits.ReadBit()) {
      for (int i = 0; i < 8; ++i)
        if (bits.ReadBit()) SkipScalingList(bits, i < 6 ? 16 : 64);
    }
  }
  bits.ReadUE();
  // The type decides which fields follow: one code for type 0, a list of offsets for type 1, none
  // for other values.
  DWORD pocType = bits.ReadUE();
  if (pocType == 0) {
    bits.ReadUE();
  } else if (pocType == 1) {
    bits.ReadBit();
    bits.ReadSE();
    bits.ReadSE();
    DWORD cycle = bits.ReadUE();
    // The count comes from the file: stop at the end of the data.
    for (DWORD i = 0; i < cycle && bits.IsValid(); ++i) bits.ReadSE();
  }
  // From here to the aspect ratio the values are not used, but most are variable-length codes or
  // switch later fields on, so each must be read in order to find where the next begins.
  bits.ReadUE();
  bits.ReadBit();
  bits.ReadUE();
  bits.ReadUE();
  if (!bits.ReadBit()) bits.ReadBit();
  bits.ReadBit();
  if (bits.ReadBit()) {
    for (int i = 0; i < 4; ++i) bits.ReadUE();
  }
  // Two flags: whether usability information is present, and whether it holds an aspect ratio. The
  // second is read only if the first is set.
  if (!bits.ReadBit() || !bits.ReadBit()) return 0;
  DWORD idc = bits.ReadBits(8);
  if (idc == 255) {
    *width = bits.ReadBits(16);
    *height = bits.ReadBits(16);
  } else if (idc >= 1 && idc <= 13) {
    *width = kSarTable[idc][0];
    *height = kSarTable[idc][1];
  } else {
    return 0;
  }
  // Width and height may already be written when this returns 0 for truncated data, so callers
  // must go by the result.
  return bits.IsValid() ? 1 : 0;
}

int ReadVolAspectRatio(const BYTE* bytes, DWORD length, DWORD* width, DWORD* height) {
  static constexpr BYTE kPar[6][2] = {{0, 0}, {1, 1}, {12, 11}, {10, 11}, {16, 11}, {40, 33}};
  int written = 0;
  // The length test comes first because length - 4 would wrap for shorter input. The loop does not
  // stop at a match, so a later header with a usable ratio replaces an earlier one.
  for (DWORD p = 0; length > 4 && p < length - 4; ++p) {
    if (bytes[p] != 0 || bytes[p + 1] != 0 || bytes[p + 2] != 1 || (bytes[p + 3] & 0xF0) != 0x20) continue;
    // Five bytes cover the longest path, 1 + 8 + 1 + 7 + 4 + 16 = 37 bits. Bytes past the end of
    // the input stay zero.
    BYTE head[5] = {};
    for (DWORD i = 0; i < 5 && p + 4 + i < length; ++i) head[i] = bytes[p + 4 + i];
    CBitReader bits;
    bits.Init(head, sizeof head);
    bits.ReadBit();
    bits.ReadBits(8);
    if (bits.ReadBit()) bits.SkipBits(7);
    DWORD info = bits.ReadBits(4);
    if (info >= 1 && info <= 5) {
      *width = kPar[info][0];
      *height = kPar[info][1];
      written = 1;
    } else if (info == 15) {
      *width = bits.ReadBits(8);
      *height = bits.ReadBits(8);
      written = 1;
    }
  }
  return written;
}

namespace {

// Indexed by the 4-bit frequency index. Both users test for 15 (an explicit 24-bit rate) and for
// values below 13 before the lookup, so the last three entries are never returned.
constexpr DWORD kAacRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,      22050,
                                 16000, 12000, 11025, 8000,  7350,  0xFFFFFFFF, 0xFFFFFFFF, 0};

// Sets the rate from an extensionSamplingFrequencyIndex; a reserved index
// leaves it as it was rather than reporting an impossible rate.
void ReadExtensionRate(CBitReader& bits, DWORD* rate) {
  DWORD index = bits.ReadBits(4);
  if (index == 15) {
    *rate = bits.ReadBits(24);
  } else if (index < 13) {
    *rate = kAacRates[index];
  }
}

}  // namespace

// SBR can be signalled in front of the core configuration (type 5) or by an extension after it.
// The second form is reached only by stepping over the core fields exactly, which is what the
// switch does.
DWORD ReadAudioSpecificConfig(const BYTE* bytes, DWORD length, DWORD sampleRate) {
  CBitReader bits;
  bits.Init(bytes, length);
  DWORD type = bits.ReadBits(5);
  if (bits.ReadBits(4) == 15) bits.SkipBits(24);
  DWORD channelConfig = bits.ReadBits(4);
  bool sbr = false;
  if (type == 5) {
    sbr = true;
    ReadExtensionRate(bits, &sampleRate);
    type = bits.ReadBits(5);
  }
  switch (type) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 17: case 19: case 20: case 21: case 22: case 23: {
      bits.ReadBit();
      if (bits.ReadBit()) bits.SkipBits(14);
      DWORD extension = bits.ReadBit();
      if (channelConfig == 0) {
        bits.SkipBits(4 + 2 + 4);
        DWORD front = bits.ReadBits(4), side = bits.ReadBits(4), back = bits.ReadBits(4);
        DWORD lfe = bits.ReadBits(2), assoc = bits.ReadBits(3), cc = bits.ReadBits(4);
        if (bits.ReadBit()) bits.SkipBits(4);
        if (bits.ReadBit()) bits.SkipBits(4);
        if (bits.ReadBit()) bits.SkipBits(3);
        // Channel elements and coupling elements take 5 bits each, low-frequency and associated
        // data elements 4. The comment text after them starts on a byte boundary, led by its
        // length in bytes.
        bits.SkipBits(int(5 * (front + side + back) + 4 * (lfe + assoc) + 5 * cc));
        bits.AlignToByte();
        bits.SkipBits(int(8 * bits.ReadBits(8)));
      }
      if (type == 6 || type == 20) bits.SkipBits(3);
      if (extension) {
        if (type == 22) bits.SkipBits(16);
        if (type == 17 || type == 19 || type == 20 || type == 23) bits.SkipBits(3);
        bits.ReadBit();
      }
      break;
    }
    default:
      break;
  }
  // The && order is also the read order: sync word, extension type, SBR flag. Past the end the
  // reads give 0, so a configuration without the extension fails the match and keeps the caller's
  // rate. With the flag set, index 3 returns 48000.
  if (!sbr && bits.ReadBits(11) == 0x2B7 && bits.ReadBits(5) == 5 && bits.ReadBit() == 1)
    ReadExtensionRate(bits, &sampleRate);
  return sampleRate;
}

bool ReadAacChannelsAndRate(const BYTE* bytes, DWORD length, DWORD* channels, DWORD* sampleRate) {
  // Channels by channelConfiguration (ISO/IEC 14496-3 and its amendments); 0: not given here.
  static constexpr BYTE kChannels[16] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};
  *channels = 0;
  *sampleRate = 0;
  // The shortest configuration needs 5 + 4 + 4 = 13 bits.
  if (length < 2) return false;
  CBitReader bits;
  bits.Init(bytes, length);
  auto objectType = [&] {
    DWORD type = bits.ReadBits(5);
    return type == 31 ? 32 + bits.ReadBits(6) : type;
  };
  // The bytes 12 10 give type 2, index 4 (44100 Hz) and configuration 2, which is two channels.
  DWORD type = objectType();
  DWORD index = bits.ReadBits(4);
  DWORD rate = index == 15 ? bits.ReadBits(24) : index < 13 ? kAacRates[index] : 0;
  DWORD config = bits.ReadBits(4);
  // Parametric stereo makes two channels of one.
  const bool ps = type == 29;
  // The extension rate is stepped over because the base rate is reported. The type is then
  // replaced by the core codec's, which the test for a program configuration needs.
  if (type == 5 || type == 29) {
    if (bits.ReadBits(4) == 15) bits.SkipBits(24);
    type = objectType();
  }
  DWORD count = kChannels[config];
  const bool ga = type == 1 || type == 2 || type == 3 || type == 4 || type == 6 || type == 7 || type == 17 ||
                  (type >= 19 && type <= 23);
  if (config == 0 && ga) {
    // The program configuration element: one or two channels per element,
    // one per low-frequency element.
    bits.ReadBit();
    if (bits.ReadBit()) bits.SkipBits(14);
    bits.ReadBit();
    bits.SkipBits(4 + 2 + 4);
    DWORD front = bits.ReadBits(4), side = bits.ReadBits(4), back = bits.ReadBits(4), lfe = bits.ReadBits(2);
    bits.SkipBits(3 + 4);
    if (bits.ReadBit()) bits.SkipBits(4);
    if (bits.ReadBit()) bits.SkipBits(4);
    if (bits.ReadBit()) bits.SkipBits(3);
    // The count starts at 0 here. A front single, a front pair, a back pair and one low-frequency
    // element make 1 + 2 + 2 + 1 = 6.
    for (DWORD e = 0; e < front + side + back; ++e) {
      count += bits.ReadBit() ? 2 : 1;
      bits.SkipBits(4);
    }
    count += lfe;
  }
  // Both outputs are still 0 when this fails.
  if (!bits.IsValid()) return false;
  if (ps && count == 1) count = 2;
  *channels = count;
  *sampleRate = rate;
  return true;
}
