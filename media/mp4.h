// MP4Demux: the reader behind ProbeMp4File.
#pragma once

#include <memory>
#include <vector>

#include "media/media_info.h"
#include "mp4_boxes.h"

// Brand kinds: "mp41" 0, "mp42" 1, "isom" 2, "M4A " 3, "MSNV" 4, "3gp1".."3gp6" 5, none 6.
int Mp4BrandKind(DWORD brand);

// For tests: the n-th box object or box held in memory made from now on, on this
// thread, fails as a full heap would; 0 turns that off.
void Mp4FailAllocationAfter(int n);

// A box body being walked: in memory, or left in the file and read where the
// walk needs it.
struct Mp4Span {
  const BYTE* mem = nullptr;  // the body's bytes, when in memory
  DWORD file = 0;             // the body's offset in the file, when not
  DWORD length = 0;
};

class MP4Demux {
 public:
  static constexpr int kTrackSlots = 20;
  static constexpr DWORD kKinds = 6;
  // The largest moov box read, and the largest box held in memory.
  static constexpr DWORD kMaxMoov = 64u << 20;

  MP4Demux(CMediaSource* file, ULONGLONG startOffset, ULONGLONG fileSize);
  HRESULT Parse(MEDIA_INFO* info, DWORD brandKind);
  HRESULT ReadBoxes();
  // Reads the box header at `offset`; *headerBytes is 8, or 16 with a 64-bit size.
  HRESULT ReadBoxHeader(ULONGLONG offset, ULONGLONG* size, DWORD* type, DWORD* headerBytes);
  // Reads the media box of track `track`: 0 when a table cannot be held (a
  // count its box cannot hold, or no memory); a read failure goes to *hr.
  int ReadMedia(Mp4Span mdia, int track, HRESULT* hr);
  DWORD GetTrackDuration(DWORD kind);
  int SetSampleOffset(DWORD kind);
  DWORD GetSampleCount(DWORD kind) const;
  ULONGLONG SampleBytes(DWORD kind, DWORD count) const;

 private:
  struct TrackSlot {
    std::unique_ptr<TkhdBox> tkhd;
    std::unique_ptr<MdhdBox> mdhd;
    DWORD kind = 5;
  };
  struct KindTables {
    std::unique_ptr<StsdBox> stsd;
    std::unique_ptr<SttsBox> stts;
    std::unique_ptr<StscBox> stsc;
    std::unique_ptr<StcoBox> stco;
    std::unique_ptr<StszBox> stsz;
  };
  HRESULT ReadMoov(ULONGLONG offset, ULONGLONG size);
  HRESULT Hold(Mp4Span& span, std::unique_ptr<BYTE[]>& storage, bool always);
  int ReadTableHead(DWORD type, const Mp4Span& body, DWORD kind, HRESULT* hr);
  HRESULT ParseTables(MEDIA_INFO* info, DWORD brandKind);

  CMediaSource* m_file;
  ULONGLONG m_startOffset;
  ULONGLONG m_fileSize;
  ULONGLONG m_videoBytes = 0, m_audioBytes = 0;
  DWORD m_durationMs = 0, m_durationMs2 = 0;
  ULONGLONG m_frameDurationUs = 0;
  DWORD m_videoBitRate = 0;
  DWORD m_moovRead = 0;
  DWORD m_brandKind = 6;
  TrackSlot m_tracks[kTrackSlots];
  int m_trackCount = 0;
  KindTables m_tables[kKinds];
  std::unique_ptr<MvhdBox> m_mvhd;
  DWORD m_audioCount = 0, m_videoCount = 0;
};
