// External caption files (SAMI, SubRip, MicroDVD or SubViewer, SSA/ASS) read
// into timed lines, and the caption renderers' drawing over the video plane.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/types.h"

namespace platform::dshow {

// A bitmap subtitle's picture (a DVD subtitle), placed on the movie's own
// frame of frameW x frameH pixels: its painted box at (x, y), w x h pixels of
// 0xAARRGGBB, straight alpha.
struct CaptionPicture {
  int frameW = 0, frameH = 0;
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uint32_t> argb;
};

struct CaptionCue {
  LONGLONG start = 0, end = 0;  // 100 ns; end is exclusive
  std::u16string text;          // lines joined by '\n'
  std::shared_ptr<const CaptionPicture> picture;  // a bitmap cue instead of text
};

// Caption types in the parser's numbering.
enum CaptionType { kCaptionSami = 0, kCaptionSubRip = 1, kCaptionSub = 2, kCaptionSsa = 3 };

// The file's text: UTF-16 with its mark, UTF-8 (with or without its mark), or
// else code page 949.
std::u16string DecodeCaptionText(std::string_view bytes);
// Cues in time order; lines that do not parse are skipped; at most 100,000 cues.
std::vector<CaptionCue> ParseCaptions(std::string_view bytes, int type);
// The text shown at `time`, "" when none.
std::u16string CaptionAt(const std::vector<CaptionCue>& cues, LONGLONG time);
// The picture shown at `time` (the latest started), null when none.
std::shared_ptr<const CaptionPicture> CaptionPictureAt(const std::vector<CaptionCue>& cues, LONGLONG time);
// The painted box of an ARGB canvas (bytes A, R, G, B; `stride` bytes a row)
// whose top-left frameW x frameH pixels are the movie's frame; null when nothing is painted.
std::shared_ptr<const CaptionPicture> CropCaptionPicture(const uint8_t* argb, int width, int height, int stride,
                                                         int frameW, int frameH);
// Blends `picture` over the video plane, its frame scaled to `area`.
void DrawCaptionPicture(const CaptionPicture& picture, const RECT& area);
// One cue of a file's own text stream: UTF-8, plain or with Pango markup
// (tags dropped, entities decoded); at most 4 KB of it.
std::u16string EmbeddedCueText(std::string_view utf8, bool markup);

class Graph;
// Draws the shown captions of the graph's caption renderers over the video
// plane, for the frame of stream time `time` (100 ns).
void DrawCaptionsOver(Graph* graph, LONGLONG time);

}  // namespace platform::dshow
