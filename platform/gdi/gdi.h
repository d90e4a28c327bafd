// Drawing: device contexts, objects, bitmaps, blits, shapes and text.
#pragma once

#include "gdi/dc.h"
#include "gdi/bitmaps.h"
#include "gdi/text.h"
