// AlertPane's image table, apart so the skin generator can draw it.
#pragma once

#include "framework/skin.h"

// Ids 0 to 6, then a blank row of id 7 that is never loaded.
constexpr int kAlertPaneImageRows = 8;
extern SKIN_IMAGE g_AlertPaneImages[kAlertPaneImageRows];
