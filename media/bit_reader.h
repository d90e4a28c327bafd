// Bit reader over a byte buffer, most significant bit first, with the
// Exp-Golomb codes of H.264; and the codec configuration readers built on it.
#pragma once

#include <cstddef>

#include "kernel/types.h"

// Reads past the end give 0 bits and clear the valid flag for good; callers
// test IsValid once at the end.
class CBitReader {
 public:
  void Init(const BYTE* buffer, DWORD length);
  DWORD ReadBit();
  void UnreadBit();
  void SkipBits(int n);
  // n from 1 to 32; any other n returns 0 and reads nothing.
  DWORD ReadBits(int n);
  DWORD ReadUE();
  INT ReadSE();
  void AlignToByte();
  BOOL IsValid() const { return m_valid; }

 private:
  const BYTE* m_start = nullptr;
  // Byte offset of the next bit; kept as an offset so a read past either end
  // never forms a pointer outside the buffer.
  long long m_byte = 0;
  int m_bit = 0;
  DWORD m_length = 0;
  BOOL m_valid = 0;
};

// Pixel aspect from an H.264 sequence parameter set that starts at its NAL
// header byte. Emulation-prevention bytes are removed before reading.
int ReadSpsAspectRatio(const BYTE* bytes, DWORD length, DWORD* width, DWORD* height);
// Pixel aspect from the last MPEG-4 visual object layer header in the bytes.
int ReadVolAspectRatio(const BYTE* bytes, DWORD length, DWORD* width, DWORD* height);
// Output sample rate of an AudioSpecificConfig: `sampleRate`, or the SBR
// extension rate when SBR is signalled.
DWORD ReadAudioSpecificConfig(const BYTE* bytes, DWORD length, DWORD sampleRate);
// The channel count (0 when the configuration gives none) and the base
// sampling frequency (0 when reserved) of an AudioSpecificConfig; false when
// the bytes end before them.
bool ReadAacChannelsAndRate(const BYTE* bytes, DWORD length, DWORD* channels, DWORD* sampleRate);
