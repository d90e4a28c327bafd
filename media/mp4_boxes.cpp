// Readers of the MP4 box objects.
#include "mp4_boxes.h"

#include <cstring>

#include "kernel/debug.h"

// Fills the box objects from an Mp4Cursor that already stands at the box body, so the size and
// type members are set here only for sample entries, which carry their own header. StsdBox::Read
// picks an entry reader by type and track kind, and that reader walks the child boxes with
// ReadChildHeader and a sub-cursor for each. Input that ends early isn't an error: the remaining
// fields read as 0 and the result is still 1. Only a table whose count doesn't fit its box returns
// 0.
bool ReadChildHeader(Mp4Cursor& c, Mp4BoxHeader* header) {
  if (!c.Has(8)) {
    c.Skip(c.Remaining());
    return false;
  }
  // The remaining length is taken before the header is read, because a box size counts its own
  // header.
  ReadBoxSize(c, c.Remaining(), header);
  return true;
}

DWORD ReadBoxSize(Mp4Cursor& c, DWORD available, Mp4BoxHeader* header) {
  ULONGLONG size = c.U32();
  header->type = c.U32();
  DWORD headerBytes = 8;
  // A size of 1 without 8 more bytes stays 1 and is raised to the bare 8-byte header below.
  if (size == 1 && c.Has(8)) {
    size = c.U64();
    headerBytes = 16;
  } else if (size == 0) {
    size = available;
  }
  // With 100 bytes available, a size of 3 becomes 8 and gives an empty body, while a size of 500
  // becomes 100 and gives a body of 92.
  if (size < headerBytes) size = headerBytes;
  if (size > available) size = available;
  header->bodySize = DWORD(size - headerBytes);
  return headerBytes;
}

// Each byte gives 7 bits, and its high bit says another follows: 0x81 0x00 is 128. Past the end
// the cursor gives 0, which also stops the loop.
DWORD ReadDescriptorLength(Mp4Cursor& c) {
  DWORD value = 0;
  for (int i = 0; i < 4; ++i) {
    BYTE b = c.U8();
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return value;
}

namespace {

void ReadFullBox(Mp4Cursor& c, BYTE* version, DWORD* flags) {
  *version = c.U8();
  *flags = c.U24();
}

// A table of `count` entries of `entryBytes` each must fit what is left.
bool CountFits(const Mp4Cursor& c, DWORD count, DWORD entryBytes) {
  // The product is taken in 64 bits: 0x20000000 entries of 8 bytes would wrap to 0 in 32 bits and
  // seem to fit.
  return count < 0x40000000u && c.Has(ULONGLONG(count) * entryBytes);
}

// The times of a movie or media header: 64-bit in version 1, else 32-bit.
void ReadTimes(Mp4Cursor& c, BYTE version, ULONGLONG* creation, ULONGLONG* modification, DWORD* timescale,
               ULONGLONG* duration) {
  // The version also moves what follows: these four fields take 28 bytes in version 1 and 16
  // otherwise.
  const bool wide = version == 1;
  *creation = wide ? c.U64() : c.U32();
  *modification = wide ? c.U64() : c.U32();
  *timescale = c.U32();
  *duration = wide ? c.U64() : c.U32();
}

}  // namespace

int MvhdBox::Read(Mp4Cursor& c) {
  ReadFullBox(c, &version, &flags);
  ReadTimes(c, version, &creationTime, &modificationTime, &timescale, &duration);
  rate = c.U32();
  volume = c.U16();
  reserved = c.U16();
  for (DWORD& v : reserved2) v = c.U32();
  for (DWORD& v : matrix) v = c.U32();
  for (DWORD& v : preDefined) v = c.U32();
  nextTrackId = c.U32();
  return 1;
}

int TkhdBox::Read(Mp4Cursor& c) {
  ReadFullBox(c, &version, &flags);
  // With no flags set, the times, track id and dimensions keep their zeros, yet the read succeeds.
  if (flags == 0) {
    c.Skip(c.Remaining());
    return 1;
  }
  // ReadTimes doesn't suit this box, where a track id and a reserved word stand in the timescale's
  // place.
  auto time = [&] { return version == 1 ? c.U64() : ULONGLONG(c.U32()); };
  creationTime = time();
  modificationTime = time();
  trackId = c.U32();
  reserved = c.U32();
  duration = time();
  for (DWORD& v : reserved2) v = c.U32();
  layer = c.U16();
  alternateGroup = c.U16();
  volume = c.U16();
  reserved3 = c.U16();
  for (DWORD& v : matrix) v = c.U32();
  // Width and height stay in 16.16 fixed point: 1920 is held as 0x07800000.
  width = c.U32();
  height = c.U32();
  return 1;
}

int MdhdBox::Read(Mp4Cursor& c) {
  ReadFullBox(c, &version, &flags);
  ReadTimes(c, version, &creationTime, &modificationTime, &timescale, &duration);
  c.U16();  // language
  preDefined = c.U16();
  return 1;
}

int HdlrBox::Read(Mp4Cursor& c) {
  ReadFullBox(c, &version, &flags);
  preDefined = c.U32();
  handlerType = c.U32();
  for (DWORD& v : reserved) v = c.U32();
  c.Skip(c.Remaining());  // the name
  return 1;
}

// A big-endian u32 of a table whose length was checked.
DWORD Be32At(const BYTE* p) { return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3]; }

int SttsBox::Read(Mp4Cursor& c) {
  ReadFullBox(c, &version, &flags);
  entryCount = c.U32();
  // Checking before the resize keeps a false count from causing a huge allocation. After a 0
  // return entryCount still holds the file's count while the vectors are empty, so they must not
  // be indexed by it.
  if (!CountFits(c, entryCount, 8)) return 0;
  sampleCounts.resize(entryCount);
  sampleDeltas.resize(entryCount);
  // The raw pointer bypasses the cursor's end checks and relies on CountFits; the cursor is moved
  // once, after the loop.
  const BYTE* p = c.start + c.pos;
  for (DWORD i = 0; i < entryCount; ++i, p += 8) {
    sampleCounts[i] = Be32At(p);
    sampleDeltas[i] = Be32At(p + 4);
  }
  c.Skip(ULONGLONG(entryCount) * 8);
  return 1;
}

int StscBox::Read(Mp4Cursor& c) {
  ReadFullBox(c, &version, &flags);
  entryCount = c.U32();
  if (!CountFits(c, entryCount, 12)) return 0;
  firstChunk.resize(entryCount);
  samplesPerChunk.resize(entryCount);
  const BYTE* p = c.start + c.pos;
  for (DWORD i = 0; i < entryCount; ++i, p += 12) {  // the sample description index is passed over
    // An entry covers a run of chunks: first chunks 1 and 4 with 10 and 5 samples mean chunks 1 to
    // 3 hold 10 each.
    firstChunk[i] = Be32At(p);
    samplesPerChunk[i] = Be32At(p + 4);
  }
  c.Skip(ULONGLONG(entryCount) * 12);
  return 1;
}

int StszBox::Read(Mp4Cursor& c) {
  ReadFullBox(c, &version, &flags);
  sampleSize = c.U32();
  sampleCount = c.U32();
  // A nonzero size applies to every sample and no table follows, so sizeSum stays 0 and
  // sampleCount isn't checked against the box.
  if (sampleSize == 0) {
    if (!CountFits(c, sampleCount, 4)) return 0;
    const BYTE* p = c.start + c.pos;
    for (DWORD i = 0; i < sampleCount; ++i, p += 4) sizeSum += Be32At(p);
    c.Skip(ULONGLONG(sampleCount) * 4);
  }
  return 1;
}

int StcoBox::Read(Mp4Cursor& c) {
  ReadFullBox(c, &version, &flags);
  entryCount = c.U32();
  if (!CountFits(c, entryCount, 4)) return 0;
  // This 32-bit product can't wrap, since CountFits keeps the count below 0x40000000.
  c.Skip(entryCount * 4);
  return 1;
}

namespace {

// Size, type, large size, 6 reserved bytes and the data reference index.
// Returns the cursor over the rest of the entry.
template <typename Entry>
Mp4Cursor ReadEntryHead(Mp4Cursor& c, Entry& e) {
  DWORD available = c.Remaining();
  e.size = c.U32();
  e.type = c.U32();
  ULONGLONG total = e.size;
  DWORD head = 8;
  if (e.size == 1) {
    e.largeSize = c.U64();
    total = e.largeSize;
    head = 16;
  } else if (e.size == 0) {
    total = available;
  }
  if (total < head) total = head;
  // Sub clamps an oversized entry and moves the caller's cursor past it, so reads of the body
  // can't run into the next entry.
  Mp4Cursor body = c.Sub(total - head);
  body.Skip(6);
  e.dataReferenceIndex = body.U16();
  return body;
}

void CopyAvcParameterSet(Mp4Cursor& c, BYTE* area, DWORD* used) {
  WORD length = c.U16();
  // A set that doesn't fit uses up the cursor, so later reads from this box give 0.
  if (!c.Has(length) || *used + 4 + length > kAvcBlobArea) {
    c.Skip(c.Remaining());
    return;
  }
  BYTE* out = area + *used;
  // The source length has 16 bits, so the upper half of the 4-byte prefix is 0. Sets of 25 and 4
  // bytes use 37 bytes of the area.
  out[0] = 0;
  out[1] = 0;
  out[2] = BYTE(length >> 8);
  out[3] = BYTE(length);
  std::memcpy(out + 4, c.start + c.pos, length);
  c.Skip(length);
  *used += 4 + length;
}

}  // namespace

int VisualSampleEntry::Read(Mp4Cursor& c) {
  Mp4Cursor body = ReadEntryHead(c, *this);
  preDefined = body.U16();
  reserved = body.U16();
  for (DWORD& v : preDefined2) v = body.U32();
  width = body.U16();
  height = body.U16();
  horizResolution = body.U32();
  vertResolution = body.U32();
  reserved2 = body.U32();
  frameCount = body.U16();
  preDefined = frameCount;
  for (BYTE& b : compressorName) b = body.U8();
  depth = body.U16();
  preDefined3 = body.U16();
  // Every child of the entry is looked at: esds and avcC are read where they
  // stand (a later one replaces what an earlier one gave), and the others
  // (pasp, btrt, colr) are stepped over, so a configuration after them is found.
  Mp4BoxHeader child;
  while (ReadChildHeader(body, &child)) {
    // The child gets its own cursor, so however little of it is read, the walk resumes at the next
    // box.
    Mp4Cursor box = body.Sub(child.bodySize);
    if (child.type == Mp4Type("esds")) {
      box.Skip(4);
      BYTE tag = box.U8();
      // The descriptors nest, so each length is read only to step over it. The 3 bytes are the ES
      // id and flags; the 13 after tag 4 are the object type, stream type, buffer size and two bit
      // rates.
      if (tag == 3) {
        ReadDescriptorLength(box);
        box.Skip(3);
        tag = box.U8();
      }
      if (tag == 4) {
        ReadDescriptorLength(box);
        box.Skip(13);
        tag = box.U8();
      }
      if (tag == 5) {
        DWORD length = ReadDescriptorLength(box);
        // The assign below copies straight from memory, so the length must be clamped first.
        if (length > box.Remaining()) length = box.Remaining();
        decoderSpecificInfo.assign(box.start + box.pos, box.start + box.pos + length);
      }
    } else if (child.type == Mp4Type("avcC")) {
      if (child.bodySize + 8 >= 15) {
        box.Skip(4);
        // The low two bits store the length size minus one, so 3 means 4 bytes.
        nalLengthSize = BYTE((box.U8() & 3) + 1);
        box.U8();  // SPS count: only the first is taken
        DWORD used = 0;
        CopyAvcParameterSet(box, parameterSets, &used);
        box.U8();  // PPS count
        CopyAvcParameterSet(box, parameterSets, &used);
        parameterSetsLength = used;
      }
    }
  }
  return 1;
}

int AudioSampleEntry::Read(Mp4Cursor& c) {
  Mp4Cursor body = ReadEntryHead(c, *this);
  for (DWORD& v : reserved) v = body.U32();
  channelCount = body.U16();
  if (channelCount > 2) channelCount = 2;
  sampleSize = body.U16();
  preDefined = body.U16();
  reserved2 = body.U16();
  // The rate is 16.16 fixed point, and only the whole part is kept: 0xBB800000 gives 48000.
  sampleRate = WORD(body.U32() >> 16);
  Mp4BoxHeader child;
  // Only the first child is examined, unlike in the visual entry; with no child, the fields read
  // so far stand.
  if (!ReadChildHeader(body, &child)) return 1;
  Mp4Cursor box = body.Sub(child.bodySize);
  if (child.type != Mp4Type("esds")) {
    channelCount = sampleSize = preDefined = sampleRate = 0;
    return 1;
  }
  box.Skip(4);
  if (box.U8() == 3) {
    ReadDescriptorLength(box);
    box.Skip(3);
  } else {
    box.Skip(2);
  }
  box.U8();
  ReadDescriptorLength(box);
  objectTypeIndication = box.U8();
  box.Skip(4);
  maxBitRate = box.U32();
  avgBitRate = box.U32();
  box.U8();
  DWORD length = ReadDescriptorLength(box);
  if (length > box.Remaining()) length = box.Remaining();
  // A 300-byte configuration keeps its first 256 bytes, while the Skip below passes all 300.
  decoderSpecificInfoLength = WORD(length < 256 ? length : 256);
  std::memcpy(decoderSpecificInfo, box.start + box.pos, decoderSpecificInfoLength);
  box.Skip(length);
  return 1;
}

int StsdBox::Read(Mp4Cursor& c, DWORD kind) {
  ReadFullBox(c, &version, &flags);
  entryCount = c.U32();
  if (entryCount == 0 || !c.Has(8)) {
    c.Skip(c.Remaining());
    return 1;
  }
  // The type is peeked without moving the cursor, because the entry reader reads the size and type
  // itself.
  DWORD entryType = (DWORD(c.start[c.pos + 4]) << 24) | (DWORD(c.start[c.pos + 5]) << 16) |
                    (DWORD(c.start[c.pos + 6]) << 8) | c.start[c.pos + 7];
  if (entryType == Mp4Type("mp4s")) platform::DebugWrite("MPEG Sample Entry is not supported\n");
  int result = 1;
  // avc1 is read as a picture entry whatever the track kind. Otherwise kind 0 takes the visual
  // layout and every other kind the sound layout.
  if (entryType == Mp4Type("avc1")) {
    avc1 = std::make_unique<VisualSampleEntry>();
    result = avc1->Read(c);
  } else if (kind == 0) {
    auto& slot = entryType == Mp4Type("mp4v") || entryType == Mp4Type("mp4a") ? mp4v : visual;
    slot = std::make_unique<VisualSampleEntry>();
    result = slot->Read(c);
  } else {
    auto& slot = entryType == Mp4Type("mp4v") || entryType == Mp4Type("mp4a") ? mp4a : audio;
    slot = std::make_unique<AudioSampleEntry>();
    result = slot->Read(c);
  }
  // Only the first entry is read; any others are dropped here.
  c.Skip(c.Remaining());
  return result;
}
