/*
 * Runs the TPEG decoder and the TDC decoder as a pair and tells the navigation window about their
 * state and their finished files. InitTpegModule must succeed before decoding starts; SetTpegTune
 * then selects the TPEG service and starts both decoders. Decoder events arrive through
 * TpegEventCallback, are turned into a file path sent by WM_COPYDATA, and are then acknowledged.
 * m_bTpegStarted is the shared record of whether both decoders run.
 */
#include "tdmb/tpeg.h"

#include "board/decoders.h"
#include "kernel/debug.h"
#include "kernel/strings.h"
#include "kernel/text.h"
#include "tdmb/filter_data.h"
#include "tdmb/tdmb_base.h"
#include "tdmb/ts_wrappers.h"
#include "user/messages.h"
#include "user/windows.h"

CTpegControl g_TpegControl;

const WCHAR* const g_TpegFileNames[15] = {
    u"TPCTTL3.BIN",   u"TPCTTSUM.BIN",  u"TPCTTL3P.BIN",  u"TPSDI.BIN",     u"TPSDI2.BIN",
    u"TPRTM.BIN",     u"TPPOI.BIN",     u"TPNWS.BIN",     u"TPOIL.BIN",     u"TPOIL2.BIN",
    u"TPWEALIVE.BIN", u"TPWEAVILL.BIN", u"TPWEAWEEK.BIN", u"TPWEASPEC.BIN", u"TPWEARAID.BIN",
};

namespace {

const WCHAR kNaviTitle[] = u"NaVo";
const WCHAR kTransferPath[] = u"\\TPEGDATA";
constexpr DWORD kTdcStartup[4] = {131072, 16384, 1, 1};
constexpr DWORD kAllParsers = 0x7FFF;

// The event codes that finish a file: its name (index in g_TpegFileNames) and data kind.
struct TpegEventFile {
  int code;
  int file;
  DWORD kind;
};
// The second value indexes g_TpegFileNames, so that array can't be reordered on its own. Event
// 6126 has index 6 and kind 20, which selects TPPOI.BIN.
constexpr TpegEventFile kEventFiles[] = {
    {6124, 0, 0},   {6125, 3, 11},  {6126, 6, 20},  {6128, 7, 24},  {6129, 5, 15},
    {6130, 1, 1},   {6131, 2, 2},   {6133, 4, 12},  {6136, 8, 21},  {6138, 9, 22},
    {6145, 10, 26}, {6146, 11, 27}, {6147, 12, 28}, {6148, 13, 29}, {6149, 14, 30},
};

// Windows returns the same message number to every process that registers this string, so sender
// and receiver need no shared constant.
UINT DmbAntlvMessage() { return RegisterWindowMessageW(u"WM_DMBANTLV"); }

}  // namespace

BOOL CTpegControl::InitTpegModule(DWORD arg) {
  NKDbgPrintfW(u"InitTpegModule(DMB)......\n");
  DWORD startup[4] = {kTdcStartup[0], kTdcStartup[1], kTdcStartup[2], kTdcStartup[3]};
  if (InitTDC(startup) == 0) return 0;
  if (InitTpegLibrary(arg) != 0) return 0;
  // The handler is registered before the parsers are selected and before any decoding starts, so
  // no decoded event can come without a receiver.
  if (RegisterEventHandler(&TpegEventCallback) != 0) return 0;
  if (SetLogLevel(0) != 0) return 0;
  if (GetTSP() != 0 && SetTSP(0) != 0) return 0;
  if (SetTransferDataPath(kTransferPath) != 0) return 0;
  SetSelectParser(kAllParsers);
  printf("\nSetSelectParser(TPEG_APP_CTT | TPEG_APP_NWS | TPEG_APP_RTM | TPEG_APP_POI | TPEG_APP_BSI | TPEG_APP_WEA)");
  SetPoiOpsFlag(1);
  if (DWORD queue = GetTpegQueue()) SetTDCQueue(queue);
  return 1;
}

BOOL CTpegControl::UninitTpegModule() {
  StopTpeg();
  UninitTpegLibrary();
  UninitTDC();
  return 1;
}

BOOL CTpegControl::StartTpeg() {
  if (m_bTpegStarted) return 0;
  if (StartTpegDecoder() != 0) return 0;
  NKDbgPrintfW(u"Start Tpeg Decoder");
  if (GetTDCState() != 1 && GetTDCState() != 2) return 0;  // the TPEG decoder stays started
  // The two decoders report success differently: the TPEG calls return 0, the TDC calls a positive
  // number.
  if (StartTDCDecode() <= 0) return 0;
  m_bTpegStarted = 1;
  NKDbgPrintfW(u"Start TDC Decoder\r\n");
  SendDmbAntlv(DmbAntlvMessage(), 1, 0);
  return 1;
}

BOOL CTpegControl::StopTpeg() {
  // A failure in either stop call returns before the flag is cleared and before the navigation
  // window is told, so both still say that TPEG is running.
  if (StopTpegDecoder() != 0) return 0;
  NKDbgPrintfW(u"Stop Tpeg Decoder \r\n");
  if (StopTDCDecode() <= 0) return 0;
  m_bTpegStarted = 0;
  NKDbgPrintfW(u"Stop TDC Decoder\r\n");
  SendDmbAntlv(DmbAntlvMessage(), 0, 0);
  return 1;
}

BOOL CTpegControl::SetTpegTune(TDMB_PROPERTY record, DWORD Ensemble_Id) {
  if (g_FilterData.m_bExitRequested) return 0;
  // Only the low four bits of the ensemble id are compared: 0xE042 is matched by its 2. An
  // ensemble that doesn't match stops TPEG, and the result is then that of StopTpeg.
  if ((Ensemble_Id & 0x0F) != g_TDMBPreferenceTable[0].lowBits) return StopTpeg();
  if (!g_FilterData.SetTpegChannel()) return 0;
  // The record was passed by value, so the caller's copy keeps its own service and channel.
  record.word[1] = g_FilterData.TpegServiceID;
  record.word[2] = DWORD(g_FilterData.TpegChannelID);
  DbgPrintColor(102, u"[%s] TpegServiceID = %x", u"CTpegControl::SetTpegTune", g_FilterData.TpegServiceID);
  DbgPrintColor(102, u"[%s] TpegChannelID = %x", u"CTpegControl::SetTpegTune", g_FilterData.TpegChannelID);
  if (TsSetService(&g_TDMBState, &record)) return StartTpeg();
  DbgPrintColor(42, u"[%s] Tpeg tune fail !!", u"CTpegControl::SetTpegTune");
  SendDmbAntlv(DmbAntlvMessage(), 0, 0);
  return 0;
}

BOOL CTpegControl::OnTpegCommand(int code, DWORD /*unused*/) {
  if (code == 1012 || code == 1013) return StartTpeg();
  if (code == 1005) {
    NKDbgPrintfW(u"StopTpeg() - 0003\r\n");
    return StopTpeg();
  }
  return 1;
}

void CTpegControl::SendDmbAntlv(UINT message, WPARAM wParam, LPARAM /*unused*/) {
  if (HWND navi = FindWindowW(nullptr, kNaviTitle)) SendMessageW(navi, message, wParam, 0);
}

void CTpegControl::OnDecoderEvent(int code, DWORD token) {
  m_dwEventToken = 0;
  m_dwEventToken = token;
  m_nEventCode = code;
  // The path goes to the navigation window before the decoder is told that the event is complete.
  SendDataToNavi(token, code);
  TTBEventComplete(token, code);  // every event that reaches here is acknowledged
}

void CTpegControl::SendDataToNavi(DWORD /*token*/, int code) {
  LPCWSTR transfer = GetTransferDataPath();
  if (!transfer || !*transfer) return;
  HWND navi = FindWindowW(nullptr, kNaviTitle);
  if (!navi) {
    printf("\n Application not found [%s]", "NaVo");
    printf("\n Application not found [%s]", "NaVo");
    return;
  }
  const TpegEventFile* entry = nullptr;
  for (const TpegEventFile& e : kEventFiles)
    if (e.code == code) entry = &e;
  if (!entry) return;
  WCHAR path[260] = {};
  // A result that fills the buffer may come back without a terminator, so the last element is set
  // to zero before wcslen reads it.
  _snwprintf(path, 260, u"%s\\%s", transfer, g_TpegFileNames[entry->file]);
  path[259] = 0;
  size_t length = wcslen(path);
  if (length == 0) return;
  COPYDATASTRUCT notice{};
  notice.dwData = entry->kind;
  // The size is in bytes and leaves out the terminator. "\TPEGDATA\TPPOI.BIN" has 19 characters,
  // so 38 is sent, and a receiver has to end the string itself.
  notice.cbData = DWORD(length * 2);
  notice.lpData = path;
  // The bus copies the path before this returns, so the buffer may end with this call.
  SendNotifyMessageW(navi, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&notice));
  NKDbgPrintfW(u"TPEG event %d: %s\r\n", code, path);
}

void TpegEventCallback(void* p, int code, DWORD token) {
  if (!p) return;  // dropped, not even acknowledged
  g_TpegControl.OnDecoderEvent(code, token);
}
