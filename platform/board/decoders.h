// The TPEG decoder "Tpegdec_tdc.dll" and the TDC transport decoder
// "Tdcdec.dll". Programs link them by import; each call is recorded.
#pragma once

#include "kernel/types.h"

// The decoder raises events on its own thread: p is non-null, token goes back
// to TTBEventComplete.
typedef void (*TpegEventHandler)(void* p, int code, DWORD token);

int InitTpegLibrary(DWORD arg);
int RegisterEventHandler(TpegEventHandler handler);
int SetLogLevel(int level);
int GetTSP();
int SetTSP(int value);
int SetTransferDataPath(LPCWSTR path);
LPCWSTR GetTransferDataPath();
int SetSelectParser(DWORD parsers);
int SetPoiOpsFlag(int flag);
int SetTDCQueue(DWORD queue);
int StartTpegDecoder();
int StopTpegDecoder();
int UninitTpegLibrary();
int TTBEventComplete(DWORD token, int code);

int InitTDC(const DWORD* startup);
DWORD GetTpegQueue();
int GetTDCState();
int StartTDCDecode();
int StopTDCDecode();
int UninitTDC();
