// The MP4 box objects the MP4 reader keeps, each read from a cursor over the
// in-memory copy of the moov box. Every multi-byte value is big-endian.
#pragma once

#include <memory>
#include <vector>

#include "kernel/types.h"

// Cursor over one box body inside the moov copy. Reads never leave
// [start, start + length): past the end they give 0 and the position stays
// pinned at the end, so every walk over it ends.
struct Mp4Cursor {
  const BYTE* start = nullptr;
  DWORD length = 0;
  DWORD pos = 0;

  Mp4Cursor() = default;
  Mp4Cursor(const BYTE* s, DWORD len) : start(s), length(len) {}
  DWORD Remaining() const { return pos < length ? length - pos : 0; }
  bool Has(ULONGLONG n) const { return n <= Remaining(); }
  void Skip(ULONGLONG n) { pos = n >= Remaining() ? length : pos + DWORD(n); }
  BYTE U8() { return Has(1) ? start[pos++] : (pos = length, 0); }
  WORD U16() { return WORD((U8() << 8) | U8()); }
  DWORD U24() { return (DWORD(U8()) << 16) | (DWORD(U8()) << 8) | U8(); }
  DWORD U32() { return (DWORD(U16()) << 16) | U16(); }
  ULONGLONG U64() {
    ULONGLONG hi = U32();
    return (hi << 32) | U32();
  }
  // A cursor over the next n bytes (clamped to what remains); this one moves past them.
  Mp4Cursor Sub(ULONGLONG n) {
    DWORD take = n > Remaining() ? Remaining() : DWORD(n);
    Mp4Cursor c(start + pos, take);
    pos += take;
    return c;
  }
};

// Header of a child box inside a parent body: reads the size as the container
// defines it (1: a 64-bit size follows; 0: the box runs to the parent's end).
// False when fewer than 8 bytes are left. A size below its header counts as
// the header alone, so the walk still moves forward; a size past the parent
// is clamped to it. On return the cursor stands at the box body.
struct Mp4BoxHeader {
  DWORD type = 0;
  DWORD bodySize = 0;
};
bool ReadChildHeader(Mp4Cursor& c, Mp4BoxHeader* header);
// The same rules for a box with `available` bytes from its start to its
// parent's end, whose first bytes (8 at least) the cursor holds; returns the
// header's length (8 or 16).
DWORD ReadBoxSize(Mp4Cursor& c, DWORD available, Mp4BoxHeader* header);
// Reads the expandable length of an MPEG-4 descriptor (up to 4 bytes).
DWORD ReadDescriptorLength(Mp4Cursor& c);

constexpr DWORD Mp4Type(const char (&s)[5]) {
  return (DWORD(BYTE(s[0])) << 24) | (DWORD(BYTE(s[1])) << 16) | (DWORD(BYTE(s[2])) << 8) | DWORD(BYTE(s[3]));
}

struct MvhdBox {
  DWORD size = 0, type = 0;
  BYTE version = 0;
  DWORD flags = 0;
  ULONGLONG creationTime = 0, modificationTime = 0;
  DWORD timescale = 0;
  ULONGLONG duration = 0;
  DWORD rate = 0;
  WORD volume = 0, reserved = 0;
  DWORD reserved2[2] = {};
  DWORD matrix[9] = {};
  DWORD preDefined[6] = {};
  DWORD nextTrackId = 0;
  int Read(Mp4Cursor& c);
};

struct TkhdBox {
  DWORD size = 0, type = 0;
  BYTE version = 0;
  DWORD flags = 0;
  ULONGLONG creationTime = 0, modificationTime = 0, trackId = 0, reserved = 0, duration = 0;
  DWORD reserved2[2] = {};
  WORD layer = 0, alternateGroup = 0, volume = 0, reserved3 = 0;
  DWORD matrix[9] = {};
  DWORD width = 0, height = 0;
  int Read(Mp4Cursor& c);
};

struct MdhdBox {
  DWORD size = 0, type = 0;
  BYTE version = 0;
  DWORD flags = 0;
  ULONGLONG creationTime = 0, modificationTime = 0;
  DWORD timescale = 0;
  ULONGLONG duration = 0;
  WORD preDefined = 0;
  int Read(Mp4Cursor& c);
};

struct HdlrBox {
  DWORD size = 0, type = 0;
  BYTE version = 0;
  DWORD flags = 0;
  DWORD preDefined = 0, handlerType = 0;
  DWORD reserved[3] = {};
  int Read(Mp4Cursor& c);
};

// Tables read the count from the file: a count the box cannot hold fails the
// read, as an allocation would.
struct SttsBox {
  DWORD size = 0, type = 0;
  BYTE version = 0;
  DWORD flags = 0, entryCount = 0;
  std::vector<DWORD> sampleCounts, sampleDeltas;
  int Read(Mp4Cursor& c);
};

struct StscBox {
  DWORD size = 0, type = 0;
  BYTE version = 0;
  DWORD flags = 0, entryCount = 0;
  std::vector<DWORD> firstChunk, samplesPerChunk;
  int Read(Mp4Cursor& c);
  DWORD EntryCount() const { return entryCount; }
  DWORD FirstChunk(DWORD i) const { return firstChunk[i]; }
  DWORD SamplesPerChunk(DWORD i) const { return samplesPerChunk[i]; }
};

struct StszBox {
  DWORD size = 0, type = 0;
  BYTE version = 0;
  DWORD flags = 0, sampleSize = 0, sampleCount = 0;
  // The sizes are only ever summed, so the sum is kept, not the table.
  ULONGLONG sizeSum = 0;
  int Read(Mp4Cursor& c);
  DWORD SampleSize() const { return sampleSize; }
  DWORD SampleCount() const { return sampleCount; }
  // The bytes of all the samples of a table of sizes.
  ULONGLONG SizeSum() const { return sizeSum; }
};

struct StcoBox {
  DWORD size = 0, type = 0;
  BYTE version = 0;
  DWORD flags = 0, entryCount = 0;
  // The layout check counts chunks; no offset is ever used, so none is kept.
  int Read(Mp4Cursor& c);
  DWORD EntryCount() const { return entryCount; }
};

// The avcC parameter sets (first SPS and first PPS, each behind a 4-byte
// length) fit a 296-byte area; sets that do not fit are left out.
constexpr DWORD kAvcBlobArea = 296;

struct VisualSampleEntry {
  DWORD size = 0, type = 0;
  ULONGLONG largeSize = 0;
  WORD dataReferenceIndex = 0;
  WORD preDefined = 0, reserved = 0;
  DWORD preDefined2[3] = {};
  WORD width = 0, height = 0;
  DWORD horizResolution = 0, vertResolution = 0, reserved2 = 0;
  WORD frameCount = 0;
  BYTE compressorName[32] = {};
  WORD depth = 0, preDefined3 = 0;
  std::vector<BYTE> decoderSpecificInfo;
  BYTE nalLengthSize = 4;
  BYTE parameterSets[kAvcBlobArea] = {};
  DWORD parameterSetsLength = 0;
  int Read(Mp4Cursor& c);
};

struct AudioSampleEntry {
  DWORD size = 0, type = 0;
  ULONGLONG largeSize = 0;
  WORD dataReferenceIndex = 0;
  DWORD reserved[2] = {};
  WORD channelCount = 0, sampleSize = 0, preDefined = 0, reserved2 = 0, sampleRate = 0;
  WORD objectTypeIndication = 0;
  DWORD maxBitRate = 0, avgBitRate = 0;
  WORD decoderSpecificInfoLength = 0;
  BYTE decoderSpecificInfo[256] = {};
  int Read(Mp4Cursor& c);
};

// Track kinds: 0 video, 1 sound, 2 hint, 3 other, 5 none.
struct StsdBox {
  DWORD size = 0, type = 0;
  BYTE version = 0;
  DWORD flags = 0, entryCount = 0;
  std::unique_ptr<VisualSampleEntry> visual, mp4v, avc1;
  std::unique_ptr<AudioSampleEntry> audio, mp4a;
  int Read(Mp4Cursor& c, DWORD kind);

  const AudioSampleEntry* AudioEntry() const { return audio ? audio.get() : mp4a.get(); }
  const VisualSampleEntry* PictureEntry() const {
    return visual ? visual.get() : mp4v ? mp4v.get() : avc1.get();
  }
  const VisualSampleEntry* VisualConfigEntry() const { return visual ? visual.get() : mp4v.get(); }
  bool HasAvc1() const { return avc1 != nullptr; }
};
