// The media-information record, the probe object that fills it, and the
// source seam every probe reads the file through.
//
// Probes: one source file per container family (image.cpp, riff.cpp, mp4.cpp,
// asf.cpp, ogg.cpp, mpegps.cpp, mp3.cpp, flac.cpp, ape.cpp, flv.cpp), each
// defining its `Probe...File` function with the signature of `MediaProbeFn`.
// The table in probe.cpp calls them in the fixed order; a probe returning
// nonzero claims the file. Shared helpers for probes: media/probe_support.h.
#pragma once

#include <cstddef>
#include <memory>

#include "kernel/errors.h"
#include "kernel/types.h"

// Container codes (`MEDIA_INFO::format`).
enum : DWORD {
  MEDIA_FORMAT_NONE = 0,
  MEDIA_FORMAT_AVI = 1,
  MEDIA_FORMAT_MP4 = 2,
  MEDIA_FORMAT_ASF = 3,
  MEDIA_FORMAT_OGG = 4,
  MEDIA_FORMAT_MP3 = 5,
  MEDIA_FORMAT_WAVE = 6,
  MEDIA_FORMAT_MPEG1_PS = 7,
  MEDIA_FORMAT_MPEG2_PS = 8,
  MEDIA_FORMAT_FLAC = 9,
  MEDIA_FORMAT_APE = 10,
  MEDIA_FORMAT_FLV = 11,
  MEDIA_FORMAT_JPEG = 0x1001,
  MEDIA_FORMAT_GIF = 0x1002,
  MEDIA_FORMAT_BMP = 0x1003,
  MEDIA_FORMAT_PNG = 0x1004,
};

// Audio codecs, in the numbering of wave format tags.
enum : DWORD {
  MEDIA_AUDIO_PCM = 1,
  MEDIA_AUDIO_ADPCM = 2,
  MEDIA_AUDIO_MPEG = 0x50,
  MEDIA_AUDIO_MP3 = 0x55,
  MEDIA_AUDIO_AAC = 0xFF,
  MEDIA_AUDIO_AC3 = 0x2000,
  MEDIA_AUDIO_APE = 0x4150,
  MEDIA_AUDIO_VORBIS = 0x566F,
  MEDIA_AUDIO_FLAC = 0xF1AC,
};

// Video codecs as four characters, the first in the most significant byte.
constexpr DWORD MediaFourCC(char a, char b, char c, char d) {
  return (DWORD(BYTE(a)) << 24) | (DWORD(BYTE(b)) << 16) | (DWORD(BYTE(c)) << 8) | DWORD(BYTE(d));
}
constexpr DWORD MEDIA_VIDEO_UNNAMED = 0xFFFFFFFFu;

constexpr int MEDIA_TEXT_CHARS = 128;

struct MEDIA_INFO {
  INT status;
  DWORD format;
  ULONGLONG fileSize;
  DWORD durationSec;
  DWORD audioFormatTag;
  DWORD audioBitRate;
  DWORD sampleRate;
  DWORD channels;
  BOOL isVbr;
  DWORD videoFourCC;
  DWORD videoWidth;
  DWORD videoHeight;
  DWORD frameDurationUs;
  DWORD videoBitRate;
  DWORD aspectX;
  DWORD aspectY;
  BOOL hasTitle;
  BOOL hasArtist;
  BOOL hasAlbum;
  BOOL hasTrack;
  BOOL hasGenre;
  WCHAR title[MEDIA_TEXT_CHARS];
  WCHAR artist[MEDIA_TEXT_CHARS];
  WCHAR album[MEDIA_TEXT_CHARS];
  WCHAR track[MEDIA_TEXT_CHARS];
  WCHAR genre[MEDIA_TEXT_CHARS];
  INT genreIndex;
  BOOL hasComposer;
  BOOL hasYear;
  WCHAR composer[MEDIA_TEXT_CHARS];
  WCHAR year[MEDIA_TEXT_CHARS];
  DWORD pictureWidth;
  DWORD pictureHeight;
  DWORD pictureBitsPerPixel;
};
static_assert(sizeof(MEDIA_INFO) == 1904, "MEDIA_INFO keeps the device's layout");
static_assert(offsetof(MEDIA_INFO, fileSize) == 8 && offsetof(MEDIA_INFO, title) == 88 &&
              offsetof(MEDIA_INFO, genreIndex) == 1368 && offsetof(MEDIA_INFO, pictureWidth) == 1892);

// What a probe reads the file through: the open handle on the device, a
// memory buffer in tests and fuzzers. Positions are 32-bit, as on the device.
class CMediaSource {
 public:
  virtual ~CMediaSource() = default;
  // The size query: false when it fails; *high receives the upper half.
  virtual bool GetSize(DWORD* low, DWORD* high) = 0;
  virtual bool Seek(DWORD offset) = 0;
  // Reads up to `bytes`; *got receives what was read. False on a read error.
  virtual bool Read(void* buffer, DWORD bytes, DWORD* got) = 0;

  // Bytes handed out by Read, for the benchmark.
  ULONGLONG BytesRead() const { return m_bytesRead; }

 protected:
  ULONGLONG m_bytesRead = 0;
};

// A source over a buffer that the caller owns.
class CMemorySource final : public CMediaSource {
 public:
  CMemorySource(const void* data, size_t length);
  bool GetSize(DWORD* low, DWORD* high) override;
  bool Seek(DWORD offset) override;
  bool Read(void* buffer, DWORD bytes, DWORD* got) override;

 private:
  const BYTE* m_data;
  size_t m_length;
  size_t m_pos = 0;
};

// A source over a file handle (SetFilePointer, ReadFile, GetFileSize); it
// never closes the handle.
class CHandleSource final : public CMediaSource {
 public:
  explicit CHandleSource(HANDLE file) : m_file(file) {}
  bool GetSize(DWORD* low, DWORD* high) override;
  bool Seek(DWORD offset) override;
  bool Read(void* buffer, DWORD bytes, DWORD* got) override;

 private:
  HANDLE m_file;
};

class CMediaProbe;
// The probe contract: nonzero claims the file and stops the search.
using MediaProbeFn = int (*)(CMediaProbe* probe, CMediaSource& file);

int ProbeImageFile(CMediaProbe* probe, CMediaSource& file);
int ProbeRiffFile(CMediaProbe* probe, CMediaSource& file);
int ProbeMp4File(CMediaProbe* probe, CMediaSource& file);
int ProbeAsfFile(CMediaProbe* probe, CMediaSource& file);
int ProbeOggFile(CMediaProbe* probe, CMediaSource& file);
int ProbeMpegPsFile(CMediaProbe* probe, CMediaSource& file);
int ProbeMp3File(CMediaProbe* probe, CMediaSource& file);
int ProbeFlacFile(CMediaProbe* probe, CMediaSource& file);
int ProbeApeFile(CMediaProbe* probe, CMediaSource& file);
int ProbeFlvFile(CMediaProbe* probe, CMediaSource& file);

struct MediaProbeEntry {
  const char* name;
  MediaProbeFn probe;
};
// The ten probes in calling order.
extern const MediaProbeEntry g_MediaProbes[10];

class CMediaProbe {
 public:
  CMediaProbe();
  virtual ~CMediaProbe();
  CMediaProbe(const CMediaProbe&) = delete;
  CMediaProbe& operator=(const CMediaProbe&) = delete;

  // Opens the path (UTF-16, NUL-terminated) and probes it. S_OK whenever the
  // file could be opened, whatever the probes found.
  virtual HRESULT Open(LPCWSTR path);
  // Runs the probes on an open file: the first nonzero result, else 0.
  virtual int Probe(CMediaSource& file);
  int Probe(HANDLE file);

  MEDIA_INFO m_info;

 private:
  HANDLE m_file = nullptr;
};

// Little-endian and big-endian cursor over a buffer owned elsewhere. Reads
// are unchecked; the caller tests AtEnd, SkipChecked or Has first. The
// position is kept as an offset, so a skip past the end is reported by AtEnd
// rather than forming a pointer outside the buffer.
class CByteReader {
 public:
  CByteReader(const void* buffer, size_t length) : m_start(static_cast<const BYTE*>(buffer)), m_length(length) {}

  BYTE ReadU8() { return m_start[m_pos++]; }
  WORD ReadU16() {
    const BYTE* p = m_start + m_pos;
    m_pos += 2;
    return WORD(p[0] | (p[1] << 8));
  }
  DWORD ReadU32() {
    const BYTE* p = m_start + m_pos;
    m_pos += 4;
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
  }
  ULONGLONG ReadU64() {
    ULONGLONG lo = ReadU32();
    return lo | (ULONGLONG(ReadU32()) << 32);
  }
  GUID ReadGuid() {
    GUID g;
    g.Data1 = ReadU32();
    g.Data2 = ReadU16();
    g.Data3 = ReadU16();
    for (BYTE& b : g.Data4) b = ReadU8();
    return g;
  }
  WORD ReadU16BE() {
    const BYTE* p = m_start + m_pos;
    m_pos += 2;
    return WORD((p[0] << 8) | p[1]);
  }
  DWORD ReadU32BE() {
    const BYTE* p = m_start + m_pos;
    m_pos += 4;
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]);
  }
  ULONGLONG ReadU64BE() {
    ULONGLONG hi = ReadU32BE();
    return (hi << 32) | ReadU32BE();
  }

  void Skip(size_t n) { m_pos = n > kFar - m_pos ? kFar : m_pos + n; }
  // Advances by n; whether the cursor is still within the buffer (or just at its end).
  bool SkipChecked(size_t n) {
    Skip(n);
    return m_pos <= m_length;
  }
  // Moves back by n; false (and no move) when that would pass the start.
  bool StepBack(size_t n) {
    if (n > m_pos) return false;
    m_pos -= n;
    return true;
  }
  const BYTE* GetPos() const { return m_start + (m_pos < m_length ? m_pos : m_length); }
  bool AtEnd() const { return m_pos >= m_length; }

  size_t Offset() const { return m_pos; }
  size_t Remaining() const { return AtEnd() ? 0 : m_length - m_pos; }
  bool Has(size_t n) const { return n <= Remaining(); }

 private:
  static constexpr size_t kFar = size_t(1) << 62;
  const BYTE* m_start;
  size_t m_length;
  size_t m_pos = 0;
};
