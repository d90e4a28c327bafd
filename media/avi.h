// AVI structures: the header list (AviHeader), the chunk index (AviIndex)
// built from idx1 or from the OpenDML indexes, and the reader AviDemux.
#pragma once

#include <vector>

#include "media/media_info.h"

struct AVIINDEX_CHUNK {
  WORD longsPerEntry;
  BYTE indexSubType;
  BYTE indexType;
  DWORD entriesInUse;
  DWORD chunkId;
  ULONGLONG reserved;
  DWORD reserved2;
};

struct AviStreamHeader {
  DWORD fccHandler, flags;
  WORD priority, language;
  DWORD initialFrames, scale, rate, start, length, suggestedBufferSize, quality, sampleSize;
  SHORT rcFrame[4];
};

struct AviVideoStream {
  AviStreamHeader strh{};
  DWORD biSize, biWidth, biHeight;
  WORD biPlanes, biBitCount;
  DWORD biCompression;  // first character in the most significant byte
  DWORD biSizeImage, biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant;
  std::vector<BYTE> extra;
};

struct AviAudioStream {
  AviStreamHeader strh{};
  WORD formatTag, channels;
  DWORD samplesPerSec, avgBytesPerSec;
  WORD blockAlign, bitsPerSample, extraSize;
  std::vector<BYTE> extra;
};

struct AviSuperIndex {
  std::vector<ULONGLONG> offsets;
  std::vector<DWORD> sizes;
};

class AviHeader {
 public:
  static constexpr int kAudioStreams = 8;
  explicit AviHeader(DWORD listSize) : m_listSize(listSize) {}
  int Parse(CByteReader& r);
  void ParseMainHeader(DWORD size, CByteReader& r);
  int ParseStreamList(DWORD size, CByteReader& r);
  int ParseVideoStreamHeader(DWORD size, CByteReader& r);
  int ParseAudioStreamHeader(DWORD size, CByteReader& r);
  int ParseVideoFormat(DWORD size, CByteReader& r);
  int ParseAudioFormat(DWORD size, CByteReader& r);
  int ParseVideoSuperIndex(DWORD size, CByteReader& r);
  int ParseAudioSuperIndex(DWORD size, CByteReader& r);

  DWORD m_avih[14] = {};  // dwMicroSecPerFrame first
  AviVideoStream m_video{};
  AviAudioStream m_audio[kAudioStreams]{};
  AviSuperIndex m_videoSuper;
  AviSuperIndex m_audioSuper[kAudioStreams];
  DWORD m_openDml = 0;
  AVIINDEX_CHUNK AVIINDEX_CHUNK_VIDEO{};
  AVIINDEX_CHUNK AVIINDEX_CHUNK_AUDIO[kAudioStreams]{};
  DWORD m_listSize;
  DWORD m_videoCount = 0, m_audioCount = 0;

 private:
  int ParseSuperIndex(DWORD size, CByteReader& r, AVIINDEX_CHUNK& head, AviSuperIndex& index, int stream,
                      const char* name);
};

// The chunk index as the record needs it, built from idx1 or from the OpenDML
// standard indexes: each stream's chunk count and bytes, and where the first
// video chunk is. Only that is kept: no table of offsets, whatever the
// index's length.
class AviIndex {
 public:
  static constexpr int kAudioSlots = 8;
  explicit AviIndex(DWORD size) : m_size(size) {}
  // Counts a block of idx1 entries.
  void AddIdx1Entries(DWORD entries, CByteReader& r);
  // Adds a block of a standard index's entries; the counts come from the
  // index headers, set before.
  void AddSuperIndexEntries(DWORD entries, CByteReader& r, int audioSlot, DWORD chunkId, DWORD baseOffset);
  int FindAudioSlot(DWORD chunkId, bool noCreate);
  DWORD AudioSlotsInUse() const { return m_audioSlots; }

  struct Audio {
    DWORD count = 0, totalBytes = 0, chunkId = 0;
  };
  DWORD m_videoCount = 0, m_videoTotal = 0, m_videoChunkId = 0;
  bool m_haveFirstVideo = false;
  DWORD m_firstVideoOffset = 0;
  Audio m_audio[kAudioSlots];
  DWORD m_size;
  DWORD m_audioSlots = 0, m_videoPresent = 0;
};

class AviDemux {
 public:
  AviDemux(CMediaSource* file, ULONGLONG startOffset, ULONGLONG fileSize);
  HRESULT Parse(MEDIA_INFO* info);
  HRESULT ReadChunks();
  HRESULT ReadChunkHeader(ULONGLONG offset, DWORD* id, DWORD* size);
  HRESULT ReadList(DWORD size);
  HRESULT ReadHeaderList(DWORD size);
  HRESULT ReadIdx1(DWORD size);
  HRESULT ReadSuperIndex();

  const AviHeader* Header() const { return m_header.get(); }
  const AviIndex* Index() const { return m_index.get(); }
  DWORD MoviPosition() const { return m_moviPos; }
  DWORD VideoFrameCount() const { return m_videoFrames; }

 private:
  CMediaSource* m_file;
  ULONGLONG m_offset;
  ULONGLONG m_fileSize;
  DWORD m_moviSize = 0, m_moviPos = 0;
  DWORD m_idx1Pos = 0;
  std::unique_ptr<AviHeader> m_header;
  std::unique_ptr<AviIndex> m_index;
  ULONGLONG m_duration100ns = 0;
  DWORD m_durationMs = 0;
  DWORD m_audioBytes[8] = {};
  DWORD m_videoBytes = 0;
  DWORD m_audioChunks[8] = {};
  DWORD m_videoFrames = 0;
  bool m_fromSuperIndex = false;
  // Bytes after the first empty chunk header, read once for the steps over them.
  std::vector<BYTE> m_headerWindow;
  ULONGLONG m_headerWindowAt = 0;
};
