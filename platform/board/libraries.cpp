// The stand-in libraries: Halport, the TPEG and TDC decoders, the display-layer
// helper, Tallow and the core library's export by ordinal. Each call is recorded.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "board/board_private.h"
#include "board/decoders.h"
#include "board/halport.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "kernel/strings.h"
#include "kernel/library.h"

using platform::board::BoardState;
using platform::board::UpdateState;
using platform::board::detail::Logged;

namespace {

// Takes the widest signed type, so both int and DWORD arguments print with their own value: a
// DWORD of 4294967295 does not come out as -1.
std::string Num(long long v) { return std::to_string(v); }

// Gives back the result it records, so an export can log its call and return in one expression and
// the two cannot differ.
int LoggedInt(std::string_view name, const std::string& args, int result) {
  platform::board::RecordCall(name, args, std::to_string(result));
  return result;
}

// Per export: the values last read and how many calls took one. The count
// starts again when the values change or this process sets them again.
std::mutex g_takenMutex;
// The key is "Library:Export"; the pair holds the value list as text and the index of the next
// value to hand out. It lives in this process only, so two programs each start a list at its first
// value.
std::map<std::string, std::pair<std::string, size_t>> g_taken;

std::string DecoderResultsPath() { return platform::PlatformDir("board") + "/decoders.conf"; }

// A decoder export's result: the root's "decoders.conf" line "Library:Export
// value[,value...]" when it has one (each call takes the next value, the last
// one stays), else the stand-in's own.
int DecoderResult(std::string_view name, int standard) {
  std::string text, line, values;
  platform::ReadPlatformFile(DecoderResultsPath(), text, 1 << 20);
  std::istringstream in(text);
  bool found = false;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string n, v;
    // A line needs two words, and the value list ends at the first space: "X:Y 0, 1" gives only
    // "0,". The scan goes on after a match, so the last line for an export wins.
    if (!(ls >> n >> v) || n[0] == '#' || n != name) continue;
    values = v;
    found = true;
  }
  if (!found) return standard;
  std::lock_guard<std::mutex> g(g_takenMutex);
  auto& taken = g_taken[std::string(name)];
  // New text for the same export starts again at its first value; an index left from a longer list
  // would otherwise skip values.
  if (taken.first != values) taken = {values, 0};
  std::vector<std::string> list;
  std::istringstream vs(values);
  for (std::string v; std::getline(vs, v, ',');) list.push_back(v);
  // The size minus one below would wrap round for an empty list.
  if (list.empty()) return standard;
  // With "0,0,-1" the first two calls get 0, the third gets -1, and from then on the index is held
  // at 2, so -1 is repeated.
  const std::string& pick = list[std::min(taken.second++, list.size() - 1)];
  char* end = nullptr;
  // Base 0 accepts decimal, hexadecimal and octal: "16", "0x10" and "020" are the same result.
  long long v = std::strtoll(pick.c_str(), &end, 0);
  // An empty piece, as in "1,,2", or trailing letters count as bad. The index has already moved
  // on, so the next call tries the following value.
  if (pick.empty() || *end) {
    platform::DebugWrite("decoders.conf: bad result \"" + std::string(name) + " " + values + "\"\n");
    return standard;
  }
  return int(v);
}

// The result is settled before it is logged, so the call log shows the scripted value that the
// caller really got.
int Answer(std::string_view name, const std::string& args, int standard) {
  return LoggedInt(name, args, DecoderResult(name, standard));
}

// Lines "code token" appended to PlatformDir("board")/tpeg-events.txt, taken
// whole (the file is renamed first, so a line is never read twice).
std::vector<std::pair<int, DWORD>> TakeScriptedEvents() {
  std::vector<std::pair<int, DWORD>> events;
  std::string path = platform::PlatformDir("board") + "/tpeg-events.txt";
  // The process id keeps two programs from claiming the file under the same name. Only one rename
  // of a given file can succeed, so its events go to one process.
  std::string taking = path + "." + std::to_string(::getpid());
  // Failure is the usual case: no script has written events since the last look.
  if (std::rename(path.c_str(), taking.c_str()) != 0) return events;
  std::string text, line;
  platform::ReadPlatformFile(taking, text, 1 << 20);
  std::istringstream in(text);
  while (std::getline(in, line)) {
    char* end = nullptr;
    long code = std::strtol(line.c_str(), &end, 0);
    if (end == line.c_str()) continue;  // not a number: skipped
    // Parsing goes on where the code ended, and a missing token reads as 0: "5 0x10" becomes {5,
    // 16} and "7" becomes {7, 0}.
    unsigned long token = std::strtoul(end, nullptr, 0);
    events.emplace_back(int(code), DWORD(token));
  }
  std::remove(taking.c_str());
  return events;
}

// The decoder's own thread, which delivers the events a test or script raises.
class TpegEvents {
 public:
  // The thread must be joined before its object is destroyed, since destroying a joinable
  // std::thread ends the program.
  ~TpegEvents() { Stop(); }
  // The first non-null handler starts the thread; later ones only replace the pointer. A null
  // handler leaves the thread running, but Raise then refuses events and those still queued are
  // taken off without a call.
  void SetHandler(TpegEventHandler h) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_handler = h;
    if (h && !m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  }
  // Only queues the event and returns; the handler runs later on the decoder thread. False means
  // that no handler is set and the event was not kept.
  bool Raise(int code, DWORD token) {
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_handler) return false;
    m_queue.push_back({code, token});
    m_cv.notify_all();
    return true;
  }
  // An event leaves the queue before its handler runs, so an empty queue alone does not mean done;
  // m_delivering covers that gap. The wait gives up after 5 seconds, and a call from inside the
  // handler always takes that long, because its own delivery is still open.
  void Flush() {
    std::unique_lock<std::mutex> l(m_mutex);
    m_cv.wait_for(l, std::chrono::seconds(5), [this] { return m_queue.empty() && !m_delivering; });
  }
  // Must not be called from the handler, because the thread would then join itself. Events still
  // queued are dropped.
  void Stop() {
    {
      std::lock_guard<std::mutex> g(m_mutex);
      m_stop = true;
      m_handler = nullptr;
      m_cv.notify_all();
    }
    // The mutex is free here because Run has to take it to see m_stop; joining with it held would
    // never end.
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> g(m_mutex);
    // Back to the starting state, so that a later SetHandler can start a new thread that neither
    // quits at once nor delivers old events.
    m_stop = false;
    m_queue.clear();
  }

 private:
  // Holds the mutex except while it reads the event file and while the handler runs.
  void Run() {
    std::unique_lock<std::mutex> l(m_mutex);
    for (;;) {
      // Scripts raise events by appending lines to the root's event file.
      if (!m_cv.wait_for(l, std::chrono::milliseconds(50), [this] { return m_stop || !m_queue.empty(); })) {
        // Reached after 50 ms without an event or a stop. The file is read without the mutex, so
        // Raise and SetHandler do not wait for the disk.
        l.unlock();
        auto scripted = TakeScriptedEvents();
        l.lock();
        // Scripted events join the same queue as raised ones. No notify is needed: the next wait
        // checks its condition first and returns at once.
        for (auto& e : scripted) m_queue.push_back(e);
        continue;
      }
      if (m_stop) return;
      auto ev = m_queue.front();
      m_queue.pop_front();
      // The handler is copied under the mutex and called without it, so it may itself call Raise
      // or register another handler without a deadlock. A handler replaced during a delivery still
      // finishes that one event.
      TpegEventHandler h = m_handler;
      m_delivering = true;
      l.unlock();
      static int s_context;
      if (h) h(&s_context, ev.first, ev.second);
      l.lock();
      m_delivering = false;
      // Wakes Flush, which waits for the end of the delivery as well as for an empty queue.
      m_cv.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::pair<int, DWORD>> m_queue;
  TpegEventHandler m_handler = nullptr;
  bool m_stop = false;
  bool m_delivering = false;
  std::thread m_thread;
};

// Made on first use and shared by the exports and the test functions; at process exit its
// destructor stops the thread.
TpegEvents& Events() {
  static TpegEvents events;
  return events;
}

std::mutex g_pathMutex;
std::u16string g_transferPath;

// Tallow's TV-out offset steps keep to the range the encoder takes.
constexpr int kTvOffsetLimit = 32;

// Reads, steps and limits the field inside one UpdateState call, so steps from two processes
// cannot overwrite each other. The new offset is both the result and the logged value: at 32
// another step of 1 gives 33, is held at 32 and returns 32.
int Step(int32_t BoardState::*field, int delta, const char* name) {
  int now = 0;
  UpdateState([&](BoardState& s) {
    int v = s.*field + delta;
    if (v > kTvOffsetLimit) v = kTvOffsetLimit;
    if (v < -kTvOffsetLimit) v = -kTvOffsetLimit;
    s.*field = v;
    now = v;
  });
  return LoggedInt(name, "", now);
}

// Stores the value as given, without Step's limit. After a direct 40, a step of -1 makes 39, which
// Step then pulls down to 32.
int SetTv(int32_t BoardState::*field, int value, const char* name) {
  UpdateState([&](BoardState& s) { s.*field = value; });
  return LoggedInt(name, Num(value), 1);
}

// Tallow.
int InitializeDisp() { return LoggedInt("Tallow:InitializeDisp", "", 1); }
int SetDispInformaion(int v) { return SetTv(&BoardState::dispInformation, v, "Tallow:SetDispInformaion"); }
int HDMIStopStart(int v) { return LoggedInt("Tallow:HDMIStopStart", Num(v), 1); }
int SetRearCamAV(int v) { return LoggedInt("Tallow:SetRearCamAV", Num(v), 1); }
int SetSubLCDOnOff(int v) { return LoggedInt("Tallow:SetSubLCDOnOff", Num(v), 1); }
// Up and left lower the offset, down and right raise it. They work on the same two fields that
// SetTVoutVOFFST and SetTVoutHOFFST set directly.
int SetTVoutScreenUp() { return Step(&BoardState::tvVertical, -1, "Tallow:SetTVoutScreenUp"); }
int SetTVoutScreenDown() { return Step(&BoardState::tvVertical, 1, "Tallow:SetTVoutScreenDown"); }
int SetTVoutScreenLeft() { return Step(&BoardState::tvHorizontal, -1, "Tallow:SetTVoutScreenLeft"); }
int SetTVoutScreenRight() { return Step(&BoardState::tvHorizontal, 1, "Tallow:SetTVoutScreenRight"); }
int SetHDMIResolutionForDMB(int v) { return LoggedInt("Tallow:SetHDMIResolutionForDMB", Num(v), 1); }
int SetTVoutVOFFST(int v) { return SetTv(&BoardState::tvVertical, v, "Tallow:SetTVoutVOFFST"); }
int SetTVoutHOFFST(int v) { return SetTv(&BoardState::tvHorizontal, v, "Tallow:SetTVoutHOFFST"); }
int SetTVoutBright(int v) { return SetTv(&BoardState::tvBright, v, "Tallow:SetTVoutBright"); }
int SetTVoutColorContrast(int v) { return SetTv(&BoardState::tvContrast, v, "Tallow:SetTVoutColorContrast"); }
int GetSDWriteProtectState() {
  return LoggedInt("Tallow:GetSDWriteProtectState", "", platform::board::ReadState().sdWriteProtect ? 1 : 0);
}
// The answer is 1 whatever the path is; the path only goes to the log.
int CheckExcuteFile(LPCWSTR path) {
  return LoggedInt("Tallow:CheckExcuteFile", path ? platform::ToUtf8(path) : "(null)", 1);
}
// No disk is touched: the call is counted in the shared state, where a test can read it as
// "format-disks".
int FormatDisk(LPCWSTR disk, LPCWSTR part) {
  UpdateState([](BoardState& s) { s.formatDisks++; });
  return LoggedInt("Tallow:FormatDisk",
                   (disk ? platform::ToUtf8(disk) : "(null)") + "," + (part ? platform::ToUtf8(part) : "(null)"), 1);
}

// The display-layer helper: the video plane on and off. The caller names the
// layer (the shell passes 3); the log keeps it.
int qvx_dss_extmg_setrdmaenable(int layer) {
  // The plane is one shared flag whichever layer is named. These two calls return 0, unlike the
  // Tallow setters, which return 1.
  UpdateState([](BoardState& s) { s.videoPlane = 1; });
  return LoggedInt("qvxdsshelper:qvx_dss_extmg_setrdmaenable", std::to_string(layer), 0);
}
int qvx_dss_extmg_setrdmadisable(int layer) {
  UpdateState([](BoardState& s) { s.videoPlane = 0; });
  return LoggedInt("qvxdsshelper:qvx_dss_extmg_setrdmadisable", std::to_string(layer), 0);
}

// The core library's export taken by ordinal: a process handle and a value; no effect.
BOOL CoreOrdinal2527(HANDLE process, DWORD value) {
  return Logged("coredll:#2527", platform::board::detail::Hex(DWORD(reinterpret_cast<uintptr_t>(process))) + "," +
                                     platform::board::detail::Hex(value),
                TRUE);
}

// The cast drops the function's signature, so a caller has to cast the address back to exactly the
// declared type. The 0 stands where the core library's entry has its ordinal.
template <class F>
platform::LibraryExport Export(const char* name, F f) {
  return {name, 0, reinterpret_cast<void*>(f)};
}

}  // namespace

// Tpegdec_tdc.dll
int InitTpegLibrary(DWORD arg) { return Answer("Tpegdec_tdc:InitTpegLibrary", Num(arg), 0); }
int RegisterEventHandler(TpegEventHandler handler) {
  int result = Answer("Tpegdec_tdc:RegisterEventHandler", handler ? "handler" : "null", 0);
  // A failure scripted in decoders.conf leaves the earlier handler in place, as a refused
  // registration would.
  if (result == 0) Events().SetHandler(handler);
  return result;
}
int SetLogLevel(int level) { return Answer("Tpegdec_tdc:SetLogLevel", Num(level), 0); }
int GetTSP() { return Answer("Tpegdec_tdc:GetTSP", "", 0); }
int SetTSP(int value) { return Answer("Tpegdec_tdc:SetTSP", Num(value), 0); }
// The path is stored whatever result is scripted, and null is kept as an empty path.
int SetTransferDataPath(LPCWSTR path) {
  std::lock_guard<std::mutex> g(g_pathMutex);
  g_transferPath = path ? path : u"";
  return Answer("Tpegdec_tdc:SetTransferDataPath", platform::ToUtf8(g_transferPath), 0);
}
// The pointer leads into the shared string, so it holds only until the next SetTransferDataPath; a
// caller that needs the path longer must copy it. The result is text, so decoders.conf has no say
// in it.
LPCWSTR GetTransferDataPath() {
  std::lock_guard<std::mutex> g(g_pathMutex);
  platform::board::RecordCall("Tpegdec_tdc:GetTransferDataPath", "", platform::ToUtf8(g_transferPath));
  return g_transferPath.c_str();
}
int SetSelectParser(DWORD parsers) {
  return Answer("Tpegdec_tdc:SetSelectParser", platform::board::detail::Hex(parsers), 0);
}
int SetPoiOpsFlag(int flag) { return Answer("Tpegdec_tdc:SetPoiOpsFlag", Num(flag), 0); }
int SetTDCQueue(DWORD queue) { return Answer("Tpegdec_tdc:SetTDCQueue", Num(queue), 0); }
int StartTpegDecoder() { return Answer("Tpegdec_tdc:StartTpegDecoder", "", 0); }
int StopTpegDecoder() { return Answer("Tpegdec_tdc:StopTpegDecoder", "", 0); }
// The thread is stopped before the call is logged, so no event arrives after the return, even with
// a scripted failure. A handler has to be registered again before events can be raised.
int UninitTpegLibrary() {
  Events().Stop();
  return Answer("Tpegdec_tdc:UninitTpegLibrary", "", 0);
}
int TTBEventComplete(DWORD token, int code) {
  return Answer("Tpegdec_tdc:TTBEventComplete", Num(token) + "," + Num(code), 0);
}

// Tdcdec.dll
int InitTDC(const DWORD* startup) {
  // Reads four DWORDs, so a non-null block must hold at least that many.
  std::string args = startup ? Num(startup[0]) + "," + Num(startup[1]) + "," + Num(startup[2]) + "," + Num(startup[3])
                             : "(null)";
  // Null fails with 0 directly, without using up a scripted value.
  return startup ? Answer("Tdcdec:InitTDC", args, 1) : LoggedInt("Tdcdec:InitTDC", args, 0);
}
// The exports of this library answer 1 by default, while those of Tpegdec_tdc answer 0; UninitTDC
// is the exception with 0.
DWORD GetTpegQueue() { return DWORD(Answer("Tdcdec:GetTpegQueue", "", 1)); }
int GetTDCState() { return Answer("Tdcdec:GetTDCState", "", 1); }
int StartTDCDecode() { return Answer("Tdcdec:StartTDCDecode", "", 1); }
int StopTDCDecode() { return Answer("Tdcdec:StopTDCDecode", "", 1); }
int UninitTDC() { return Answer("Tdcdec:UninitTDC", "", 0); }

namespace platform::board {

// Reaches only a handler registered in this process; another process is reached through the event
// file.
bool RaiseTpegEvent(int code, DWORD token) { return Events().Raise(code, token); }
void FlushTpegEvents() { Events().Flush(); }

// Rewrites decoders.conf without the export's old lines and adds the new one at the end. Empty
// values only remove, which brings back the standard result.
bool SetDecoderResult(std::string_view exportName, std::string_view values) {
  // These characters would make DecoderResult read the line differently: white space ends a word
  // and a leading "#" makes a comment.
  if (exportName.empty() || exportName.find_first_of(" \t\n#") != std::string_view::npos ||
      values.find_first_of(" \t\n") != std::string_view::npos)
    return false;
  std::string kept, line;
  {
    std::string text;
    platform::ReadPlatformFile(DecoderResultsPath(), text, 1 << 20);
    std::istringstream in(text);
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string n;
      if ((ls >> n) && n == exportName) continue;  // replaced below
      kept += line + "\n";
    }
  }
  if (!values.empty()) kept += std::string(exportName) + " " + std::string(values) + "\n";
  {
    std::lock_guard<std::mutex> g(g_takenMutex);
    // Setting the same values again must also start from the first one, which DecoderResult cannot
    // notice because the text is unchanged.
    g_taken.erase(std::string(exportName));
  }
  std::string tmp = DecoderResultsPath() + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << kept;
    // Checked before the rename, so a full disk leaves the old file in force instead of a cut one.
    if (!out.flush()) return false;
  }
  return platform::RenameReplacing(tmp, DecoderResultsPath()) == 0;
}

namespace detail {

void RegisterLibraries() {
  // The name strings are what programs link by, so odd spellings such as "GetSDWriteProectStatus"
  // have to stay exactly as they are.
  RegisterStandInLibrary(u"Halport.dll", {
      Export("SetLCDPower", &::SetLCDPower), Export("GetLCDPower", &::GetLCDPower),
      Export("SetBrightness", &::SetBrightness), Export("SetTouch", &::SetTouch),
      Export("CalibrateTouch", &::CalibrateTouch), Export("SetFMTPower", &::SetFMTPower),
      Export("SetFMTFrequency", &::SetFMTFrequency), Export("SetAVIN", &::SetAVIN),
      Export("SetAVINSize", &::SetAVINSize), Export("SetAVINVolume", &::SetAVINVolume),
      Export("SetAudioSource", &::SetAudioSource), Export("GetRearCamStatus", &::GetRearCamStatus),
      Export("SetChangeParkingLineMode", &::SetChangeParkingLineMode),
      Export("ChangeParkingLine", &::ChangeParkingLine), Export("ChangeToParkingLine", &::ChangeToParkingLine),
      Export("SetBootingDone", &::SetBootingDone), Export("ResetSystem", &::ResetSystem),
      Export("GetSDWriteProectStatus", &::GetSDWriteProectStatus), Export("ReadNandArea", &::ReadNandArea),
      Export("WriteNandArea", &::WriteNandArea),
  });
  RegisterStandInLibrary(u"Tpegdec_tdc.dll", {
      Export("InitTpegLibrary", &::InitTpegLibrary), Export("RegisterEventHandler", &::RegisterEventHandler),
      Export("SetLogLevel", &::SetLogLevel), Export("GetTSP", &::GetTSP), Export("SetTSP", &::SetTSP),
      Export("SetTransferDataPath", &::SetTransferDataPath), Export("GetTransferDataPath", &::GetTransferDataPath),
      Export("SetSelectParser", &::SetSelectParser), Export("SetPoiOpsFlag", &::SetPoiOpsFlag),
      Export("SetTDCQueue", &::SetTDCQueue), Export("StartTpegDecoder", &::StartTpegDecoder),
      Export("StopTpegDecoder", &::StopTpegDecoder), Export("UninitTpegLibrary", &::UninitTpegLibrary),
      Export("TTBEventComplete", &::TTBEventComplete),
  });
  RegisterStandInLibrary(u"Tdcdec.dll", {
      Export("InitTDC", &::InitTDC), Export("GetTpegQueue", &::GetTpegQueue), Export("GetTDCState", &::GetTDCState),
      Export("StartTDCDecode", &::StartTDCDecode), Export("StopTDCDecode", &::StopTDCDecode),
      Export("UninitTDC", &::UninitTDC),
  });
  RegisterStandInLibrary(u"qvxdsshelper.dll", {
      Export("qvx_dss_extmg_setrdmaenable", &qvx_dss_extmg_setrdmaenable),
      Export("qvx_dss_extmg_setrdmadisable", &qvx_dss_extmg_setrdmadisable),
  });
  RegisterStandInLibrary(u"Tallow.dll", {
      Export("InitializeDisp", &InitializeDisp), Export("SetDispInformaion", &SetDispInformaion),
      Export("HDMIStopStart", &HDMIStopStart), Export("SetRearCamAV", &SetRearCamAV),
      Export("SetSubLCDOnOff", &SetSubLCDOnOff), Export("SetTVoutScreenUp", &SetTVoutScreenUp),
      Export("SetTVoutScreenDown", &SetTVoutScreenDown), Export("SetTVoutScreenLeft", &SetTVoutScreenLeft),
      Export("SetTVoutScreenRight", &SetTVoutScreenRight),
      Export("SetHDMIResolutionForDMB", &SetHDMIResolutionForDMB), Export("SetTVoutVOFFST", &SetTVoutVOFFST),
      Export("SetTVoutHOFFST", &SetTVoutHOFFST), Export("SetTVoutBright", &SetTVoutBright),
      Export("SetTVoutColorContrast", &SetTVoutColorContrast),
      Export("GetSDWriteProtectState", &GetSDWriteProtectState), Export("CheckExcuteFile", &CheckExcuteFile),
      Export("FormatDisk", &FormatDisk),
  });
  // Named "#2527" so that a root can mark it absent like any export.
  RegisterStandInLibrary(u"coredll.dll", {{"#2527", 2527, reinterpret_cast<void*>(&CoreOrdinal2527)}});
}

}  // namespace detail

void RegisterBoard() {
  // Registration runs once per process, so a direct call after the one made before main does
  // nothing.
  static std::once_flag once;
  std::call_once(once, [] {
    detail::RegisterDrivers();
    detail::RegisterLibraries();
    // The card's write-protect switch locks the SD volume for every file call.
    platform::SetWriteProtectQuery([](std::u16string_view volume) {
      // The name is compared first, so file calls on other volumes do not pay for locking and
      // reading the board state. The copy supplies the terminating null that a string_view need
      // not have.
      return _wcsicmp(std::u16string(volume).c_str(), u"SDMMC DISK") == 0 && ReadState().sdWriteProtect != 0;
    });
  });
}

}  // namespace platform::board
