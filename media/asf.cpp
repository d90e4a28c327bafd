// The ASF probe (WMA, WMV): the header object walk with file and stream
// properties, extended stream properties and the two content descriptions.
#include <cstring>
#include <string>
#include <vector>

#include "media/media_info.h"
#include "asf_guids.h"
#include "probe_support.h"

namespace {

using namespace media::asf;

// Reads the header object of an ASF file and turns it into a MEDIA_INFO with the length, the audio
// or video format and the tag texts. ProbeAsfFile checks the leading GUID, then ParseAsf loads the
// whole header into memory and walks its objects, handing each known one to a Read function as a
// reader bounded to that object's body. Those functions only collect into AsfParseState. ParseAsf
// copies to info after the walk, because stream data and extended stream data may come in either
// order and are matched by stream number.
enum AsfText { kTitle, kAuthor, kTrack, kAlbum, kGenre, kComposer, kYear, kTexts };

struct AsfParseState {
  CMediaSource* file;
  DWORD startOffset = 0;
  DWORD fileSize = 0;
  BYTE waveFormat[18] = {};
  BYTE bitmapHeader[40] = {};
  // 128 is one past the highest stream number and means that no such stream was seen; the two
  // arrays below are indexed by stream number.
  DWORD audioStream = 128, videoStream = 128;
  DWORD bitRate[128] = {};
  ULONGLONG timePerFrame[128] = {};
  std::u16string texts[kTexts];
  bool authorFromDescription = false;
  DWORD durationSec = 0;
  DWORD frameDurationUs = 0, videoBitRate = 0;
};

// Builds the text from little-endian byte pairs up to the first NUL; an odd last byte is ignored.
// 41 00 42 00 gives "AB".
std::u16string Utf16(const BYTE* p, size_t bytes) {
  std::u16string s;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    char16_t c = char16_t(p[i] | (p[i + 1] << 8));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

void ReadFileProperties(AsfParseState& st, CByteReader r) {
  if (!r.Has(40 + 24)) return;
  r.Skip(40);
  ULONGLONG play = r.ReadU64();
  r.Skip(8);
  ULONGLONG prerollMs = r.ReadU64();
  // The play duration includes the preroll; the playing time does not.
  ULONGLONG preroll = prerollMs * 10000;
  // Both values are in units of 100 ns here: a play duration of 2030000000 with a preroll of 3000
  // ms gives 2000000000, which is 200 s. A preroll longer than the play duration gives 0 instead
  // of wrapping.
  st.durationSec = DWORD((play > preroll ? play - preroll : 0) / 10000000);
}

void ReadStreamProperties(AsfParseState& st, CByteReader r) {
  if (!r.Has(54)) return;
  const BYTE* type = r.GetPos();
  r.Skip(32 + 8 + 8);
  DWORD number = r.ReadU16() & 0x7F;
  r.Skip(4);
  // The lowest-numbered stream of each kind wins, whatever the order in the file: stream 1
  // replaces stream 2, but not the other way round.
  if (IsGuid(type, kAudioMedia) && number < st.audioStream && r.Has(18)) {
    st.audioStream = number;
    std::memcpy(st.waveFormat, r.GetPos(), 18);
  } else if (IsGuid(type, kVideoMedia) && number < st.videoStream && r.Has(11 + 40)) {
    st.videoStream = number;
    std::memcpy(st.bitmapHeader, r.GetPos() + 11, 40);
  }
}

void ReadHeaderExtension(AsfParseState& st, CByteReader r) {
  if (!r.Has(22)) return;
  r.Skip(18);
  DWORD dataSize = r.ReadU32();
  if (dataSize < 24 || !r.Has(dataSize)) return;
  CByteReader ext(r.GetPos(), dataSize);
  while (ext.Has(24)) {
    const BYTE* guid = ext.GetPos();
    ext.Skip(16);
    ULONGLONG size = ext.ReadU64();
    // size includes the 24 bytes of GUID and size just read, so a smaller value is invalid, and
    // taking 24 from it would wrap. Accepted objects move the reader on by at least 24 bytes in
    // all, so the loop ends.
    if (size < 24 || size - 24 > ext.Remaining()) break;
    CByteReader body(ext.GetPos(), size_t(size - 24));
    if (IsGuid(guid, kExtendedStreamProperties) && body.Has(60)) {
      body.Skip(16);
      DWORD rate = body.ReadU32();
      body.Skip(28);
      DWORD number = body.ReadU16();
      body.Skip(2);
      ULONGLONG perFrame = body.ReadU64();
      // Unlike in ReadStreamProperties the number is not masked, so it is checked before it is
      // used as an index.
      if (number < 128) {
        st.bitRate[number] = rate;
        st.timePerFrame[number] = perFrame;
      }
    }
    ext.Skip(size_t(size - 24));
  }
}

void ReadContentDescription(AsfParseState& st, CByteReader r) {
  if (!r.Has(10)) return;
  WORD lengths[5];
  for (WORD& l : lengths) l = r.ReadU16();
  for (int i = 0; i < 5; ++i) {
    if (!r.Has(lengths[i])) return;
    std::u16string text = Utf16(r.GetPos(), lengths[i]);
    if (i == 0 && !text.empty()) st.texts[kTitle] = text;
    if (i == 1 && !text.empty()) {
      st.texts[kAuthor] = text;
      // Keeps a WM/AlbumArtist found later from replacing this author. One found earlier is
      // overwritten here, so the author from this object wins in either order.
      st.authorFromDescription = true;
    }
    r.Skip(lengths[i]);
  }
}

void ReadExtendedContentDescription(AsfParseState& st, CByteReader r) {
  if (!r.Has(2)) return;
  WORD count = r.ReadU16();
  for (WORD i = 0; i < count && r.Has(2); ++i) {
    WORD nameLength = r.ReadU16();
    if (!r.Has(size_t(nameLength) + 4)) return;
    std::u16string name = Utf16(r.GetPos(), nameLength);
    // nameLength is in bytes. The longest names looked for have 14 characters, 30 bytes with their
    // NUL, so they fit under this limit.
    bool usable = nameLength < 32;
    r.Skip(nameLength);
    WORD type = r.ReadU16();
    WORD valueLength = r.ReadU16();
    if (!r.Has(valueLength)) return;
    const BYTE* value = r.GetPos();
    r.Skip(valueLength);
    if (!usable) continue;
    int field = name == u"WM/AlbumArtist" ? kAuthor : name == u"WM/AlbumTitle" ? kAlbum
              : name == u"WM/Genre" ? kGenre : name == u"WM/TrackNumber" ? kTrack
              : name == u"WM/Composer" ? kComposer : name == u"WM/Year" ? kYear : -1;
    if (field < 0) continue;
    if (field == kAuthor && st.authorFromDescription) continue;
    std::u16string text;
    if (type == 0) {
      text = Utf16(value, valueLength);
    } else if (field == kTrack && ((type == 3 && valueLength == 4) || (type == 4 && valueLength == 8) ||
                                   (type == 5 && valueLength == 2))) {
      // Little-endian, so the bytes are taken from the top down: 0C 00 00 00 becomes the text 12.
      ULONGLONG n = 0;
      for (int b = valueLength - 1; b >= 0; --b) n = (n << 8) | value[b];
      for (char c : std::to_string(n)) text.push_back(char16_t(c));
    }
    st.texts[field] = text;
  }
}

HRESULT ParseAsf(AsfParseState& st, MEDIA_INFO& info, DWORD headerSize) {
  if (st.fileSize < headerSize || headerSize < 30) return E_FAIL;
  if (headerSize > media::kMaxTagBuffer) return E_OUTOFMEMORY;
  std::vector<BYTE> buffer(headerSize);
  if (!media::ReadAt(*st.file, st.startOffset, buffer.data(), headerSize)) return E_FAIL;
  CByteReader r(buffer.data(), headerSize);
  r.Skip(24);
  DWORD count = r.ReadU32();
  r.Skip(2);
  for (DWORD n = 0; n < count && r.Has(24); ++n) {
    size_t start = r.Offset();
    const BYTE* guid = r.GetPos();
    r.Skip(16);
    ULONGLONG size = r.ReadU64();
    // A truncated object ends the walk; what was gathered is kept.
    if (size < 24 || size > headerSize - start) break;
    CByteReader body(buffer.data() + start + 24, size_t(size - 24));
    if (IsGuid(guid, kFileProperties)) ReadFileProperties(st, body);
    else if (IsGuid(guid, kStreamProperties)) ReadStreamProperties(st, body);
    else if (IsGuid(guid, kHeaderExtension)) ReadHeaderExtension(st, body);
    else if (IsGuid(guid, kContentDescription)) ReadContentDescription(st, body);
    else if (IsGuid(guid, kExtendedContentDescription)) ReadExtendedContentDescription(st, body);
    // The next object is found from this one's start and size, however much its handler read:
    // start 30 and size 104 lead to 134.
    r = CByteReader(buffer.data(), headerSize);
    r.Skip(start + size_t(size));
  }
  if (st.videoStream < 128) {
    // Frame time goes from 100 ns units to microseconds: 400000 becomes 40000, or 25 frames a
    // second.
    st.frameDurationUs = DWORD(st.timePerFrame[st.videoStream] / 10);
    st.videoBitRate = st.bitRate[st.videoStream];
  }
  info.format = MEDIA_FORMAT_ASF;
  info.status = 0;
  info.durationSec = st.durationSec;
  CByteReader wave(st.waveFormat, sizeof st.waveFormat);
  WORD tag = wave.ReadU16();
  // waveFormat starts as zeros, so the tag is 0 when no audio stream was found, and the audio
  // fields of info stay untouched.
  if (tag != 0) {
    info.audioFormatTag = tag;
    info.channels = wave.ReadU16();
    info.sampleRate = wave.ReadU32();
    info.audioBitRate = wave.ReadU32() * 8;
  }
  info.videoFourCC = 0;
  CByteReader bitmap(st.bitmapHeader, sizeof st.bitmapHeader);
  bitmap.Skip(4);
  DWORD width = bitmap.ReadU32();
  DWORD height = bitmap.ReadU32();
  bitmap.Skip(4);
  // Read big-endian so that the first character lands in the top byte: WMV3 gives 0x574D5633. A
  // value other than 0 marks the file as video, and it returns without its texts being copied.
  DWORD compression = bitmap.ReadU32BE();
  if (compression != 0) {
    info.videoFourCC = compression;
    info.videoWidth = width;
    info.videoHeight = height;
    info.frameDurationUs = st.frameDurationUs;
    info.videoBitRate = st.videoBitRate;
    return S_OK;
  }
  struct {
    int text;
    WCHAR* field;
    BOOL* flag;
  } const fields[] = {{kTitle, info.title, &info.hasTitle},       {kAuthor, info.artist, &info.hasArtist},
                      {kTrack, info.track, &info.hasTrack},       {kAlbum, info.album, &info.hasAlbum},
                      {kGenre, info.genre, &info.hasGenre},       {kComposer, info.composer, &info.hasComposer},
                      {kYear, info.year, &info.hasYear}};
  for (const auto& f : fields)
    if (!st.texts[f.text].empty()) media::SetText(f.field, f.flag, st.texts[f.text]);
  return S_OK;
}

}  // namespace

int ProbeAsfFile(CMediaProbe* probe, CMediaSource& file) {
  DWORD size = 0;
  if (!media::QuerySize(file, 256, &size)) return 0;
  BYTE head[256];
  if (!media::ReadAt(file, 0, head, sizeof head)) return 0;
  if (!IsGuid(head, kHeaderObject)) return 0;
  probe->m_info.fileSize = size;
  CByteReader r(head + 16, 4);
  auto st = std::make_unique<AsfParseState>();
  st->file = &file;
  st->fileSize = size;
  ParseAsf(*st, probe->m_info, r.ReadU32());
  return 1;
}
