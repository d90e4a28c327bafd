// The TPEG decoder "Tpegdec_tdc.dll" and the TDC transport decoder
// "Tdcdec.dll". Programs link them by import; each call is recorded.
//
// Each export answers the stand-in's own result ("Tdcdec.dll" 1, except
// UninitTDC, and "Tpegdec_tdc.dll" 0) unless the root sets another one in
// PlatformDir("board")/decoders.conf, one "Library:Export values" line each
// ("Tdcdec:GetTDCState 3"; "Tdcdec:GetTDCState 0,2" answers 0 to the first
// call and 2 to every later one). The file is read at every call; a
// process counts the calls again when the values change or it sets them.
#pragma once

#include <string_view>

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

namespace platform::board {

// Sets the results of one export in the root's decoders.conf ("" removes the
// line): values are numbers separated by commas, no blanks.
bool SetDecoderResult(std::string_view exportName, std::string_view values);

}  // namespace platform::board
