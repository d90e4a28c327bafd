// Helpers every probe shares: bounded reads through the source, the common
// size rule, and the text-conversion rules of the tag fields.
#pragma once

#include <string_view>

#include "media/media_info.h"

namespace media {

// Seeks to `offset` and reads exactly `bytes`; false on a failed seek, a
// failed read or a short one.
bool ReadAt(CMediaSource& file, DWORD offset, void* buffer, DWORD bytes);
// The same, but a short read is fine: *got receives what was read.
bool ReadAtMost(CMediaSource& file, DWORD offset, void* buffer, DWORD bytes, DWORD* got);

// The common size rule: false when the query fails, the high half reads as all
// ones, or a zero high half has a low half below `minimum`. *size receives the
// low 32 bits (positions are 32-bit).
bool QuerySize(CMediaSource& file, DWORD minimum, DWORD* size);

// Largest buffer a probe may hold at once for a tag or block read whole.
constexpr DWORD kMaxTagBuffer = 16u << 20;

// Text rules: at most 127 code units and a NUL; the flag says whether the
// field is non-empty afterwards. Input stops at its first NUL.
void SetText(WCHAR* field, BOOL* flag, std::u16string_view text);
// System ANSI code page (code page 0).
void SetAnsiText(WCHAR* field, BOOL* flag, const BYTE* text, size_t bytes);
// UTF-8 (code page 65001).
void SetUtf8Text(WCHAR* field, BOOL* flag, const BYTE* text, size_t bytes);
// UTF-16 code units, big-endian or little-endian pairs of bytes.
void SetUtf16Text(WCHAR* field, BOOL* flag, const BYTE* text, size_t bytes, bool bigEndian);

// Reads an ID3v1 tag from the last 128 bytes into the fields still empty.
// True when the tag is there.
bool ReadId3v1(MEDIA_INFO& info, CMediaSource& file, DWORD fileSize);

// Walks a Vorbis comment list (count, then length-prefixed "NAME=value"
// entries) in `comments`, filling title, artist, album, track and genre.
void ReadVorbisComments(MEDIA_INFO& info, CByteReader comments);

}  // namespace media
