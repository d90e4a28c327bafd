// The scenario builders as data: one table per scenario id, one row per
// current mode and sub-state, each holding the mode left (L), the target (T)
// and the step list in the notation of the scenario tables:
//   12/1000            step 12 with a 1000 ms pause after it
//   [V: 15 | M: 27]    the first branch whose condition holds
//   [else: ...]        the branch taken when none before it holds
// Words in a list are what the build itself does (page0, hide1000, ...).
// One small interpreter reads a row, queues its steps and sets L and T.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "board/halport.h"
#include "kernel/debug.h"
#include "photo/photo.h"
#include "photo/screen_saver.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avin.h"
#include "screens/settings.h"
#include "shell/general_config.h"
#include "shell/navigation.h"
#include "shell/scenario.h"
#include "tdmb/dmb.h"

// The mode a popup scenario was started from, stored by BuildScenario before the popup's row is
// applied. ApplyTable reads it back for rows whose L is kOrigin, which are the rows for mode 256.
UINT g_nPopupOriginMode = 0;
// The previous mode at that same moment. It stands in as L when the scenario that follows the
// popup goes back to the very mode the popup was started from.
UINT g_nPopupOriginPrevMode = 0;

namespace {

// These four markers sit far below zero because -1 is itself a plain value for L and T in the
// rows. A new marker must not collide with -1 or with a mode number.
constexpr int kAny = -1000;     // a row for every mode
// With origin 8 and previous mode 1, a row targeting 16 leaves 8, while a row targeting 8 leaves
// 1, so L and T differ there.
constexpr int kOrigin = -1001;  // L: the popup's origin against the row's target
// ApplyTable skips the write to the controller for a field that still holds this after the step
// list has run, so words such as show can fill it in on the way.
constexpr int kKeep = -1002;    // L or T left as they are
constexpr int kTarget = -1003;  // T: the scenario's target

// Rows are tried from the top and the first match ends the search, so a narrower row has to stand
// before a wider one for the same mode. Sub-states are matched as single digits, which limits them
// to 0 through 9.
struct Row {
  int mode;
  const char* sub;    // the sub-state values the row names ("0123"), null for any
  const char* guard;  // a further condition on the row, null for none
  int leaving;
  int target;
  const char* steps;
};

// The prologue flag makes BuildScenario insist on an idle controller and call BeginScenario first.
// The endMarker flag appends SCSTEP_END after the row, even when no row matched. The target
// replaces kTarget in the rows.
struct Table {
  int target;
  bool prologue;
  bool endMarker;
  const Row* rows;
  size_t count;
};

// ---------------------------------------------------------------------------
// The tables.

#define MOVIE_TAIL "[M: 27], [D: 38, 34], [P: 53], 16, 18, 8, [V0: 12/1000 | PLAY: 19/100, 17]"
// The three stop cases share one group here, so at most one of them is queued, in the order D, M,
// P. MOVIE_TAIL gives each its own group and queues all that hold.
#define MOVIE_PIP_TAIL \
  "[D: 38, 34 | M: 27 | P: 53], [V: 16, 18/300], [N0: 69], 72/100, 9, 108, [not V: 12/1000 | PLAY: 20/100, 17, hide1000]"
// The word restore acts while the list is being read, whereas the numbers are handed to AddStep.
// It applies to sub-state 2 alone.
#define MOVIE_PIP_FROM_MOVIE "[sub2: restore], 16, 18/300, [N0: 69], 72/30, hide1000, 9, 108/300, [PLAY: 20/100, 17]"
#define MUSIC_TAIL "[V: 15/300], [D: 38, 34], [P: 53], 22, [M0: 24/1000]"
#define MUSIC_PIP_TAIL "[D: 38, 34 | V: 15 | P: 53], [N0: 69], 72/100, 23, 108, [M: hide1000 | else: 24/1000]"
// Conditions are evaluated while the list is built, not when the steps run, so the D test near the
// end sees the state before step 2 or any stop step has been carried out. SHOWN is nested and
// counts only inside the D branch.
#define DMB_START                                                                                        \
  "2, [M: 27], [V: 15], [P: 53], [A0: 56 | A1: 66, 65, 68/300], [S: 105], [lay: 35/10, 37], 28/10, 73/10, 76, " \
  "[D: 40, [SHOWN: 36/500, 39] | else: 31/500]"
#define DMB_HALF_START                                                                                \
  "2, [V: 15], [M: 27], [P: 53], [A: 56], [S: 105], 35, 37/10, [N0: 69], 72, 29, 108/10, [D: 41, [SHOWN: " \
  "36/500] | else: 31/500]"
// Differs from DMB_HALF_START in leaving out 69 and 72 and in pausing 10 ms after 35 instead of
// after 37. The rows use it for sub-state 4 of mode 8 and sub-state 1 of mode 16.
#define DMB_HALF_SWITCH \
  "2, [V: 15], [M: 27], [P: 53], [A: 56], [S: 105], 35/10, 37, 29, 108/10, [D: 41, [SHOWN: 36/500] | else: 31/500]"
#define PHOTO_TAIL "[V: 15], [D: 38, 34], [M: 27], 45, [P0: 50]"
#define AVIN_TAIL "59, 58, 55/700, 54/1700, 57, 60, 61"
// Separate groups, so every one of these four whose condition holds gets its steps, in this order.
#define AVIN_STOP_OTHERS "[M: 27], [D: 38, 34], [P: 53], [V: 15]"
// The word not inverts the single condition after it: with N4 true the list is just 70, otherwise
// 69 and then 70.
#define NAVO_END "[not N4: 69], 70"
#define NAVO_HALF_END "[N4: 70, 109 | else: 69, 70]"

// Sub-state rows for modes 4, 8 and 16 differ mainly by step 73, added for sub-state 2, 4 and 1 in
// that order. The TPEG branch also clears its request flag when taken, so the same request does
// not queue 38 twice.
const Row kMainMenu[] = {
    {0, nullptr, nullptr, -1, kTarget, "0, 1"},
    {1, nullptr, nullptr, -1, kTarget, "0"},
    {2, nullptr, nullptr, 2, kTarget, "page0, 0, 1"},
    {4, "01", nullptr, 4, kTarget, "35/10, 37/10, [TPEG: 38], 0, 1"},
    {4, "2", nullptr, 4, kTarget, "35/10, 37, [TPEG: 38], 0, 73, 1"},
    {8, "0123", nullptr, 8, kTarget, "16, 18, 0, 1"},
    {8, "4", nullptr, 8, kTarget, "16, 18, 0, 73, 1"},
    {16, "0", nullptr, 16, kTarget, "0, 1"},
    {16, "1", nullptr, 16, kTarget, "0, 73, 1"},
    {32, nullptr, nullptr, 32, kTarget, "53, 0, 1"},
    {64, nullptr, nullptr, 64, kTarget, "56, 0, 1"},
    {128, nullptr, nullptr, -1, kTarget, "105, 0, 1"},
    {256, nullptr, nullptr, kOrigin, kTarget, "0"},
    {512, nullptr, nullptr, 512, kTarget, "0, 1, 108, 76"},
    {4096, nullptr, nullptr, -1, kTarget, "0, 1, 108"},
    {32769, nullptr, nullptr, -1, kTarget, "0"},
};

// The tail macros are string literals joined to the text before them at compile time, so the comma
// and space at the end of a prefix such as "page0, " are part of the list and must stay.
const Row kMovie[] = {
    {1, nullptr, nullptr, 1, kTarget, "2, " MOVIE_TAIL},
    {2, nullptr, nullptr, 2, kTarget, "page0, " MOVIE_TAIL},
    {4, "01", nullptr, 4, kTarget, "35/10, 37/10, 38, 34, 16, 18, 8, 12/1000"},
    {4, "2", nullptr, 4, kTarget, "38, 34, 16, 18, 8, 73, 12/1000"},
    {8, "0", nullptr, -1, kTarget, "8"},
    {8, "123", nullptr, -1, kTarget, "8, 19, 17"},
    {8, "4", nullptr, -1, kTarget, "16, 18, 8, 73, [PLAY: 19/100, 17]"},
    {16, "0", nullptr, 16, kTarget, "27, 16, 18, 8, 12/1000"},
    {16, "1", nullptr, 16, kTarget, "27, 16, 18, 8, 73, 12/1000"},
    {32, nullptr, nullptr, 32, kTarget, "53, 16, 18, 8, 12/1000"},
    {64, nullptr, nullptr, 64, kTarget, "56, 16, 18, 8, 12/1000"},
    {128, nullptr, nullptr, -1, kTarget, "105, 2, " MOVIE_TAIL},
    {256, nullptr, nullptr, kOrigin, kTarget, "16, 18, 8, [V0: 12/1000 | PLAY: 19/100, 17]"},
    {512, nullptr, nullptr, 512, kTarget,
     "2, [M: 27], [D: 38, 34], [P: 53], 16, 18, 8, 108, 76, [V0: 12/1000 | PLAY: 19/100, 17], 76"},
    {32769, nullptr, nullptr, -1, kTarget, "2, " MOVIE_TAIL},
};

// Mode 8 needs the guard to separate its rows: sub-state 2 matches the first guarded row under N0
// and the second under N4. Sub-states 1 and 3 have a row only under N0. With no match, L and T
// stay untouched and just the end marker is queued.
const Row kMoviePip[] = {
    {1, nullptr, nullptr, 1, kTarget, "2, " MOVIE_PIP_TAIL},
    {2, nullptr, nullptr, 2, kTarget, "page0, " MOVIE_PIP_TAIL},
    {4, "1", nullptr, 4, kTarget, "38, 34, 16, 18, 72/100, 9, 108, 12/1000"},
    {4, "2", nullptr, 4, kTarget, "38, 34, 16, 18, 9, 12/1000"},
    {8, "0", nullptr, -1, kTarget, MOVIE_PIP_FROM_MOVIE},
    {8, "123", "N0", -1, kTarget, MOVIE_PIP_FROM_MOVIE},
    {8, "2", "N4", -1, kTarget, "72/100, hide1000, 9, [PLAY: 20], 108/300"},
    {8, "4", nullptr, -1, kTarget, "9, 72/100, hide1000, [PLAY: 20]"},
    {16, "0", nullptr, 16, kTarget, "27, 16, 18, 9, 72/100, hide1000, 108, 12/1000"},
    {16, "1", nullptr, 16, kTarget, "27, 16, 18, 9, 12/1000"},
    {32, nullptr, nullptr, 32, kTarget, "53, 16, 18, 72/100, 9, 108, 12/1000"},
    {64, nullptr, nullptr, 64, kTarget, "56, 16, 18, 70, 72/100, 9, 108, 12/1000, 20/300, 17"},
    {128, nullptr, nullptr, -1, kTarget, "105, 2, " MOVIE_PIP_TAIL},
    {256, nullptr, nullptr, kOrigin, kTarget,
     "16, 18, 72/100, 9, 108/300, [V0: 12/1000], [PLAY: 20/300, 17, hide1000]"},
    {512, nullptr, nullptr, 512, kTarget,
     "[D: 38, 34 | M: 27 | P: 53], 16, 18, 76/100, 72/100, 9, 108, [V0: 12/1000 | PLAY: 20/300, 17, hide1000]"},
    {32769, nullptr, nullptr, -1, kTarget, "2, " MOVIE_PIP_TAIL},
};

// The table target is -1, so rows that do go somewhere name mode 8 outright. No end marker follows
// these lists.
const Row kMovieLayout[] = {
    {8, "024", nullptr, -1, -1, "10, 21, 73"},
    {256, nullptr, nullptr, kOrigin, 8, "16, 18, 10"},
    {32769, nullptr, nullptr, -1, 8, "16, 18, 10, 21, 17"},
};

// An empty list is valid. For mode 16 with sub-state 0 the row still sets T to 16 and L to -1, and
// the end marker becomes the only queued step.
const Row kMusic[] = {
    {0, nullptr, nullptr, 1, kTarget, "2, " MUSIC_TAIL},
    {1, nullptr, nullptr, 1, kTarget, "2, " MUSIC_TAIL},
    {2, nullptr, nullptr, 2, kTarget, "page0, [V: 15 | D: 38, 34 | P: 53], 22, [M0: 24/1000]"},
    {4, "012", nullptr, 4, kTarget, "38, 34, 22, 73, [M0: 24/1000]"},
    {8, "0123", nullptr, 8, kTarget, "15, 22, [M0: 24/1000]"},
    {8, "4", nullptr, 8, kTarget, "15, 22, 73, [M0: 24/1000]"},
    {16, "0", nullptr, -1, kTarget, ""},
    {16, "1", nullptr, -1, kTarget, "22, 73"},
    {32, nullptr, nullptr, 32, kTarget, "53, 22, [M0: 24/1000]"},
    {64, nullptr, nullptr, 64, kTarget, "56, 22, 24/1000"},
    {128, nullptr, nullptr, -1, kTarget, "105, 2, " MUSIC_TAIL},
    {256, nullptr, nullptr, kOrigin, kTarget, "22"},
    {512, nullptr, nullptr, 512, kTarget, "[D: 38, 34 | V: 15 | P: 53], 22, 108, 76, [M0: 24/1000]"},
    {32769, nullptr, nullptr, -1, kTarget, "2, " MUSIC_TAIL},
};

// The groups on M choose between setting the hide delay or queuing nothing, and queuing 24 with
// its 1000 ms pause, depending on whether the music state is 4 at build time.
const Row kMusicPip[] = {
    {1, nullptr, nullptr, 1, kTarget, "2, " MUSIC_PIP_TAIL},
    {2, nullptr, nullptr, 2, kTarget, "page0, " MUSIC_PIP_TAIL},
    {4, "1", nullptr, 4, kTarget, "38, 34, [N0: 69], 72/100, 23, 108, [not M: 24/1000]"},
    {4, "2", nullptr, 4, kTarget, "38, 34, 23, 24/1000"},
    {8, "0123", nullptr, 8, kTarget, "15, [N0: 69], 72/100, 23, 108, [not M: 24/1000]"},
    {8, "4", nullptr, 8, kTarget, "15, 23, 24/1000"},
    {16, "0", nullptr, -1, kTarget, "[N0: 69], 72/100, hide1000, 23, 108"},
    {16, "1", nullptr, -1, kTarget, ""},
    {32, nullptr, nullptr, 32, kTarget, "53, [N0: 69], 72/100, 23, 108, [not M: 24/1000]"},
    {64, nullptr, nullptr, 64, kTarget, "56, [N0: 69], 72/100, 23, 108, [not M: 24/1000]"},
    {128, nullptr, nullptr, -1, kTarget, "105, 2, " MUSIC_PIP_TAIL},
    {256, nullptr, nullptr, kOrigin, kTarget, "72/100, 23, 108/500, [M0: 24/1000]"},
    {512, nullptr, nullptr, 512, kTarget,
     "[D: 38, 34 | V: 15 | P: 53], 76/100, 72/100, 23, 108/500, [M0: 24/1000 | else: hide1000]"},
    {32769, nullptr, nullptr, -1, kTarget, "2, " MUSIC_PIP_TAIL},
};

const Row kDmb[] = {
    {0, nullptr, nullptr, 1, kTarget, DMB_START},
    {1, nullptr, nullptr, 1, kTarget, DMB_START},
    {2, nullptr, nullptr, 2, kTarget, DMB_START},
    {4, "01", nullptr, 1, kTarget, DMB_START},
    {4, "2", nullptr, -1, kTarget, "35/500, 37/10, 28, 73, 40, [SHOWN: 36]"},
    {8, nullptr, nullptr, 8, kTarget, DMB_START},
    {16, nullptr, nullptr, 16, kTarget, DMB_START},
    {32, nullptr, nullptr, 32, kTarget, DMB_START},
    {64, nullptr, nullptr, 64, kTarget, DMB_START},
    {128, nullptr, nullptr, 128, kTarget, DMB_START},
    {256, nullptr, nullptr, kOrigin, kTarget, "35/10, 37, 28, [D: 40, [SHOWN: 36/500] | else: 31/500]"},
    {512, nullptr, nullptr, 512, kTarget, DMB_START},
    {32769, nullptr, nullptr, -1, kTarget,
     "2, [M: 27], [V: 15], [P: 53], [A: 56], [S: 105], 35/10, 37, 28/10, 73/10, [D: 40, [SHOWN: 36/500] | else: "
     "31/500]"},
};

// The mode 4 row stands after mode 128, which is harmless because order matters only among rows
// that can match the same mode.
const Row kDmbPip[] = {
    {1, nullptr, nullptr, 1, kTarget, DMB_HALF_START},
    {2, nullptr, nullptr, 2, kTarget, DMB_HALF_START},
    {8, "0123", nullptr, 8, kTarget, DMB_HALF_START},
    {8, "4", nullptr, 8, kTarget, DMB_HALF_SWITCH},
    {16, "0", nullptr, 16, kTarget, DMB_HALF_START},
    {16, "1", nullptr, 16, kTarget, DMB_HALF_SWITCH},
    {32, nullptr, nullptr, 32, kTarget, DMB_HALF_START},
    {64, nullptr, nullptr, 64, kTarget, DMB_HALF_START},
    {128, nullptr, nullptr, 128, kTarget, DMB_HALF_START},
    {4, "01", nullptr, -1, kTarget, "35, 37, [N0: 69], 72/30, hide1000, 29, 41, 108/10, [SHOWN: 36]"},
    {256, nullptr, nullptr, kOrigin, kTarget,
     "35/10, 18/10, 29, 72/200, 29, 108/500, [D: 41, [SHOWN: 36], hide1000 | else: 31]"},
    {512, nullptr, nullptr, 512, kTarget,
     "2, [V: 15 | M: 27 | P: 53 | A: 56 | S: 105], 35, 37/10, 72, 29, 108/10, 76, [D: 41, [SHOWN: 36] | else: 31]"},
    {32769, nullptr, nullptr, -1, kTarget, DMB_HALF_START},
};

const Row kDmbLayout[] = {
    {4, "2", nullptr, -1, -1, "73, 44, 43, [SHOWN: 36]"},
    {4, "0", nullptr, -1, -1, "44, 43"},
    {32769, nullptr, nullptr, -1, 4,
     "2, [M: 27], [V: 15], [P: 53], [A: 56], [S: 105], 35/10, 37, 43/10, [D: 44, 43, [SHOWN: 36/500] | else: "
     "31/500]"},
};

// For mode 32 both L and T are kept and nothing but the end marker is added. The mode 256 row has
// an empty list too, but still sets L from the origin and T to 32. In the last row lParam picks
// the step, and several values lead to 45 because an lp word names a single number.
const Row kPhoto[] = {
    {1, nullptr, nullptr, 1, kTarget, "2, " PHOTO_TAIL},
    {2, nullptr, nullptr, 2, kTarget, "page0, " PHOTO_TAIL},
    {4, "01", nullptr, 4, kTarget, "38, 34, 45, 50"},
    {4, "2", nullptr, 4, kTarget, "38, 34, 45, 73, 50"},
    {8, "0123", nullptr, 8, kTarget, "15, 45, 50"},
    {8, "4", nullptr, 8, kTarget, "15, 45, 73, 50"},
    {16, "0", nullptr, 16, kTarget, "27, 45, 50"},
    {16, "1", nullptr, 16, kTarget, "27, 45, 73, 50"},
    {32, nullptr, nullptr, kKeep, kKeep, ""},
    {64, nullptr, nullptr, 64, kTarget, "56, 45, 50"},
    {128, nullptr, nullptr, -1, kTarget, "105, 2, " PHOTO_TAIL},
    {256, nullptr, nullptr, kOrigin, kTarget, ""},
    {512, nullptr, nullptr, 512, kTarget, "[V: 15], [M: 27], [D: 38, 34], 45, 108, 76, 50"},
    {32769, nullptr, nullptr, -1, kTarget,
     "2, [V: 15], [D: 38, 34], [M: 27], [lp8: 45 | lp11: 45 | lp12: 45 | lp9: 46 | lp10: 48 | lp13: 49], [P0: 50]"},
};

const Row kAvin[] = {
    {1, nullptr, nullptr, 1, kTarget, "2, " AVIN_STOP_OTHERS ", 59, 58, 55/700, 57/300, 54/1500, 60, 61"},
    {2, nullptr, nullptr, 2, kTarget, "page0, 2, " AVIN_STOP_OTHERS ", " AVIN_TAIL},
    {4, "01", nullptr, 4, kTarget, "2, 38, 34, " AVIN_TAIL},
    {4, "2", nullptr, 4, kTarget, "2, 38, 34, " AVIN_TAIL ", 73"},
    {8, "0123", nullptr, 8, kTarget, "2, 15/1000, " AVIN_TAIL},
    {8, "4", nullptr, 8, kTarget, "2, 15, " AVIN_TAIL ", 73"},
    {16, "0", nullptr, 16, kTarget, "2, 27, " AVIN_TAIL},
    {16, "1", nullptr, 16, kTarget, "2, 27, " AVIN_TAIL ", 73"},
    {32, nullptr, nullptr, 32, kTarget, "2, 53, " AVIN_TAIL},
    {64, nullptr, nullptr, -1, kTarget, "111"},
    {128, nullptr, nullptr, -1, kTarget, "105, 2, " AVIN_STOP_OTHERS ", " AVIN_TAIL},
    {256, nullptr, nullptr, kOrigin, kTarget, ""},
    {512, nullptr, nullptr, 512, kTarget, "2, " AVIN_STOP_OTHERS ", 59, 58, 55/700, 54/1700, 108, 76, 57, 60, 61"},
    {32769, nullptr, nullptr, -1, kTarget, "54/1700, 57, 60"},
};

#define AVIN_ADJUST_STEPS AVIN_STOP_OTHERS ", 66, 65, 63/700, 64/300, 62/1500, 67"
// Has rows for modes 2 and 64 alone. From another mode the scenario is begun, yet no steps, target
// or end marker are added.
const Row kAvinAdjust[] = {
    {2, nullptr, nullptr, 1, kTarget, AVIN_ADJUST_STEPS},
    {64, nullptr, nullptr, 1, kTarget, AVIN_ADJUST_STEPS},
};

// Without an end marker, the list ends with the row's own last step. From mode 1, lParam values 1
// to 4 append one of the steps 77 to 80, and other values append none.
const Row kNavo[] = {
    {0, nullptr, nullptr, 1, kTarget, "2, 73, 37, 18, [not N4: 69], 70/100"},
    {1, nullptr, nullptr, 1, kTarget,
     "2, 73, 37, 18, [not N4: 69], 70/100, [lp1: 77 | lp2: 78 | lp3: 79 | lp4: 80]"},
    {2, nullptr, nullptr, 2, kTarget, "page0, 73, 37, 38, 18, " NAVO_END},
    {4, "01", nullptr, 4, kTarget, "35/50, 37, 73, [TPEG: 38], 18, " NAVO_END},
    {4, "2", nullptr, 4, kTarget, "35/10, 37, [TPEG: 38], 18, 73, " NAVO_HALF_END},
    {8, "0123", nullptr, 8, kTarget, "16/50, 73, 37, 38, 18, " NAVO_END},
    {8, "4", nullptr, 8, kTarget, "16, 73, 37, 38, 18, " NAVO_HALF_END},
    {16, "0", nullptr, 16, kTarget, "73, 37, 38, 18, " NAVO_END},
    {16, "1", nullptr, 16, kTarget, "73, 37, 38, 18, " NAVO_HALF_END},
    {32, nullptr, nullptr, 32, kTarget, "73, 37, 38, 34, 18, " NAVO_END},
    {64, "0", nullptr, 64, kTarget, "73, 56, 37, 38, 34, 18, " NAVO_END},
    {64, "1", nullptr, 64, kTarget, "park0, 66, 65, 68, " NAVO_END},
    {128, nullptr, nullptr, -1, kTarget, "105, 2, 73, 37, 38, 34, 18, " NAVO_END},
    {256, nullptr, nullptr, kOrigin, kTarget, "73, " NAVO_END},
    {512, nullptr, nullptr, -1, kTarget, "70"},
    {32769, nullptr, nullptr, -1, kTarget, "2, 73, 37, 18, [not N4: 69], 70/1000"},
};

// From mode 256 lParam 0 to 4 selects steps 3 to 7. The last row offers 0 to 3, so a 4 there
// queues step 2 alone.
const Row kSetting[] = {
    {1, nullptr, nullptr, 1, kTarget, "2, 3"},
    {2, nullptr, nullptr, -1, kTarget, "page0"},
    {4, "012", nullptr, 4, kTarget, "35/10, 37/10, 3"},
    {8, "0123", nullptr, 8, kTarget, "16, 18, 3"},
    {8, "4", nullptr, 8, kTarget, "13, 18, 3"},
    {16, "0", nullptr, 16, kTarget, "3"},
    {16, "1", nullptr, 16, kTarget, "3, 73"},
    {32, nullptr, nullptr, 32, kTarget, "3"},
    {64, "0", nullptr, 64, kTarget, "3"},
    {64, "1", nullptr, -1, kTarget, "66, 65, 68, 3"},
    {128, nullptr, nullptr, -1, kTarget, "105, 3"},
    {256, nullptr, nullptr, kOrigin, kTarget, "[lp0: 3 | lp1: 4 | lp2: 5 | lp3: 6 | lp4: 7]"},
    {512, nullptr, nullptr, 512, kTarget, "3, 76"},
    {32769, nullptr, nullptr, -1, kTarget, "2, [lp0: 3 | lp1: 4 | lp2: 5 | lp3: 6]"},
};

const Row kScreenSaver[] = {
    {1, nullptr, nullptr, 128, 128, "104"},
    {32769, nullptr, nullptr, -1, 1, "0"},
};

// Popup rows: "show" queues the show steps of the kind in lParam and sets
// L -1, T 256; "lt" sets L -1, T 256 alone; "notarget" L -1, T -1.
const Row kPopup[] = {
    {1, nullptr, nullptr, kKeep, kKeep,
     "[k0.11.13.14.15.16.19.20: show | k12: show, notarget | k7.8: 2, [V: 15 | M: 27 | P: 53], show | "
     "k9.10: 2, [D: 38, 34 | M: 27 | P: 53], show]"},
    {2, nullptr, nullptr, kKeep, kKeep,
     "page0, [k0.1.2.11.13.14.15.16.21.22: show | k12: show, notarget | k7.8: [V: 15 | M: 27 | P: 53], show | "
     "k9.10: [D: 38, 34 | M: 27 | P: 53], show]"},
    {4, "01", nullptr, kKeep, kKeep, "[k0.11.12: show | k9.10: 35/10, 38, 34, show]"},
    {4, "2", nullptr, kKeep, kKeep, "[k11: show | k9.10: 38, 34, show, 73]"},
    {8, "0123", nullptr, kKeep, kKeep, "[k0.11.12.13.14.15.16: show | k7.8: 15, show]"},
    {8, "4", nullptr, kKeep, kKeep, "[k11.15.16: show | k7.8: 15, show, 73 | k13.14: show, 73]"},
    {16, "0", nullptr, kKeep, kKeep, "[k0.11.12: show | k7.8.9.10: 27, show]"},
    {16, "1", nullptr, kKeep, kKeep, "[k11: show | k7.8.9.10: 27, show], 73"},
    {32, nullptr, nullptr, kKeep, kKeep, "[k0.11.12: show | k7.8.9.10: 53, show]"},
    {64, "0", nullptr, kKeep, kKeep, "[k0.11.12: show | k7.8.9.10: 56, show]"},
    {64, "1", nullptr, kKeep, kKeep, "[k7.8.11: park0, 66, 65, 68, show]"},
    {128, nullptr, nullptr, kKeep, kKeep, "lt, 105, [k7.9.13: show]"},
    {256, nullptr, nullptr, kKeep, kKeep, ""},
    {512, nullptr, nullptr, kKeep, kKeep,
     "lt, [k11.13.14.15.16: show | k7.8: [V: 15 | M: 27 | P: 53], show | k9: [D: 38, 34 | M: 27 | P: 53], show | "
     "k10: [D: 38, 34/500 | M: 27 | P: 53], show], 108, 76"},
};

// The show steps of each popup kind.
const char* PopupShowSteps(int kind) {
  // Kinds without a case give null, and the word show then queues nothing and leaves L and T as
  // they were. The texts use the same notation as the rows, so kind 15 queues 72 with a 100 ms
  // pause and then 96. CheckScenarioTables scans kinds 0 to 22, so a higher kind needs that bound
  // raised.
  switch (kind) {
    case 0: return "2, 91";
    case 1: return "90";
    case 2: return "89";
    case 7: return "87";
    case 8: return "88";
    case 9: return "85";
    case 10: return "86";
    case 11: return "92";
    case 12: return "2, 93";
    case 13: return "94";
    case 14: return "95";
    case 15: return "72/100, 96";
    case 16: return "72/100, 97";
    case 19: return "98";
    case 20: return "99";
    case 21: return "100";
    case 22: return "101";
    default: return nullptr;
  }
}

// Applies in mode 512 alone and sets both L and T to -1.
const Row kNavoLayout[] = {{512, nullptr, nullptr, -1, -1, "107"}};
const Row kEwsPopup[] = {{kAny, nullptr, nullptr, -1, ID_EWS_POPUP_MODE, "106/1000"}};
// Its table has no prologue, so it is applied whatever state the controller is in and without
// BeginScenario, and its step joins whatever the controller already holds.
const Row kMainMenuDirect[] = {{kAny, nullptr, nullptr, -1, 1, "0"}};

// The count comes from sizeof on the array itself, so the rows argument must be a real array. A
// pointer would compile and give a wrong count.
#define TABLE(target, prologue, end, rows) Table{target, prologue, end, rows, sizeof(rows) / sizeof(rows[0])}
// The index is the scenario id, so the order is fixed. The empty entries at 17, 18 and 20 hold the
// places of ids that BuildScenario handles or refuses before looking here, and a count of 0 makes
// loops over the tables pass them by.
const Table kTables[22] = {
    TABLE(1, true, true, kMainMenu),
    TABLE(8, true, true, kMovie),
    TABLE(8, true, true, kMoviePip),
    TABLE(-1, true, false, kMovieLayout),
    TABLE(16, true, true, kMusic),
    TABLE(16, true, true, kMusicPip),
    TABLE(4, true, true, kDmb),
    TABLE(4, true, true, kDmbPip),
    TABLE(-1, true, true, kDmbLayout),
    TABLE(32, true, true, kPhoto),
    TABLE(64, true, true, kAvin),
    TABLE(64, true, false, kAvinAdjust),
    TABLE(512, true, false, kNavo),
    TABLE(2, true, false, kSetting),
    TABLE(128, true, false, kScreenSaver),
    TABLE(256, true, false, kPopup),
    TABLE(-1, true, false, kNavoLayout),
    Table{-1, false, false, nullptr, 0},  // SCENARIO_DMB_RESTORE: code below
    Table{-1, false, false, nullptr, 0},  // SCENARIO_NAVO_RETURN: code below
    TABLE(-1, true, false, kEwsPopup),
    Table{-1, false, false, nullptr, 0},  // 20 is the runner's
    TABLE(-1, false, false, kMainMenuDirect),
};

// ---------------------------------------------------------------------------
// The interpreter.

// The sub-state a row of that mode names.
int SubState(int mode) {
  // Read live from the owning controller, so the value is that of the moment of building. Modes
  // without a case give 0, which means a sub word or a row's digit list sees them as sub-state 0.
  switch (mode) {
    case 4: return int(g_DMBController.m_nLayout);
    case 8: return int(g_MovieData.m_nScreenMode);
    case 16: return int(g_MusicData.m_nLayout);
    case 64: return int(g_AvinController.GetSubState());
    default: return 0;
  }
}

// Recursive descent over one text: List, Item and Group call each other and share the cursor m_p.
// Each takes a run flag, and text in a branch not taken is still parsed with run false. That keeps
// the cursor in step and lets a check reach every branch. An object holds one text's cursor, so
// nested texts need another object.
class Interpreter {
 public:
  // With run false the object parses and checks words without queuing steps or touching any
  // controller, which is how RowMatches and CheckScenarioTables use it.
  Interpreter(ScenarioController& c, int lParam, int mode, int target, bool run)
      : m_c(c), m_lParam(lParam), m_mode(mode), m_target(target), m_run(run) {}

  // Reads one step list; false when it is not well formed.
  bool Run(const char* text) {
    m_p = text;
    List(m_run);
    Space();
    // List stops quietly at a closing bracket or a bar, so a stray one at the top level is caught
    // here. Steps queued before a bad spot are not taken back.
    if (*m_p != 0) Fail();
    return m_ok;
  }
  bool Condition(const char* word) { return Evaluate(word, true); }

  // ApplyTable presets these two from the row, the words lt, notarget and show may overwrite them,
  // and ApplyTable reads them once Run is done. A later word wins over an earlier one.
  int m_leaving = kKeep;
  int m_rowTarget = kKeep;

 private:
  // Reports the first failure only, then moves the cursor to the terminating zero so that the
  // unwinding callers find nothing more to read.
  void Fail() {
    if (m_ok) platform::DebugPrintf("scenario table: bad list near \"%s\"\n", m_p);
    m_ok = false;
    m_p += std::strlen(m_p);
  }
  void Space() {
    while (*m_p == ' ') ++m_p;
  }
  bool Word(char* out, size_t size) {
    Space();
    size_t n = 0;
    // One place is kept for the terminating zero, so a 32-byte buffer takes 31 characters. The
    // longest word in the tables, the kind list of the mode 2 popup row, has 27. A longer one
    // would be cut and its remainder would then fail the colon test in Group.
    while ((std::isalnum(static_cast<unsigned char>(*m_p)) || *m_p == '.' || *m_p == '-') && n + 1 < size)
      out[n++] = *m_p++;
    out[n] = 0;
    return n > 0;
  }
  int Number() {
    char* end = nullptr;
    // Without digits strtol returns 0 and leaves the cursor where it was, so a slash with no
    // number after it reads as no pause.
    long v = std::strtol(m_p, &end, 10);
    m_p = end;
    return int(v);
  }

  // list := item (',' item)*, up to ']', '|' or the end.
  void List(bool run) {
    Space();
    // An empty list is accepted, both for a whole row and for a branch. Whoever called decides
    // whether the character that stopped it is legal.
    if (*m_p == 0 || *m_p == ']' || *m_p == '|') return;
    for (;;) {
      Item(run);
      if (!m_ok) return;
      Space();
      // Anything other than a comma ends the list without an error here; Group or Run then judges
      // that character.
      if (*m_p != ',') return;
      ++m_p;
    }
  }

  void Item(bool run) {
    Space();
    // A leading digit always means a step, so no action word may begin with one. For 12/1000 the
    // first Number stops at the slash and the second gives the pause of 1000.
    if (std::isdigit(static_cast<unsigned char>(*m_p))) {
      int step = Number();
      int delay = 0;
      if (*m_p == '/') {
        ++m_p;
        delay = Number();
      }
      if (run) m_c.AddStep(UINT(step), delay);
      return;
    }
    if (*m_p == '[') {
      ++m_p;
      Group(run);
      return;
    }
    char word[32];
    if (!Word(word, sizeof word)) return Fail();
    if (!Action(word, run)) Fail();
  }

  // group := branch ('|' branch)* ']' ; branch := cond ':' list.
  void Group(bool run) {
    // Set once a branch has been chosen. With both V and M true, [V: 15 | M: 27] queues 15, and
    // the M branch is parsed without effect.
    bool taken = false;
    for (;;) {
      char word[32];
      if (!Word(word, sizeof word)) return Fail();
      bool negate = std::strcmp(word, "not") == 0;
      if (negate && !Word(word, sizeof word)) return Fail();
      Space();
      if (*m_p != ':') return Fail();
      ++m_p;
      bool holds = false;
      // Conditions after the chosen branch, or inside a skipped list, are not evaluated for their
      // value; their words are still checked so that a misspelt one is found.
      if (run && !taken) {
        holds = Evaluate(word, false);
        if (negate) holds = !holds;
        // An unknown word evaluates to false, which not would turn into true. Leaving here keeps
        // such a branch from being run.
        if (!m_ok) return;
      } else if (!Known(word)) {
        return Fail();
      }
      bool take = run && !taken && holds;
      // The T-DMB screen's request is used up by the branch that queues 38 for it.
      if (take && std::strcmp(word, "TPEG") == 0) g_DMBScreenState.m_bStopToTpegOnly = 0;
      // Called even for a branch that is not taken, because the cursor has to reach the next bar
      // or closing bracket.
      List(take);
      if (!m_ok) return;
      taken = taken || take;
      Space();
      if (*m_p == '|') {
        ++m_p;
        continue;
      }
      if (*m_p == ']') {
        ++m_p;
        return;
      }
      return Fail();
    }
  }

  bool Known(const char* word) {
    // Evaluate signals an unknown word through m_ok, so the flag is saved, read as the answer and
    // put back. Its return value is ignored, since a false condition is still a known one. Group
    // then calls Fail, which reports the position.
    bool saved = m_ok;
    Evaluate(word, true);
    bool known = m_ok;
    m_ok = saved;
    return known;
  }

  // The condition's value while building; probe only checks the word.
  bool Evaluate(const char* w, bool probe) {
    auto is = [w](const char* name) { return std::strcmp(w, name) == 0; };
    const UINT avin = g_AvinController.GetState();
    if (is("else")) return true;
    // State 4 and state 0 have separate words, and a controller in some other state satisfies
    // neither. That is why a group on V0 can fall through to PLAY, or to nothing.
    if (is("V")) return g_MovieController.m_nState == 4;
    if (is("V0")) return g_MovieController.m_nState == 0;
    if (is("M")) return g_MusicController.m_nState == 4;
    if (is("M0")) return g_MusicController.m_nState == 0;
    if (is("D")) return g_DMBController.m_nState == 4;
    if (is("P")) return g_PhotoController.m_nState == 4;
    if (is("P0")) return g_PhotoController.m_nState == 0;
    if (is("A")) return avin == 4;
    if (is("A0")) return avin == 4 && g_AvinController.GetSubState() == 0;
    if (is("A1")) return avin == 4 && g_AvinController.GetSubState() == 1;
    if (is("S")) return g_ScreenSaverController.m_nState == 4;
    if (is("N0")) return g_NavoController.m_nState == 0;
    if (is("N4")) return g_NavoController.m_nState == 4;
    if (is("PLAY")) return g_MoviePlayCtl.GetPlayState() != 0;
    if (is("SHOWN")) return g_DMBController.IsVideoShown() != 0;
    if (is("TPEG")) return g_DMBScreenState.m_bStopToTpegOnly != 0;
    // The T-DMB screen is in another layout than its main one, shown from elsewhere.
    if (is("lay")) return g_DMBController.m_nLayout != 0 && m_mode != ID_DMB_VIEW;
    // The whole number after the prefix is compared, so lp1 does not match an lParam of 11.
    if (w[0] == 'l' && w[1] == 'p' && std::isdigit(static_cast<unsigned char>(w[2])))
      return m_lParam == std::atoi(w + 2);
    if (w[0] == 's' && w[1] == 'u' && w[2] == 'b' && std::isdigit(static_cast<unsigned char>(w[3])))
      return SubState(m_mode) == std::atoi(w + 3);
    if (w[0] == 'k' && std::isdigit(static_cast<unsigned char>(w[1]))) {
      for (const char* q = w + 1; *q;) {
        // atoi stops at the dot, so k7.8 with lParam 8 first yields 7, moves past the dot, then
        // yields 8 and matches.
        if (std::atoi(q) == m_lParam) return true;
        while (*q && *q != '.') ++q;
        if (*q == '.') ++q;
      }
      // A kind list without a match is an ordinary false, so m_ok must stay as it is.
      return false;
    }
    if (!probe || m_ok) {
      platform::DebugPrintf("scenario table: unknown condition \"%s\"\n", w);
    }
    // Sets the flag directly instead of calling Fail, so the cursor stays put and Known can undo
    // the result.
    m_ok = false;
    return false;
  }

  bool Action(const char* w, bool run) {
    auto is = [w](const char* name) { return std::strcmp(w, name) == 0; };
    if (is("page0")) {
      // Like the other setting words, this takes effect during the build, ahead of the queued
      // steps, wherever it stands in the list.
      if (run) g_SettingController.m_nPage = 0;
    } else if (is("hide1000")) {
      if (run) g_NavoController.m_nChromakeyHideDelay = 1000;
    } else if (is("restore")) {
      if (run) g_MovieController.RestoreMainView();
    } else if (is("park0")) {
      if (run) SetChangeParkingLineMode(FALSE);
    } else if (is("lt")) {
      // The comma operator keeps both assignments under the one condition. Written with a
      // semicolon, the second would also happen during a check.
      if (run) m_leaving = -1, m_rowTarget = ID_POPUP_VIEW;
    } else if (is("notarget")) {
      // Has to follow show in a list, as it does for kind 12: show sets T to 256 and this then
      // makes it -1. The other way round 256 would remain.
      if (run) m_leaving = -1, m_rowTarget = -1;
    } else if (is("show")) {
      // A check stops here, before lParam is used as a kind. The show texts are checked on their
      // own by CheckScenarioTables.
      if (!run) return true;
      const char* steps = PopupShowSteps(m_lParam);
      if (!steps) return true;
      m_leaving = -1, m_rowTarget = ID_POPUP_VIEW;
      // A second interpreter is needed because this one's cursor is in the middle of the row. It
      // adds to the same controller, so its steps land exactly where show stands. Its own L and T
      // are dropped, but a bad text still marks the outer list as failed.
      Interpreter inner(m_c, m_lParam, m_mode, m_target, true);
      if (!inner.Run(steps)) m_ok = false;
    } else {
      return false;
    }
    return true;
  }

  ScenarioController& m_c;
  int m_lParam;
  int m_mode;
  int m_target;
  bool m_run;
  const char* m_p = "";
  bool m_ok = true;
};

// Mode, sub-state digits and guard must all agree; a null sub or guard counts as agreement.
bool RowMatches(const Row& row, int mode) {
  if (row.mode != kAny && row.mode != mode) return false;
  if (row.sub) {
    char digit = char('0' + SubState(mode));
    // A sub-state above 9 has no single digit and could otherwise be compared as some other
    // character. Sub-state 2 becomes the character 2 and is found in "012".
    if (SubState(mode) > 9 || !std::strchr(row.sub, digit)) return false;
  }
  if (row.guard) {
    // The guard is evaluated with lParam 0, so a guard can test controller states but not the
    // caller's lParam. An unknown word makes the row not match.
    Interpreter probe(g_ScenarioController, 0, mode, 0, false);
    if (!probe.Condition(row.guard)) return false;
  }
  return true;
}

// The first row for the current mode: its steps queued, L and T set.
void ApplyTable(ScenarioController& c, const Table& table, int lParam) {
  int mode = int(g_GeneralConfigData.GetCurrentMode());
  // Taken before the row is run, so the flag logic further down works from the sub-state that was
  // current when the build began.
  const bool adjusting = mode == ID_AVIN_VIEW && g_AvinController.GetSubState() == 1;
  for (size_t i = 0; i < table.count; ++i) {
    const Row& row = table.rows[i];
    if (!RowMatches(row, mode)) continue;
    int target = row.target == kTarget ? table.target : row.target;
    Interpreter run(c, lParam, mode, target, true);
    // Preset before Run so that an ordinary row gets its own target while words inside the list
    // can still replace it.
    run.m_rowTarget = target;
    // Falls back to the origin's previous mode when the row returns to the origin itself. For
    // origin 16 with previous mode 1, the music table, whose target is 16, leaves 1, and the movie
    // table, whose target is 8, leaves 16.
    if (row.leaving == kOrigin)
      run.m_leaving = int(g_nPopupOriginMode) == target ? int(g_nPopupOriginPrevMode) : int(g_nPopupOriginMode);
    else
      run.m_leaving = row.leaving;
    run.Run(row.steps);
    if (run.m_leaving != kKeep) c.m_nLeavingMode = run.m_leaving;
    if (run.m_rowTarget != kKeep) c.SetTargetMode(run.m_rowTarget);
    // The settings screen's two flags follow the screen being left.
    int to = c.m_nTargetMode;
    // A target of -1 names no mode, so neither flag changes for such a row even though L or steps
    // may have been set.
    if (mode == ID_SETTING_VIEW && to >= 0 && to != ID_SETTING_VIEW) g_SettingController.m_nAfterReset = 0;
    if (adjusting && to >= 0 && to != ID_AVIN_VIEW) g_SettingController.m_bReturnToMainMenu = 1;
    // Ends the search at the first match; without it, later rows for the same mode would add their
    // steps too.
    break;
  }
}

void DmbRestore(ScenarioController& c) {
  UINT state = c.GetState();
  UINT mode = g_GeneralConfigData.GetCurrentMode();
  // Only a scenario that runs or waits gets the steps: a blocked controller
  // has none, and the next scenario starts on an empty queue.
  if ((state == SCSTATE_RUNNING || state == SCSTATE_SUSPENDED) &&
      (mode == UINT(ID_DMB_VIEW) || c.m_nTargetMode == ID_DMB_VIEW)) {
    // Looked up before anything is added. If neither step is queued, the render step goes first
    // with its 1000 ms pause and the enable step follows. If just the enable step is queued, the
    // render step is appended behind it and the enable step is not repeated.
    BOOL enablePending = c.HasQueuedStep(SCSTEP_DMB_ENABLE_SCREEN);
    if (!c.HasQueuedStep(SCSTEP_DMB_SET_RENDER_SHOW)) c.AddStep(SCSTEP_DMB_SET_RENDER_SHOW, 1000);
    if (!enablePending) c.AddStep(SCSTEP_DMB_ENABLE_SCREEN, 0);
  } else if (state == SCSTATE_IDLE && mode == UINT(ID_DMB_VIEW)) {
    // With no scenario under way there is no queue to extend, so the work is done directly, and
    // only while the T-DMB screen is the current mode.
    c.DmbSetRenderShow();
    g_DMBView.UpdateGUIForPlayingMode();
  }
}

void NavoReturn(ScenarioController& c) {
  // Redirects a scenario already under way and queues nothing itself. An idle controller, or one
  // that already has the full-screen step queued, is left alone.
  if (c.GetState() != SCSTATE_IDLE && !c.HasQueuedStep(SCSTEP_NAVO_SET_FULL)) c.SetTargetMode(ID_NAVO_VIEW);
}

}  // namespace

// Turns a scenario id into queued steps plus L and T. The two special ids go first because they
// adjust a scenario in progress and would fail the idle test. The rest pass the prologue, the
// bookkeeping that rows depend on, ApplyTable and finally the end marker, in that order.
void BuildScenario(ScenarioController& c, UINT id, int lParam) {
  if (id == SCENARIO_DMB_RESTORE) return DmbRestore(c);
  if (id == SCENARIO_NAVO_RETURN) return NavoReturn(c);
  // The bound has to match the size of kTables, which is indexed by id just below.
  if (id >= 22 || id == SCENARIO_RUN_NEXT_STEP) return;
  const Table& table = kTables[id];
  UINT mode = g_GeneralConfigData.GetCurrentMode();
  if (table.prologue) {
    // A request made while another scenario is active is dropped without a trace: nothing is
    // queued or remembered for later.
    if (c.GetState() != SCSTATE_IDLE) return;
    // This one start from the screen saver leaves the drive recorder on screen.
    if (id == SCENARIO_MAINMENU && mode == UINT(ID_SCREENSAVER_VIEW)) g_bRecorderLeaveOnStart = 0;
    // Has to precede ApplyTable, which adds steps to the scenario begun here.
    c.BeginScenario();
  }
  // Stored at this point because the scenario that later leaves the popup sees 256 as the current
  // mode and can no longer tell where the popup came from.
  if (id == SCENARIO_POPUP) {
    g_nPopupOriginPrevMode = g_GeneralConfigData.GetPrevMode();
    g_nPopupOriginMode = mode;
  }
  // Cleared before ApplyTable, which may set it again. Entering the settings from mode 64 in
  // sub-state 1 therefore ends with the flag at 1, and from elsewhere with 0.
  if (id == SCENARIO_SETTING) g_SettingController.m_bReturnToMainMenu = 0;
  // Modes outside the list go on to the normal T-DMB rows even with the warning on.
  if (id == SCENARIO_DMB && g_GeneralConfigData.IsWarningOn()) {
    switch (mode) {
      case 1: case 8: case 16: case 32: case 64: case 128: case 512:
        // The driving warning instead, by the popup's rows for kind 7.
        ApplyTable(c, kTables[SCENARIO_POPUP], 7);
        // Added by hand because the popup table carries no end marker and the return skips the one
        // belonging to the T-DMB table.
        c.AddStep(SCSTEP_END, 0);
        return;
      default:
        break;
    }
  }
  ApplyTable(c, table, lParam);
  if (table.endMarker) c.AddStep(SCSTEP_END, 0);
}

namespace omnideck {
// Every row of every table read without acting: false when one is not well formed.
bool CheckScenarioTables() {
  // Just the step lists are parsed; the sub and guard fields are not read. Since branches not
  // taken are parsed as well, the result does not depend on the current state of any controller.
  for (const Table& t : kTables)
    for (size_t i = 0; i < t.count; ++i) {
      Interpreter probe(g_ScenarioController, 0, t.rows[i].mode, 0, false);
      if (!probe.Run(t.rows[i].steps)) return false;
    }
  // The show texts need their own pass because a check of the popup rows stops at the word show.
  // Kinds without a text are skipped and do not count as errors.
  for (int kind = 0; kind < 23; ++kind)
    if (const char* steps = PopupShowSteps(kind)) {
      Interpreter probe(g_ScenarioController, kind, 0, 0, false);
      if (!probe.Run(steps)) return false;
    }
  return true;
}
}  // namespace omnideck
