// The MP4 probe (MP4, M4A, 3GP): ftyp brands, the top-level box walk, the
// moov box with its tracks and sample tables, and the sample-offset layout.
#include "mp4.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bit_reader.h"
#include "kernel/debug.h"
#include "probe_support.h"

int Mp4BrandKind(DWORD brand) {
  switch (brand) {
    case Mp4Type("mp41"): return 0;
    case Mp4Type("mp42"): return 1;
    case Mp4Type("isom"): return 2;
    case Mp4Type("M4A "): return 3;
    case Mp4Type("MSNV"): return 4;
    default: break;
  }
  if (brand >= Mp4Type("3gp1") && brand <= Mp4Type("3gp6")) return 5;
  return 6;
}

namespace {

thread_local int t_failAllocationIn = 0;

// Every object and every box held in memory is made through here, so a test can make
// the n-th of them fail as a full heap would.
void CountAllocation() {
  if (t_failAllocationIn > 0 && --t_failAllocationIn == 0) throw std::bad_alloc();
}

template <typename T>
std::unique_ptr<T> NewBox() {
  CountAllocation();
  return std::make_unique<T>();
}

}  // namespace

void Mp4FailAllocationAfter(int n) { t_failAllocationIn = n; }

MP4Demux::MP4Demux(CMediaSource* file, ULONGLONG startOffset, ULONGLONG fileSize)
    : m_file(file), m_startOffset(startOffset), m_fileSize(fileSize) {}

HRESULT MP4Demux::ReadBoxHeader(ULONGLONG offset, ULONGLONG* size, DWORD* type, DWORD* headerBytes) {
  BYTE head[16];
  if (offset > 0xFFFFFFFFull || !media::ReadAt(*m_file, DWORD(offset), head, 8)) return E_FAIL;
  CByteReader r(head, 8);
  *size = r.ReadU32BE();
  *type = r.ReadU32BE();
  *headerBytes = 8;
  if (*size == 1) {
    // A 64-bit size follows the type.
    if (offset + 16 > m_fileSize || !media::ReadAt(*m_file, DWORD(offset + 8), head + 8, 8)) return E_FAIL;
    CByteReader large(head + 8, 8);
    *size = large.ReadU64BE();
    *headerBytes = 16;
  }
  return S_OK;
}

HRESULT MP4Demux::ReadBoxes() {
  ULONGLONG offset = m_startOffset;
  for (;;) {
    // Fewer than 8 bytes left cannot hold a header: the walk ends there.
    if (offset >= m_fileSize || m_fileSize - offset < 8) return m_moovRead ? S_OK : E_FAIL;
    ULONGLONG size = 0;
    DWORD type = 0, headerBytes = 8;
    HRESULT hr = ReadBoxHeader(offset, &size, &type, &headerBytes);
    if (FAILED(hr)) return hr;
    // Size 0: the box runs to the end of the file.
    if (size == 0) size = m_fileSize - offset;
    if (size < headerBytes) return m_moovRead ? S_OK : E_FAIL;
    if (type == Mp4Type("moov")) {
      hr = ReadMoov(offset + headerBytes, size - headerBytes);
      if (FAILED(hr)) return hr;
    }
    if (size > m_fileSize - offset) return m_moovRead ? S_OK : E_FAIL;
    offset += size;
  }
}

namespace {

// A container up to this size is read whole; a larger one (the tables of a
// long movie) child by child, so a table the record does not need is never
// read.
constexpr DWORD kWholeBox = 65536;
// The sample sizes of a long track are summed as they are read, in blocks.
constexpr DWORD kSizeBlock = 1u << 20;

// The child box at `pos` of `parent`, as ReadChildHeader reads it: false when
// fewer than 8 bytes are left (or a read fails: *hr). *next is the position
// after the child.
bool ChildAt(CMediaSource& file, const Mp4Span& parent, DWORD pos, Mp4BoxHeader* h, Mp4Span* body, DWORD* next,
             HRESULT* hr) {
  if (pos >= parent.length || parent.length - pos < 8) return false;
  const DWORD available = parent.length - pos;
  BYTE head[16];
  const DWORD want = available < 16 ? available : 16;
  if (parent.mem) {
    std::memcpy(head, parent.mem + pos, want);
  } else if (!media::ReadAt(file, parent.file + pos, head, want)) {
    *hr = E_FAIL;
    return false;
  }
  Mp4Cursor c(head, want);
  const DWORD headerBytes = ReadBoxSize(c, available, h);
  body->length = h->bodySize;
  body->mem = parent.mem ? parent.mem + pos + headerBytes : nullptr;
  body->file = parent.mem ? 0 : parent.file + pos + headerBytes;
  *next = pos + headerBytes + h->bodySize;
  return true;
}

}  // namespace

// Makes `span` a span in memory: read into `storage` when it is in the file.
// `always`: whatever its size (a box the record needs whole); otherwise only
// when it is small.
HRESULT MP4Demux::Hold(Mp4Span& span, std::unique_ptr<BYTE[]>& storage, bool always) {
  if (span.mem || (!always && span.length > kWholeBox)) return S_OK;
  if (span.length > kMaxMoov) {
    platform::DebugWrite("[ERROR] MP4 Parse memory alloc fail\n");
    return E_OUTOFMEMORY;
  }
  CountAllocation();
  storage.reset(new BYTE[span.length ? span.length : 1]);  // read over at once, not cleared
  if (span.length && !media::ReadAt(*m_file, span.file, storage.get(), span.length)) return E_FAIL;
  span.mem = storage.get();
  return S_OK;
}

HRESULT MP4Demux::ReadMoov(ULONGLONG offset, ULONGLONG size) {
  if (size > m_fileSize - offset || offset > 0xFFFFFFFFull) return E_FAIL;
  if (size > kMaxMoov) {
    platform::DebugWrite("[ERROR] MP4 Parse memory alloc fail\n");
    return E_OUTOFMEMORY;
  }
  Mp4Span moov{nullptr, DWORD(offset), DWORD(size)};
  std::unique_ptr<BYTE[]> copy;
  HRESULT hr = Hold(moov, copy, false);
  if (FAILED(hr)) return hr;
  Mp4BoxHeader child;
  Mp4Span box;
  for (DWORD pos = 0, next = 0; ChildAt(*m_file, moov, pos, &child, &box, &next, &hr); pos = next) {
    std::unique_ptr<BYTE[]> held;
    if (child.type == Mp4Type("mvhd")) {
      if (FAILED(hr = Hold(box, held, true))) return hr;
      Mp4Cursor body(box.mem, box.length);
      m_mvhd = NewBox<MvhdBox>();
      m_mvhd->Read(body);
    } else if (child.type == Mp4Type("trak")) {
      if (FAILED(hr = Hold(box, held, false))) return hr;
      Mp4BoxHeader part;
      Mp4Span body;
      for (DWORD at = 0, after = 0; ChildAt(*m_file, box, at, &part, &body, &after, &hr); at = after) {
        std::unique_ptr<BYTE[]> partHeld;
        if (part.type == Mp4Type("tkhd")) {
          // A track beyond the slots is read past; its media are not kept.
          if (m_trackCount < kTrackSlots) {
            if (FAILED(hr = Hold(body, partHeld, true))) return hr;
            Mp4Cursor c(body.mem, body.length);
            m_tracks[m_trackCount].tkhd = NewBox<TkhdBox>();
            m_tracks[m_trackCount].tkhd->Read(c);
          }
          ++m_trackCount;
        } else if (part.type == Mp4Type("mdia")) {
          if (m_trackCount < 1 || m_trackCount > kTrackSlots) continue;
          int ok = ReadMedia(body, m_trackCount - 1, &hr);
          if (FAILED(hr)) return hr;
          if (!ok) {
            platform::DebugWrite("[ERROR] MP4 Parse MEDIA memory alloc fail\n");
            return E_OUTOFMEMORY;
          }
        }
      }
    }
    if (FAILED(hr)) return hr;
  }
  if (FAILED(hr)) return hr;
  m_moovRead = 1;
  return S_OK;
}

// A table left in the file: its full-box head and counts only, and for the
// video track the sum of its sample sizes, read in large blocks.
int MP4Demux::ReadTableHead(DWORD type, const Mp4Span& body, DWORD kind, HRESULT* hr) {
  KindTables& t = m_tables[kind];
  BYTE head[12] = {};
  const DWORD want = body.length < 12 ? body.length : 12;
  if (!media::ReadAt(*m_file, body.file, head, want)) {
    *hr = E_FAIL;
    return 0;
  }
  Mp4Cursor c(head, want);
  const DWORD rest = body.length - want;
  if (type == Mp4Type("stco")) {
    t.stco = NewBox<StcoBox>();
    StcoBox& b = *t.stco;
    b.version = c.U8();
    b.flags = c.U24();
    b.entryCount = c.U32();
    return b.entryCount < 0x40000000u && ULONGLONG(b.entryCount) * 4 <= body.length - (want < 8 ? want : 8);
  }
  t.stsz = NewBox<StszBox>();
  StszBox& b = *t.stsz;
  b.version = c.U8();
  b.flags = c.U24();
  b.sampleSize = c.U32();
  b.sampleCount = c.U32();
  if (b.sampleSize != 0) return 1;
  if (b.sampleCount >= 0x40000000u || ULONGLONG(b.sampleCount) * 4 > rest) return 0;
  if (kind != 0) return 1;  // only the video bytes make a figure of the record
  const DWORD total = b.sampleCount * 4, blockBytes = std::min(kSizeBlock, total);
  std::unique_ptr<BYTE[]> block(new BYTE[blockBytes ? blockBytes : 1]);  // read over, not cleared
  for (DWORD done = 0; done < total;) {
    DWORD n = std::min(blockBytes, total - done);
    if (!media::ReadAt(*m_file, body.file + 12 + done, block.get(), n)) {
      *hr = E_FAIL;
      return 0;
    }
    for (DWORD i = 0; i + 4 <= n; i += 4)
      b.sizeSum += (DWORD(block[i]) << 24) | (DWORD(block[i + 1]) << 16) | (DWORD(block[i + 2]) << 8) | block[i + 3];
    done += n;
  }
  return 1;
}

int MP4Demux::ReadMedia(Mp4Span mdia, int track, HRESULT* hr) {
  std::unique_ptr<BYTE[]> mdiaHeld;
  if (FAILED(*hr = Hold(mdia, mdiaHeld, false))) return 1;
  DWORD kind = 0;
  Mp4BoxHeader child;
  Mp4Span box;
  for (DWORD pos = 0, next = 0; ChildAt(*m_file, mdia, pos, &child, &box, &next, hr); pos = next) {
    std::unique_ptr<BYTE[]> held;
    if (child.type == Mp4Type("hdlr")) {
      if (FAILED(*hr = Hold(box, held, true))) return 1;
      Mp4Cursor c(box.mem, box.length);
      HdlrBox hdlr;
      hdlr.Read(c);
      kind = hdlr.handlerType == Mp4Type("vide") ? 0 : hdlr.handlerType == Mp4Type("soun") ? 1
           : hdlr.handlerType == Mp4Type("hint") ? 2 : 3;
      m_tracks[track].kind = kind;
    } else if (child.type == Mp4Type("mdhd")) {
      if (FAILED(*hr = Hold(box, held, true))) return 1;
      Mp4Cursor c(box.mem, box.length);
      m_tracks[track].mdhd = NewBox<MdhdBox>();
      m_tracks[track].mdhd->Read(c);
    } else if (child.type == Mp4Type("minf")) {
      if (FAILED(*hr = Hold(box, held, false))) return 1;
      Mp4BoxHeader part;
      Mp4Span minf;
      for (DWORD at = 0, after = 0; ChildAt(*m_file, box, at, &part, &minf, &after, hr); at = after) {
        if (part.type != Mp4Type("stbl")) continue;
        std::unique_ptr<BYTE[]> stblHeld;
        if (FAILED(*hr = Hold(minf, stblHeld, false))) return 1;
        Mp4BoxHeader table;
        Mp4Span body;
        for (DWORD t = 0, tAfter = 0; ChildAt(*m_file, minf, t, &table, &body, &tAfter, hr); t = tAfter) {
          KindTables& tables = m_tables[kind];
          const DWORD type = table.type;
          const bool wanted = type == Mp4Type("stco") || type == Mp4Type("stsc") || type == Mp4Type("stsz") ||
                              type == Mp4Type("stts") || (type == Mp4Type("stsd") && kind <= 1);
          if (!wanted) continue;
          if (!body.mem && (type == Mp4Type("stco") || type == Mp4Type("stsz"))) {
            if (!ReadTableHead(type, body, kind, hr)) return 0;
            continue;
          }
          std::unique_ptr<BYTE[]> tableHeld;
          if (FAILED(*hr = Hold(body, tableHeld, true))) return 1;
          Mp4Cursor c(body.mem, body.length);
          int ok = 1;
          if (type == Mp4Type("stco")) {
            tables.stco = NewBox<StcoBox>();
            ok = tables.stco->Read(c);
          } else if (type == Mp4Type("stsc")) {
            tables.stsc = NewBox<StscBox>();
            ok = tables.stsc->Read(c);
          } else if (type == Mp4Type("stsz")) {
            tables.stsz = NewBox<StszBox>();
            ok = tables.stsz->Read(c);
          } else if (type == Mp4Type("stts")) {
            tables.stts = NewBox<SttsBox>();
            ok = tables.stts->Read(c);
          } else {
            tables.stsd = NewBox<StsdBox>();
            ok = tables.stsd->Read(c, kind);
          }
          if (!ok) return 0;
        }
        if (FAILED(*hr)) return 1;
      }
    }
    if (FAILED(*hr)) return 1;
  }
  return 1;
}

DWORD MP4Demux::GetTrackDuration(DWORD kind) {
  const TrackSlot* track = nullptr;
  for (const TrackSlot& t : m_tracks)
    if (t.kind == kind) {
      track = &t;
      break;
    }
  if (!track || !m_tables[kind].stts || !track->mdhd) return 0;
  DWORD timescale = track->mdhd->timescale;
  if (timescale == 0) return 0;
  const SttsBox& stts = *m_tables[kind].stts;
  unsigned __int128 sum = 0;
  for (DWORD i = 0; i < stts.entryCount; ++i)
    sum += (unsigned __int128)(ULONGLONG(stts.sampleCounts[i]) * stts.sampleDeltas[i]) * 10000000u / timescale;
  sum /= 10000;
  return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(sum);
}

// The bytes of the first `count` samples: a fixed size is multiplied, not summed.
ULONGLONG MP4Demux::SampleBytes(DWORD kind, DWORD count) const {
  const StszBox* stsz = m_tables[kind].stsz.get();
  if (!stsz || count == 0) return 0;
  if (stsz->SampleSize()) return ULONGLONG(stsz->SampleSize()) * count;
  // The count is the table's own, so the bytes are the whole table's sum.
  return stsz->SizeSum();
}

DWORD MP4Demux::GetSampleCount(DWORD kind) const {
  const KindTables& t = m_tables[kind];
  return t.stsd && t.stsz ? t.stsz->SampleCount() : 0;
}

// Checks that the sample-to-chunk runs lay out exactly the kind's samples.
// The offsets themselves are never used, so only the samples are counted,
// run by run: a run of millions of chunks costs one step and no memory.
int MP4Demux::SetSampleOffset(DWORD kind) {
  const KindTables& t = m_tables[kind];
  if (!t.stco || !t.stsc) return 0;
  const ULONGLONG count = kind == 0 ? m_videoCount : m_audioCount;
  const StscBox& stsc = *t.stsc;
  ULONGLONG s = 0;
  for (DWORD i = 0; i < stsc.EntryCount(); ++i) {
    const DWORD first = stsc.FirstChunk(i);
    const DWORD end = i + 1 < stsc.EntryCount() ? stsc.FirstChunk(i + 1) : first + 1;
    const ULONGLONG perChunk = stsc.SamplesPerChunk(i);
    if (perChunk == 0 || end <= first) continue;  // a run without samples lays out nothing
    // A run that wants more samples than are left fails the layout.
    const ULONGLONG samples = ULONGLONG(end - first) * perChunk;
    if (count - s < samples) return 0;
    s += samples;
  }
  // Samples left over go into further chunks, which always succeeds.
  return 1;
}

// A failed allocation anywhere in the reader ends the parse with
// E_OUTOFMEMORY and the record as the probe left it.
HRESULT MP4Demux::Parse(MEDIA_INFO* info, DWORD brandKind) {
  try {
    return ParseTables(info, brandKind);
  } catch (const std::bad_alloc&) {
    platform::DebugWrite("[ERROR] MP4 Parse memory alloc fail\n");
    return E_OUTOFMEMORY;
  }
}

HRESULT MP4Demux::ParseTables(MEDIA_INFO* info, DWORD brandKind) {
  m_moovRead = 0;
  m_brandKind = brandKind;
  HRESULT walk = ReadBoxes();
  if (walk < 0) return walk;

  m_audioCount = GetSampleCount(1);
  m_videoCount = GetSampleCount(0);
  // Samples of a fixed size must fit the file; others are backed by the
  // table in its box. A larger count is a lie.
  for (DWORD kind = 0; kind < 2; ++kind) {
    const StszBox* stsz = m_tables[kind].stsz.get();
    if (stsz && stsz->SampleSize() && GetSampleCount(kind) > m_fileSize / stsz->SampleSize()) return E_FAIL;
  }
  m_audioBytes = SampleBytes(1, m_audioCount);
  m_videoBytes = SampleBytes(0, m_videoCount);
  DWORD audioMs = m_audioCount ? GetTrackDuration(1) : 0;
  DWORD videoMs = m_videoCount ? GetTrackDuration(0) : 0;
  m_durationMs = m_durationMs2 = audioMs > videoMs ? audioMs : videoMs;
  m_frameDurationUs = m_videoCount ? ULONGLONG(videoMs) * 1000 / m_videoCount : 0;
  if (videoMs > 0) m_videoBitRate = DWORD(LONGLONG(m_videoBytes * 8) / LONGLONG(videoMs)) * 1000u;
  for (KindTables& t : m_tables) t.stts.reset();

  DWORD fourCC = 0, width = 0, height = 0, aspectX = 0, aspectY = 0;
  if (const StsdBox* stsd = m_tables[0].stsd.get()) {
    if (stsd->HasAvc1()) {
      fourCC = MediaFourCC('A', 'V', 'C', '1');
      const VisualSampleEntry& e = *stsd->avc1;
      const BYTE* blob = e.parameterSets;
      DWORD length = e.parameterSetsLength;
      for (DWORD at = 0; length >= 5 && at <= length - 5;) {
        DWORD unit = (DWORD(blob[at]) << 24) | (DWORD(blob[at + 1]) << 16) | (DWORD(blob[at + 2]) << 8) | blob[at + 3];
        if (unit > length - at - 4) break;
        if ((blob[at + 4] & 0x1F) == 7) {
          ReadSpsAspectRatio(blob + at + 4, unit, &aspectX, &aspectY);
          break;
        }
        at += 4 + unit;
      }
    } else {
      fourCC = MediaFourCC('M', 'P', '4', 'V');
      const VisualSampleEntry* e = stsd->VisualConfigEntry();
      if (e && !e->decoderSpecificInfo.empty())
        ReadVolAspectRatio(e->decoderSpecificInfo.data(), DWORD(e->decoderSpecificInfo.size()), &aspectX, &aspectY);
    }
    if (const VisualSampleEntry* e = stsd->PictureEntry()) {
      width = e->width;
      height = e->height;
    }
    if (!SetSampleOffset(0)) {
      platform::DebugWrite("[ERROR] MP4Demux SetSampleOffset-VIDEO\n");
      return E_FAIL;
    }
  }
  DWORD channels = 0, bitRate = 0, sampleRate = 0, objectType = 0;
  if (const StsdBox* stsd = m_tables[1].stsd.get()) {
    if (const AudioSampleEntry* e = stsd->AudioEntry()) {
      channels = e->channelCount;
      bitRate = e->avgBitRate;
      sampleRate = e->sampleRate;
      objectType = e->objectTypeIndication;
      // The entry's count is a fixed 2 in MP4 and 3GP files, mono or not; an
      // AAC configuration holds the real one and the base rate. (MPEG-4
      // audio, and the MPEG-2 AAC profiles.)
      DWORD configChannels = 0, configRate = 0;
      const bool aac = objectType == 0x40 || (objectType >= 0x66 && objectType <= 0x68);
      if (aac && ReadAacChannelsAndRate(e->decoderSpecificInfo, e->decoderSpecificInfoLength, &configChannels,
                                        &configRate)) {
        if (configChannels != 0) channels = configChannels > 2 ? 2 : configChannels;
        // An entry rate that is 0, or a stand-in that is not the stream's rate
        // (a rate above 65,535 Hz does not fit the entry); twice the base rate
        // is the output of a stream that signals SBR only inside its frames.
        if (configRate != 0 && sampleRate != configRate && sampleRate != 2 * configRate) sampleRate = configRate;
      }
      if (e->decoderSpecificInfoLength >= 3)
        sampleRate = ReadAudioSpecificConfig(e->decoderSpecificInfo, e->decoderSpecificInfoLength, sampleRate);
    }
    if (!SetSampleOffset(1)) {
      platform::DebugWrite("[ERROR] MP4Demux SetSampleOffset-AUDIO\n");
      return E_FAIL;
    }
  }
  for (KindTables& t : m_tables) {
    t.stco.reset();
    t.stsc.reset();
  }
  if (walk == S_OK) {
    info->status = 0;
    info->format = MEDIA_FORMAT_MP4;
    info->durationSec = m_durationMs2 / 1000;
    info->audioFormatTag = objectType == 0x69 || objectType == 0x6B ? MEDIA_AUDIO_MP3 : MEDIA_AUDIO_AAC;
    info->audioBitRate = bitRate;
    info->sampleRate = sampleRate;
    info->channels = channels;
    info->videoFourCC = fourCC;
    info->videoWidth = width;
    info->videoHeight = height;
    info->frameDurationUs = DWORD(m_frameDurationUs);
    info->videoBitRate = m_videoBitRate;
    info->aspectX = aspectX;
    info->aspectY = aspectY;
  }
  return walk;
}

int ProbeMp4File(CMediaProbe* probe, CMediaSource& file) {
  DWORD size = 0;
  if (!media::QuerySize(file, 256, &size)) return 0;
  BYTE head[256];
  if (!media::ReadAt(file, 0, head, sizeof head)) return 0;
  CByteReader r(head, sizeof head);
  DWORD boxSize = r.ReadU32BE();
  if (r.ReadU32BE() != Mp4Type("ftyp")) return 0;
  int kind = Mp4BrandKind(r.ReadU32BE());
  for (DWORD at = 16; kind == 6 && at + 4 <= boxSize && at + 4 <= sizeof head; at += 4) {
    CByteReader brand(head + at, 4);
    kind = Mp4BrandKind(brand.ReadU32BE());
  }
  if (kind == 6) return 0;
  probe->m_info.fileSize = size;
  MP4Demux demux(&file, 0, size);
  demux.Parse(&probe->m_info, DWORD(kind));
  return 1;
}
