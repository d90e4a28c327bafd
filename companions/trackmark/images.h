// Trackmark's image table, apart so the skin generator can draw it.
#pragma once

#include "framework/skin.h"

// Ids 1 to 22 between two blank rows of id 0, which are never loaded.
constexpr int kTrackmarkImageRows = 24;
extern SKIN_IMAGE g_TrackmarkImages[kTrackmarkImageRows];
