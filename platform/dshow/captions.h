// External caption files (SAMI, SubRip, MicroDVD or SubViewer, SSA/ASS) read
// into timed lines, and the caption renderers' drawing over the video plane.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kernel/types.h"

namespace platform::dshow {

struct CaptionCue {
  LONGLONG start = 0, end = 0;  // 100 ns; end is exclusive
  std::u16string text;          // lines joined by '\n'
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
// One cue of a file's own text stream: UTF-8, plain or with Pango markup
// (tags dropped, entities decoded); at most 4 KB of it.
std::u16string EmbeddedCueText(std::string_view utf8, bool markup);

class Graph;
// Draws the shown captions of the graph's caption renderers over the video
// plane, for the frame of stream time `time` (100 ns).
void DrawCaptionsOver(Graph* graph, LONGLONG time);

}  // namespace platform::dshow
