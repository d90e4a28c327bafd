// The cover readers: the first JPEG of an MP3's APIC frames and of a WMA's
// "WM/Picture" values. Every length is checked against what holds it before
// anything is allocated or read.
#include <cstring>
#include <new>
#include <string_view>

#include "asf_guids.h"
#include "media/album_art.h"
#include "probe_support.h"

namespace {

constexpr std::string_view kJpegMime = "image/jpeg";
constexpr std::string_view kJpgMime = "image/jpg";

// The first FF D8 in [from, end) of the file, read a block at a time; false
// when none or a read fails.
bool FindStartMarker(CMediaSource& file, DWORD from, DWORD end, DWORD* at) {
  BYTE block[4096];
  bool lastWasFF = false;
  for (DWORD pos = from; pos < end;) {
    DWORD n = end - pos < sizeof block ? end - pos : DWORD(sizeof block);
    if (!media::ReadAt(file, pos, block, n)) return false;
    for (DWORD i = 0; i < n; ++i) {
      if (lastWasFF && block[i] == 0xD8) {
        *at = pos + i - 1;
        return true;
      }
      lastWasFF = block[i] == 0xFF;
    }
    pos += n;
  }
  return false;
}

bool StartsWith(const BYTE* p, size_t n, std::string_view text) {
  return n >= text.size() && std::memcmp(p, text.data(), text.size()) == 0;
}

// The UTF-16 text at the reader up to its NUL (or the end), compared with ASCII text.
bool Utf16Equals(const BYTE* p, size_t n, std::string_view text) {
  size_t i = 0;
  for (; i + 1 < n; i += 2) {
    char16_t c = char16_t(p[i] | (p[i + 1] << 8));
    if (c == 0) break;
    if (i / 2 >= text.size() || c != char16_t(BYTE(text[i / 2]))) return false;
  }
  return i / 2 == text.size();
}

}  // namespace

CId3PictureReader::~CId3PictureReader() { delete[] m_pData; }

HRESULT CId3PictureReader::FindPicture(DWORD tagSize) {
  if (m_fileSize < tagSize) return E_FAIL;
  // Frames lie between the 10-byte header and the tag's end, inside the file.
  ULONGLONG tagEnd = ULONGLONG(tagSize) + 10;
  if (tagEnd > m_fileSize) tagEnd = m_fileSize;
  m_nTagEnd = DWORD(tagEnd);
  BYTE header[10];
  if (m_nTagEnd < 10) return S_OK;
  if (!media::ReadAt(m_file, 0, header, 10)) return E_FAIL;
  if (std::memcmp(header, "ID3", 3) != 0) return S_OK;
  const bool syncsafe = header[3] == 4;  // ID3v2.4 writes frame sizes as syncsafe numbers
  for (DWORD pos = 10; ULONGLONG(pos) + 10 <= m_nTagEnd;) {
    BYTE frame[10];
    if (!media::ReadAt(m_file, pos, frame, 10)) return E_FAIL;
    CByteReader r(frame, sizeof frame);
    DWORD id = r.ReadU32BE();
    DWORD size = r.ReadU32BE();
    if (id == 0) break;
    if (syncsafe) size = ((size >> 3) & 0x0FE00000u) | ((size >> 2) & 0x001FC000u) | ((size >> 1) & 0x00003F80u) | (size & 0x7Fu);
    DWORD data = pos + 10;
    if (size > m_nTagEnd - data) return E_FAIL;  // past the tag (and so the file)
    DWORD end = data + size;
    if (std::memcmp(frame, "APIC", 4) == 0) {
      BYTE mime[11] = {};
      DWORD n = size < sizeof mime ? size : DWORD(sizeof mime);
      if (!media::ReadAt(m_file, data, mime, n)) return E_FAIL;
      if (n < 1 || (!StartsWith(mime + 1, n - 1, kJpegMime) && !StartsWith(mime + 1, n - 1, kJpgMime))) return S_OK;
      DWORD start = 0;
      if (FindStartMarker(m_file, data + 1, end, &start)) {
        DWORD length = end - start;
        m_pData = new (std::nothrow) BYTE[length];
        if (!m_pData) return E_OUTOFMEMORY;
        if (!media::ReadAt(m_file, start, m_pData, length)) {
          delete[] m_pData;
          m_pData = nullptr;
          return E_FAIL;
        }
        m_nLength = length;
        return S_OK;
      }
    }
    pos = end;
  }
  return S_OK;
}

CAsfPictureReader::CAsfPictureReader(CMediaSource& file, DWORD fileSize)
    : m_file(file), m_fileSize(fileSize), m_extendedContentDescription(media::asf::MakeGuid(media::asf::kExtendedContentDescription)) {}

CAsfPictureReader::~CAsfPictureReader() { delete[] m_pData; }

HRESULT CAsfPictureReader::FindPicture(DWORD headerSize) {
  if (m_fileSize < headerSize) return E_FAIL;
  if (headerSize > media::kMaxTagBuffer) return E_OUTOFMEMORY;
  BYTE* buffer = new (std::nothrow) BYTE[headerSize ? headerSize : 1];
  if (!buffer) return E_OUTOFMEMORY;
  struct Free {
    BYTE* p;
    ~Free() { delete[] p; }
  } owner{buffer};
  if (!media::ReadAt(m_file, m_nStartOffset, buffer, headerSize)) return E_FAIL;
  CByteReader r(buffer, headerSize);
  if (!r.Has(30)) return S_OK;
  r.Skip(24);
  DWORD count = r.ReadU32();
  r.Skip(2);
  for (DWORD n = 0; n < count && r.Has(24); ++n) {
    size_t start = r.Offset();
    GUID guid = r.ReadGuid();
    ULONGLONG size = r.ReadU64();
    if (size < 24 || size - 24 > r.Remaining()) break;  // a lying size ends the walk
    CByteReader object(buffer + start + 24, size_t(size - 24));
    r.Skip(size_t(size - 24));
    if (!(guid == m_extendedContentDescription) || !object.Has(2)) continue;
    WORD descriptors = object.ReadU16();
    for (WORD d = 0; d < descriptors && object.Has(2); ++d) {
      WORD nameLength = object.ReadU16();
      if (!object.Has(size_t(nameLength) + 4)) break;
      bool picture = Utf16Equals(object.GetPos(), nameLength, "WM/Picture");
      object.Skip(nameLength);
      object.ReadU16();  // value type
      WORD valueLength = object.ReadU16();
      if (!object.Has(valueLength)) break;
      CByteReader value(object.GetPos(), valueLength);
      object.Skip(valueLength);
      if (!picture || !value.SkipChecked(5)) continue;  // picture type and data size
      const BYTE* mime = value.GetPos();
      if (!Utf16Equals(mime, value.Remaining(), kJpegMime) && !Utf16Equals(mime, value.Remaining(), kJpgMime)) continue;
      // The start marker is looked for right after the MIME text only.
      for (size_t at = 0; at < 32 && value.Has(at + 2); at += 2) {
        if (mime[at] != 0xFF || mime[at + 1] != 0xD8) continue;
        size_t length = value.Remaining() - at;
        m_pData = new (std::nothrow) BYTE[length];
        if (!m_pData) return E_OUTOFMEMORY;
        std::memcpy(m_pData, mime + at, length);
        m_nLength = DWORD(length);
        return S_OK;
      }
    }
  }
  return S_OK;
}
