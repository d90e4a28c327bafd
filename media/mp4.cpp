// The MP4 probe (MP4, M4A, 3GP): ftyp brands, the top-level box walk, the
// moov copy with its tracks and sample tables, and the sample-offset layout.
#include "mp4.h"

#include <cstring>
#include <new>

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

// Every object and the moov copy are made through here, so a test can make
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

HRESULT MP4Demux::ReadMoov(ULONGLONG offset, ULONGLONG size) {
  if (size > m_fileSize - offset || offset > 0xFFFFFFFFull) return E_FAIL;
  if (size > kMaxMoov) {
    platform::DebugWrite("[ERROR] MP4 Parse memory alloc fail\n");
    return E_OUTOFMEMORY;
  }
  CountAllocation();
  // Read over at once, so not zeroed first.
  std::unique_ptr<BYTE[]> copy(new BYTE[size ? size : 1]);
  if (size && !media::ReadAt(*m_file, DWORD(offset), copy.get(), DWORD(size))) return E_FAIL;
  Mp4Cursor moov(copy.get(), DWORD(size));
  Mp4BoxHeader child;
  while (ReadChildHeader(moov, &child)) {
    Mp4Cursor box = moov.Sub(child.bodySize);
    if (child.type == Mp4Type("mvhd")) {
      m_mvhd = NewBox<MvhdBox>();
      m_mvhd->Read(box);
    } else if (child.type == Mp4Type("trak")) {
      Mp4BoxHeader part;
      while (ReadChildHeader(box, &part)) {
        Mp4Cursor body = box.Sub(part.bodySize);
        if (part.type == Mp4Type("tkhd")) {
          // A track beyond the slots is read past; its media are not kept.
          if (m_trackCount < kTrackSlots) {
            m_tracks[m_trackCount].tkhd = NewBox<TkhdBox>();
            m_tracks[m_trackCount].tkhd->Read(body);
          }
          ++m_trackCount;
        } else if (part.type == Mp4Type("mdia")) {
          if (m_trackCount < 1 || m_trackCount > kTrackSlots) continue;
          if (!ReadMedia(body, m_trackCount - 1)) {
            platform::DebugWrite("[ERROR] MP4 Parse MEDIA memory alloc fail\n");
            return E_OUTOFMEMORY;
          }
        }
      }
    }
  }
  m_moovRead = 1;
  return S_OK;
}

int MP4Demux::ReadMedia(Mp4Cursor& mdia, int track) {
  DWORD kind = 0;
  Mp4BoxHeader child;
  while (ReadChildHeader(mdia, &child)) {
    Mp4Cursor box = mdia.Sub(child.bodySize);
    if (child.type == Mp4Type("hdlr")) {
      HdlrBox hdlr;
      hdlr.Read(box);
      kind = hdlr.handlerType == Mp4Type("vide") ? 0 : hdlr.handlerType == Mp4Type("soun") ? 1
           : hdlr.handlerType == Mp4Type("hint") ? 2 : 3;
      m_tracks[track].kind = kind;
    } else if (child.type == Mp4Type("mdhd")) {
      m_tracks[track].mdhd = NewBox<MdhdBox>();
      m_tracks[track].mdhd->Read(box);
    } else if (child.type == Mp4Type("minf")) {
      Mp4BoxHeader part;
      while (ReadChildHeader(box, &part)) {
        Mp4Cursor minf = box.Sub(part.bodySize);
        if (part.type != Mp4Type("stbl")) continue;
        Mp4BoxHeader table;
        while (ReadChildHeader(minf, &table)) {
          Mp4Cursor body = minf.Sub(table.bodySize);
          KindTables& t = m_tables[kind];
          int ok = 1;
          if (table.type == Mp4Type("stco")) {
            t.stco = NewBox<StcoBox>();
            ok = t.stco->Read(body);
          } else if (table.type == Mp4Type("stsc")) {
            t.stsc = NewBox<StscBox>();
            ok = t.stsc->Read(body);
          } else if (table.type == Mp4Type("stsz")) {
            t.stsz = NewBox<StszBox>();
            ok = t.stsz->Read(body);
          } else if (table.type == Mp4Type("stts")) {
            t.stts = NewBox<SttsBox>();
            ok = t.stts->Read(body);
          } else if (table.type == Mp4Type("stsd") && kind <= 1) {
            t.stsd = NewBox<StsdBox>();
            ok = t.stsd->Read(body, kind);
          }
          if (!ok) return 0;
        }
      }
    }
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
  // table in the moov copy. A larger count is a lie.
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
