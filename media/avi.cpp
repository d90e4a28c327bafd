// AVI header list and chunk index: AviHeader, AviIndex, and the idx1 and
// OpenDML index loads of AviDemux.
#include "avi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/debug.h"
#include "probe_support.h"

namespace {

// Reads the stream headers of an AVI file and sums up its chunk index: how many video and audio
// chunks there are, their bytes and where the first video chunk lies. AviHeader::Parse walks the
// header list and passes each stream list to ParseStreamList, which reads strh, strf and then an
// optional indx chunk. The index comes from ReadIdx1, or from ReadSuperIndex, which needs the
// tables that ParseStreamList filled. Both build a fresh AviIndex and move it into m_index only
// once the reading is done. Chunk ids are kept with the first character in the top byte, so they
// compare directly with Fcc.
constexpr DWORD Fcc(const char (&s)[5]) {
  return (DWORD(BYTE(s[0])) << 24) | (DWORD(BYTE(s[1])) << 16) | (DWORD(BYTE(s[2])) << 8) | DWORD(BYTE(s[3]));
}

void Debugf(const char* format, DWORD a, DWORD b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  platform::DebugWrite(line);
}

// A sub-chunk's body: the size clamped to what the reader holds.
CByteReader Body(CByteReader& r, DWORD size) {
  size_t take = size < r.Remaining() ? size : r.Remaining();
  CByteReader body(r.GetPos(), take);
  return body;
}

// Moves past a chunk body and its pad byte when the size is odd.
void SkipChunk(CByteReader& r, DWORD size) { r.Skip(size_t(size) + (size & 1)); }

// Starts after the stream type, which ParseStreamList has already taken to choose between video
// and audio. It does no length check itself; both callers first make sure of 52 bytes.
void ReadStreamHeader(CByteReader& r, AviStreamHeader& h) {
  h.fccHandler = r.ReadU32BE();
  h.flags = r.ReadU32();
  h.priority = r.ReadU16();
  h.language = r.ReadU16();
  h.initialFrames = r.ReadU32();
  h.scale = r.ReadU32();
  h.rate = r.ReadU32();
  h.start = r.ReadU32();
  h.length = r.ReadU32();
  h.suggestedBufferSize = r.ReadU32();
  h.quality = r.ReadU32();
  h.sampleSize = r.ReadU32();
  for (SHORT& v : h.rcFrame) v = SHORT(r.ReadU16());
}

bool IsIdx1Video(DWORD id) {
  return id == Fcc("00dc") || id == Fcc("00db") || id == Fcc("01dc") || id == Fcc("01db");
}
// Looks only at the last two characters, so any stream number in front is accepted: 01dc is
// 0x30316463 and its tail 0x6463 is dc. IsIdx1Video takes just streams 00 and 01.
bool IsSuperVideo(DWORD id) {
  DWORD tail = id & 0xFFFF;
  return tail == ((DWORD('d') << 8) | 'b') || tail == ((DWORD('d') << 8) | 'c');
}
bool IsAudio(DWORD id) { return (id & 0xFFFF) == ((DWORD('w') << 8) | 'b'); }

constexpr DWORD kBlock = 65536;
// Indexes are read once, in blocks of this size.
constexpr DWORD kIndexBlock = 1u << 20;
// A longer audio chunk is left out of the byte totals; in idx1 it still counts as a chunk.
constexpr DWORD kMaxAudioChunk = 0x100000;

}  // namespace

// Returns 0 only when a stream list cannot be read. An unknown chunk ends the walk with 1, and
// what was read before it is kept.
int AviHeader::Parse(CByteReader& r) {
  r.Skip(4);
  if (m_listSize <= 12) return 1;
  while (r.Has(8)) {
    DWORD id = r.ReadU32BE();
    if (id == 0) continue;
    DWORD size = r.ReadU32();
    if (id == Fcc("avih")) {
      CByteReader body = Body(r, size);
      ParseMainHeader(size, body);
      SkipChunk(r, size);
    } else if (id == Fcc("LIST")) {
      if (size < 4 || !r.Has(4)) return 1;
      CByteReader body = Body(r, size);
      DWORD type = body.ReadU32BE();
      if (type == Fcc("strl") && !ParseStreamList(size - 4, body)) return 0;
      SkipChunk(r, size);
    } else if (id == Fcc("JUNK")) {
      SkipChunk(r, size);
    } else {
      Debugf("ERROR: neither avih nor LIST(strl)=%08X\n", id);
      return 1;
    }
  }
  return 1;
}

void AviHeader::ParseMainHeader(DWORD, CByteReader& r) {
  // A short avih gives zeros for the fields it lacks.
  for (DWORD& v : m_avih) v = r.Has(4) ? r.ReadU32() : 0;
}

int AviHeader::ParseVideoStreamHeader(DWORD, CByteReader& r) {
  // Only the first video stream is stored. m_videoCount rises at the end of ParseStreamList, so it
  // is still 0 while that stream's own strh, strf and indx are read.
  if (m_videoCount == 0 && r.Has(52)) ReadStreamHeader(r, m_video.strh);
  return 1;
}

int AviHeader::ParseAudioStreamHeader(DWORD, CByteReader& r) {
  if (m_audioCount < kAudioStreams && r.Has(52)) ReadStreamHeader(r, m_audio[m_audioCount].strh);
  return 1;
}

int AviHeader::ParseVideoFormat(DWORD size, CByteReader& r) {
  if (size < 40 || !r.Has(40)) return 0;
  if (m_videoCount != 0) return 1;
  AviVideoStream& v = m_video;
  v.biSize = r.ReadU32();
  v.biWidth = r.ReadU32();
  v.biHeight = r.ReadU32();
  v.biPlanes = r.ReadU16();
  v.biBitCount = r.ReadU16();
  v.biCompression = r.ReadU32BE();
  v.biSizeImage = r.ReadU32();
  v.biXPelsPerMeter = r.ReadU32();
  v.biYPelsPerMeter = r.ReadU32();
  v.biClrUsed = r.ReadU32();
  v.biClrImportant = r.ReadU32();
  // The extra bytes as biSize says, never beyond the strf chunk.
  if (v.biSize > 40) {
    size_t extra = v.biSize - 40;
    if (extra > r.Remaining()) extra = r.Remaining();
    v.extra.assign(r.GetPos(), r.GetPos() + extra);
  }
  return 1;
}

int AviHeader::ParseAudioFormat(DWORD size, CByteReader& r) {
  if (size < 16 || !r.Has(16)) return 0;
  if (m_audioCount >= kAudioStreams) return 1;
  AviAudioStream& a = m_audio[m_audioCount];
  a.formatTag = r.ReadU16();
  a.channels = r.ReadU16();
  a.samplesPerSec = r.ReadU32();
  a.avgBytesPerSec = r.ReadU32();
  a.blockAlign = r.ReadU16();
  a.bitsPerSample = r.ReadU16();
  // A 16-byte format has no extra size field. When there is one, the bytes it announces must fit:
  // 12 extra bytes need a chunk of at least 30.
  if (size >= 18 && r.Has(2)) {
    a.extraSize = r.ReadU16();
    if (a.extraSize && size >= DWORD(a.extraSize) + 18 && r.Has(a.extraSize))
      a.extra.assign(r.GetPos(), r.GetPos() + a.extraSize);
  }
  return 1;
}

// Reads 24 header bytes and then 16-byte entries: a 64-bit offset, a 32-bit size and four bytes
// that are skipped. The minimum size of 40 is the header with one entry. A longsPerEntry other
// than 4 is only logged.
int AviHeader::ParseSuperIndex(DWORD size, CByteReader& r, AVIINDEX_CHUNK& head, AviSuperIndex& index, int stream,
                               const char* name) {
  if (size < 40 || !r.Has(24)) return 0;
  head.longsPerEntry = r.ReadU16();
  if (head.longsPerEntry != 4) {
    char line[96];
    std::snprintf(line, sizeof line, "%s[%d].wLongsPerEntry is %d\n", name, stream, head.longsPerEntry);
    platform::DebugWrite(line);
  }
  head.indexSubType = r.ReadU8();
  head.indexType = r.ReadU8();
  head.entriesInUse = r.ReadU32();
  head.chunkId = r.ReadU32BE();
  head.reserved = r.ReadU64();
  head.reserved2 = r.ReadU32();
  // Only the entries the chunk holds.
  DWORD entries = head.entriesInUse;
  // Limits the two resizes to what the chunk can hold, whatever entriesInUse claims: 1000 bytes
  // left allow 62 entries.
  if (entries > r.Remaining() / 16) entries = DWORD(r.Remaining() / 16);
  index.offsets.resize(entries);
  index.sizes.resize(entries);
  for (DWORD i = 0; i < entries; ++i) {
    index.offsets[i] = r.ReadU64();
    index.sizes[i] = r.ReadU32();
    r.Skip(4);
  }
  return 1;
}

int AviHeader::ParseVideoSuperIndex(DWORD size, CByteReader& r) {
  if (m_videoCount != 0) return 1;
  return ParseSuperIndex(size, r, AVIINDEX_CHUNK_VIDEO, m_videoSuper, 0, "AVIINDEX_CHUNK_VIDEO");
}

int AviHeader::ParseAudioSuperIndex(DWORD size, CByteReader& r) {
  if (m_audioCount >= kAudioStreams) return 1;
  return ParseSuperIndex(size, r, AVIINDEX_CHUNK_AUDIO[m_audioCount], m_audioSuper[m_audioCount], int(m_audioCount),
                         "AVIINDEX_CHUNK_AUDIO");
}

int AviHeader::ParseStreamList(DWORD, CByteReader& r) {
  if (!r.Has(12)) return 1;
  if (r.ReadU32BE() != Fcc("strh")) platform::DebugWrite("ERROR: not strh\n");
  DWORD strhSize = r.ReadU32();
  CByteReader strh = Body(r, strhSize);
  DWORD fccType = strh.ReadU32BE();
  if (fccType == Fcc("mids") || fccType == Fcc("txts")) return 1;
  bool video = fccType == Fcc("vids");
  if (!video && fccType != Fcc("auds")) {
    Debugf("ERROR: fcc_type is not valid=%08x\n", fccType);
    return 1;
  }
  if (video) {
    ParseVideoStreamHeader(strhSize - 4, strh);
  } else {
    ParseAudioStreamHeader(strhSize - 4, strh);
  }
  SkipChunk(r, strhSize);
  if (!r.Has(8)) return 0;
  DWORD id = r.ReadU32BE();
  if (id != Fcc("strf")) Debugf("ERROR: not strf=%08X\n", id);
  DWORD strfSize = r.ReadU32();
  CByteReader strf = Body(r, strfSize);
  if (!(video ? ParseVideoFormat(strfSize, strf) : ParseAudioFormat(strfSize, strf))) return 0;
  SkipChunk(r, strfSize);
  while (r.Remaining() >= 40) {
    // For an unknown id eight bytes have been read; stepping back seven puts the reader at at + 1,
    // so the search moves on by one byte each time and still ends.
    size_t at = r.Offset();
    DWORD sub = r.ReadU32BE();
    DWORD size = r.ReadU32();
    if (sub == Fcc("strn") || sub == Fcc("strd") || sub == Fcc("JUNK") || (video && sub == Fcc("vprp"))) {
      SkipChunk(r, size);
    } else if (sub == Fcc("indx")) {
      m_openDml = 1;
      CByteReader body = Body(r, size);
      if (!(video ? ParseVideoSuperIndex(size, body) : ParseAudioSuperIndex(size, body))) return 0;
      SkipChunk(r, size);
    } else {
      // Not a chunk we know: look for one from the next byte.
      r.StepBack(r.Offset() - at - 1);
    }
  }
  // Counted only now, because the calls above use the count as the index of the stream being
  // filled. Audio streams beyond kAudioStreams are read but not stored.
  if (video) {
    m_videoCount = 1;
  } else if (m_audioCount < kAudioStreams) {
    ++m_audioCount;
  }
  return 1;
}

// Gives the slot of a chunk id, taking the next free one for a new id unless noCreate is set.
// kAudioSlots means no slot, so callers must test for it before indexing.
int AviIndex::FindAudioSlot(DWORD chunkId, bool noCreate) {
  for (DWORD i = 0; i < m_audioSlots; ++i)
    if (m_audio[i].chunkId == chunkId) return int(i);
  if (noCreate || m_audioSlots >= kAudioSlots) return kAudioSlots;
  m_audio[m_audioSlots].chunkId = chunkId;
  return int(m_audioSlots++);
}

// Called once per block of the index, so totals and the first-chunk state carry over between
// calls. Each entry is 16 bytes: id, flags, offset and length.
void AviIndex::AddIdx1Entries(DWORD entries, CByteReader& r) {
  for (DWORD i = 0; i < entries && r.Has(16); ++i) {
    DWORD id = r.ReadU32BE();
    r.Skip(4);  // flags
    DWORD offset = r.ReadU32();
    DWORD length = r.ReadU32();
    if (IsIdx1Video(id)) {
      if (m_videoChunkId == 0) {
        m_videoChunkId = id;
        m_videoPresent = 1;
      }
      if (!m_haveFirstVideo) {
        m_haveFirstVideo = true;
        m_firstVideoOffset = offset;
      }
      ++m_videoCount;
      m_videoTotal += length;
    } else if (IsAudio(id)) {
      int slot = FindAudioSlot(id, false);
      if (slot >= kAudioSlots) continue;
      ++m_audio[slot].count;
      if (length <= kMaxAudioChunk) m_audio[slot].totalBytes += length;
    }
  }
}

// Adds bytes but not counts, which ReadSuperIndex takes from the index headers. For video it must
// set m_videoCount before this call, or the first chunk's offset is not recorded.
void AviIndex::AddSuperIndexEntries(DWORD entries, CByteReader& r, int audioSlot, DWORD chunkId, DWORD baseOffset) {
  if (IsAudio(chunkId)) {
    if (audioSlot < 0 || audioSlot >= kAudioSlots) return;
    Audio& a = m_audio[audioSlot];
    if (a.chunkId == 0) {
      a.chunkId = chunkId;
      ++m_audioSlots;
    }
    for (DWORD i = 0; i < entries && r.Has(8); ++i) {
      r.Skip(4);  // offset
      // The top bit is a flag, not part of the size: 0x80000400 means 1024 bytes.
      DWORD size = r.ReadU32() & 0x7FFFFFFF;
      if (size <= kMaxAudioChunk) a.totalBytes += size;
    }
  } else if (IsSuperVideo(chunkId)) {
    if (m_videoChunkId == 0) {
      m_videoChunkId = chunkId;
      ++m_videoPresent;
    }
    for (DWORD i = 0; i < entries && r.Has(8); ++i) {
      DWORD offset = r.ReadU32();
      DWORD size = r.ReadU32();
      // The first chunk, when the headers counted any.
      if (!m_haveFirstVideo && m_videoCount > 0) {
        m_haveFirstVideo = true;
        // Entry offsets are relative to the base: base 4096 and offset 8 give 4104.
        m_firstVideoOffset = baseOffset + offset;
      }
      m_videoTotal += size & 0x7FFFFFFF;
    }
  }
}

HRESULT AviDemux::ReadIdx1(DWORD size) {
  // Only the part of the chunk the file holds.
  if (m_offset >= m_fileSize) return E_FAIL;
  if (size > m_fileSize - m_offset) size = DWORD(m_fileSize - m_offset);
  const DWORD pos = DWORD(m_offset);
  m_idx1Pos = pos;
  auto index = std::make_unique<AviIndex>(size);
  // One pass over the entries, read once in large blocks.
  const DWORD whole = size / 16 * 16;
  // whole drops a partial last entry: 100 bytes become 96, or 6 entries. A full block holds
  // exactly 65,536 entries, so none is split between two reads.
  const DWORD block = std::min(whole, kIndexBlock);
  std::unique_ptr<BYTE[]> buffer(new BYTE[block ? block : 1]);  // read over, not cleared
  DWORD firstOffset = 0;
  for (DWORD done = 0; done < whole;) {
    const DWORD n = std::min(block, whole - done);
    if (!media::ReadAt(*m_file, pos + done, buffer.get(), n)) return E_FAIL;
    if (done == 0) {
      CByteReader first(buffer.get() + 8, 4);
      firstOffset = first.ReadU32();
    }
    CByteReader r(buffer.get(), n);
    index->AddIdx1Entries(n / 16, r);
    done += n;
  }
  m_videoFrames = index->m_videoCount;
  m_videoBytes = index->m_videoTotal;
  for (DWORD i = 0; i < index->AudioSlotsInUse(); ++i) {
    m_audioChunks[i] = index->m_audio[i].count;
    m_audioBytes[i] = index->m_audio[i].totalBytes;
  }
  // Offsets count from the movi list, or from the file's start when the
  // first one lies beyond it.
  if (whole >= 16) {
    // With the movi list at 2048, a first offset of 4 is relative and m_moviPos stays; a first
    // offset of 2052 counts from the file's start, so the base becomes 0.
    if (m_moviPos < firstOffset) m_moviPos = 0;
  } else if (size >= 12) {
    BYTE first[4];
    if (!media::ReadAt(*m_file, pos + 8, first, 4)) return E_FAIL;
    CByteReader r(first, 4);
    if (m_moviPos < r.ReadU32()) m_moviPos = 0;
  }
  m_index = std::move(index);
  return S_OK;
}

// Works in two passes over the ix chunks named by the super index: the first adds up the entry
// counts in their headers, the second reads the entries. All streams are counted before any is
// filled, so an impossible count stops the work early.
HRESULT AviDemux::ReadSuperIndex() {
  std::vector<BYTE> buffer(kBlock);
  auto index = std::make_unique<AviIndex>(0);
  AviHeader& h = *m_header;
  // An honest index holds one 8-byte entry per chunk in the file.
  const ULONGLONG maxEntries = m_fileSize / 8;
  auto countPass = [&](const AviSuperIndex& super, DWORD* count) {
    ULONGLONG total = *count;
    for (size_t i = 0; i < super.sizes.size(); ++i) {
      if (super.sizes[i] <= 32) continue;
      BYTE head[32];
      // File positions are 32 bits wide here, so a larger offset is refused. fillPass relies on
      // this when it casts the same offsets.
      if (super.offsets[i] > 0xFFFFFFFFull || !media::ReadAt(*m_file, DWORD(super.offsets[i]), head, 32)) return false;
      if (head[0] != 'i' || head[1] != 'x') continue;
      CByteReader r(head + 12, 4);
      total += r.ReadU32();
      if (total > maxEntries) return false;
    }
    *count = DWORD(total);
    return true;
  };
  auto fillPass = [&](const AviSuperIndex& super, int slot) {
    for (size_t i = 0; i < super.sizes.size(); ++i) {
      if (super.sizes[i] < 33) continue;
      BYTE head[32];
      DWORD at = DWORD(super.offsets[i]);
      if (!media::ReadAt(*m_file, at, head, 32)) return false;
      CByteReader r(head + 16, 16);
      DWORD chunkId = r.ReadU32BE();
      DWORD base = DWORD(r.ReadU64());
      DWORD bytes = super.sizes[i] - 32;
      if (ULONGLONG(at) + 32 > m_fileSize) continue;
      if (bytes > m_fileSize - at - 32) bytes = DWORD(m_fileSize - at - 32);
      for (DWORD done = 0; done + 8 <= bytes;) {
        // Reads whole entries only: of 2000004 bytes the first read takes 1048576 and the second
        // 951424, and the last 4 bytes are left.
        DWORD n = bytes - done < kIndexBlock ? (bytes - done) / 8 * 8 : kIndexBlock;
        if (buffer.size() < n) buffer.resize(n);
        if (!media::ReadAt(*m_file, at + 32 + done, buffer.data(), n)) return false;
        CByteReader block(buffer.data(), n);
        index->AddSuperIndexEntries(n / 8, block, slot, chunkId, base);
        done += n;
      }
    }
    return true;
  };
  bool counted = countPass(h.m_videoSuper, &m_videoFrames);
  for (int s = 0; counted && s < AviHeader::kAudioStreams; ++s) counted = countPass(h.m_audioSuper[s], &m_audioChunks[s]);
  if (!counted) {
    // Clears all counts, as some streams may have been counted before the failure.
    m_videoFrames = 0;
    std::memset(m_audioChunks, 0, sizeof m_audioChunks);
    return E_FAIL;
  }
  // The counts are the headers' (each bounded by the file above); the
  // entries give the bytes and the first chunk.
  if (m_videoFrames > 0) {
    index->m_videoCount = m_videoFrames;
    if (!fillPass(h.m_videoSuper, 0)) return E_FAIL;
    m_videoBytes = index->m_videoTotal;
  }
  for (int s = 0; s < AviHeader::kAudioStreams; ++s) {
    if (m_audioChunks[s] == 0) continue;
    index->m_audio[s].count = m_audioChunks[s];
    if (!fillPass(h.m_audioSuper[s], s)) return E_FAIL;
    m_audioBytes[s] = index->m_audio[s].totalBytes;
  }
  // Reached only when every stream with chunks was read; after an earlier failure m_index keeps
  // what it had.
  m_index = std::move(index);
  m_fromSuperIndex = true;
  return S_OK;
}
