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

// Settings that nothing on the main roads reads: the panel size, the subtitle
// layer's controllers, the capture sizes, the camera interface type and the
// settings files under "\NAND\Config".
void GetLCDSize(DWORD* width, DWORD* height);
bool ReadSubtitleLCDC(int lcdc[2]);
bool WriteSubtitleLCDC(const int lcdc[2]);
typedef struct tagCAPTURE_SIZES {
  struct {
    BYTE prefix[8];
    LONG width, height;
  } camera, decoder;
} CAPTURE_SIZES;
bool ReadCaptureSizes(CAPTURE_SIZES* out);
void SetCIFModuleType(DWORD type);
// True when the folder exists; otherwise it is made and the answer is false.
bool EnsureNandConfigFolder();
bool EnsureConfigFolder(LPCWSTR volume);
bool LoadCamManagerConfig(int* v0, int* v1, int* v2, int* v3, int* v4, int* v5, int* v6, int* v7);
bool SaveCamManagerConfig(int v0, int v1, int v2, int v3, int v4, int v5, int v6, int v7);
bool LoadVRMSubtitleConfig(int values[2]);
bool SaveVRMSubtitleConfig(const int values[2]);

#pragma pack(push, 1)
// The movie manager's settings record, written and read whole.
typedef struct tagMOVIE_MANAGER_CONFIG {
  LONG a[4];
  BYTE b[8];
  LONG c[2];
  BYTE d[8];
  LONG e[3];
  BYTE f;
  LONG g[2];
  BYTE h;
  LONG i[2];
  BYTE j;
  LONG k[3];
  WCHAR text1[260];
  WCHAR text2[260];
  BYTE l;
} MOVIE_MANAGER_CONFIG;
#pragma pack(pop)
static_assert(sizeof(MOVIE_MANAGER_CONFIG) == 4 * 4 + 8 + 8 + 8 + 12 + 1 + 8 + 1 + 8 + 1 + 12 + 1040 + 1);
// Defaults when the file cannot be read: a[3] 7, f 1, k {16, 0, 16}, all else 0.
bool LoadMovieManagerConfig(LPCWSTR volume, MOVIE_MANAGER_CONFIG* out);
bool SaveMovieManagerConfig(LPCWSTR volume, const MOVIE_MANAGER_CONFIG& config);
