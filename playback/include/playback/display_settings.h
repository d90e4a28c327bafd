// The platform's display settings: whether the scaler and video-codec drivers
// exist, whether the unit drives two displays, where each scaler path puts its
// picture (the driver keys under HKEY_LOCAL_MACHINE), and the video decoder's
// input on "VDC1:". No state of its own.
#pragma once

#include "kernel/types.h"

// One scaler path's placement: the values of "Drivers\BuiltIn\MSC\<path>".
typedef struct tagDISP_INFO {
  LONG left, top, right, bottom;
  LONG LCDC;   // display controller
  LONG Image;  // layer on that controller
  LONG Use;    // 1 while the path is taken
} DISP_INFO;
static_assert(sizeof(DISP_INFO) == 28);

// The scaler paths in table order, ended by an empty entry; the index is that
// of the seven-record display tables.
extern const WCHAR* const g_DispPathTable[8];
constexpr int kDispPathCount = 7;
constexpr int kDispPathCam1 = 4;

// Both "Drivers\BuiltIn\MSC" and "Drivers\BuiltIn\VCU" open.
bool IsScalerPresent();
bool IsIRDPresent();
// "MultiDisplay" / "useVRM" of the scaler key, false without the scaler.
bool GetMultiDisplay();
bool GetUseVRM();
// Both write only with the scaler present, and return false.
bool SetMultiDisplay(BYTE value);
bool SetUseVRM(int value);
// Opens the scaler key without the scaler test: with bSet 1 writes
// "MultiDisplay" and returns false, else returns "MultiDisplay" != 0.
bool AccessMultiDisplay(int bSet, BYTE value);
// With bStore 1 creates every path key and writes the table's records; with 0
// reads them. False at the first path whose key does not open.
bool AccessDispInfoTable(DISP_INFO* table, int bStore);
// The same, only with the scaler present; the reader always returns false.
bool ReadDispInfoTable(DISP_INFO* table);
bool WriteDispInfoTable(DISP_INFO* table);
// The video decoder's input through "VDC1:", opened and closed per call.
bool SetVideoDecoderMode(DWORD mode);
