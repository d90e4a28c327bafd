// Halport's twenty exports over the board state.
#include "board/halport.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

#include "board/board_private.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/library.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/threads.h"

using platform::board::BoardState;
using platform::board::UpdateState;
using platform::board::detail::Logged;

namespace {

std::string Num(long long v) { return std::to_string(v); }

std::string NandPath() { return platform::PlatformDir("board") + "/nand4.bin"; }
// The guide picture the board last took, B, G, R; empty: no lines.
std::string GuideSnapshotPath() { return platform::PlatformDir("board") + "/guide.bgr"; }

bool ReadHostFile(const std::string& path, std::string* bytes, size_t limit) {
  return platform::ReadPlatformFile(path, *bytes, limit);
}

// Writes a temporary file beside the target and renames it over, so a reader finds the old
// contents or the new, not a part. On a failed write the target keeps what it had.
bool WriteHostFileAtomic(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Forces buffered bytes out before the test; otherwise a full disk might show up only in the
    // destructor, which reports nothing. The inner block then closes the file before the rename.
    out.flush();
    if (!out) return false;
  }
  return platform::RenameReplacing(tmp, path) == 0;
}

}  // namespace

// The state holds 0 or 1, while the log keeps the argument as passed: SetLCDPower(5) stores 1 and
// records 5. The other on/off setters here do the same.
BOOL SetLCDPower(BOOL on) {
  UpdateState([&](BoardState& s) { s.lcdPower = on ? 1 : 0; });
  return Logged("SetLCDPower", Num(on), TRUE);
}

// The returned BOOL is the answer itself, so FALSE means the power is off, not that the call
// failed. GetRearCamStatus and GetSDWriteProectStatus answer the same way.
BOOL GetLCDPower() { return Logged("GetLCDPower", "", platform::board::ReadState().lcdPower ? TRUE : FALSE); }

// Levels 0 and 10 are both accepted. A refused level is still recorded, and the stored brightness
// stays as it was.
BOOL SetBrightness(int level) {
  if (level < 0 || level > 10) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Logged("SetBrightness", Num(level), FALSE);
  }
  UpdateState([&](BoardState& s) { s.brightness = level; });
  return Logged("SetBrightness", Num(level), TRUE);
}

BOOL SetTouch(BOOL enable) {
  UpdateState([&](BoardState& s) { s.touchEnabled = enable ? 1 : 0; });
  return Logged("SetTouch", Num(enable), TRUE);
}

BOOL CalibrateTouch() {
  UpdateState([](BoardState& s) { s.touchCalibrations++; });
  return Logged("CalibrateTouch", "", TRUE);
}

BOOL SetFMTPower(BYTE on) {
  UpdateState([&](BoardState& s) { s.fmtPower = on ? 1 : 0; });
  return Logged("SetFMTPower", Num(on), TRUE);
}

// The text is made before the range check so that a refused frequency is logged too; snprintf cuts
// a huge number to fit the buffer.
BOOL SetFMTFrequency(double mhz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", mhz);
  // The transmitter's band; callers keep to it, the board refuses the rest.
  if (!(mhz >= 87.5 && mhz <= 108.0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Logged("SetFMTFrequency", text, FALSE);
  }
  // Adding 0.5 rounds to the nearest kHz: 98.7 becomes 98700 even if the product lands a hair
  // below it, where plain truncation would give 98699.
  UpdateState([&](BoardState& s) { s.fmtFrequencyKHz = uint32_t(mhz * 1000.0 + 0.5); });
  return Logged("SetFMTFrequency", text, TRUE);
}

BOOL SetAVIN(BYTE on) {
  UpdateState([&](BoardState& s) { s.avinOn = on ? 1 : 0; });
  return Logged("SetAVIN", Num(on), TRUE);
}

// The corners are stored as given, without a check on their order or sign.
BOOL SetAVINSize(int left, int top, int right, int bottom) {
  UpdateState([&](BoardState& s) {
    s.avinRect[0] = left;
    s.avinRect[1] = top;
    s.avinRect[2] = right;
    s.avinRect[3] = bottom;
  });
  return Logged("SetAVINSize", Num(left) + "," + Num(top) + "," + Num(right) + "," + Num(bottom), TRUE);
}

BOOL SetAVINVolume(int volume) {
  UpdateState([&](BoardState& s) { s.avinVolume = volume; });
  return Logged("SetAVINVolume", Num(volume), TRUE);
}

BOOL SetAudioSource(int code) {
  UpdateState([&](BoardState& s) { s.audioSource = code; });
  return Logged("SetAudioSource", Num(code), TRUE);
}

BOOL GetRearCamStatus() {
  return Logged("GetRearCamStatus", "", platform::board::ReadState().rearCamera ? TRUE : FALSE);
}

BOOL SetChangeParkingLineMode(BOOL on) {
  UpdateState([&](BoardState& s) { s.parkingLineMode = on ? 1 : 0; });
  return Logged("SetChangeParkingLineMode", Num(on), TRUE);
}

BOOL ChangeParkingLine() {
  // The board takes the picture as the file stands now; the overlay shows it
  // the next time it is shown.
  std::vector<uint8_t> bgr;
  // The result can be ignored: a missing or wrongly sized file leaves bgr empty, and the empty
  // snapshot written next is how "no lines" is stored.
  platform::board::ReadGuidePictureFile(&bgr);
  // The snapshot must be in place before the counters rise, because TakeGuidePictureReload reads
  // it as soon as it sees a pending reload.
  WriteHostFileAtomic(GuideSnapshotPath(), std::string(bgr.begin(), bgr.end()));
  UpdateState([](BoardState& s) {
    s.guideReloads++;
    s.guideReloadTotal++;
  });
  return Logged("ChangeParkingLine", "", TRUE);
}

// Leaves a log entry and changes no state.
BOOL ChangeToParkingLine() { return Logged("ChangeToParkingLine", "", TRUE); }

BOOL SetBootingDone() {
  UpdateState([](BoardState& s) { s.bootingDone = 1; });
  return Logged("SetBootingDone", "", TRUE);
}

// Recorded first, because RequestReset may end this process. The return is reached when a handler
// replaced the restart or when this process is not among the root's programs.
BOOL ResetSystem() {
  Logged("ResetSystem", "", TRUE);
  platform::board::detail::RequestReset();
  return TRUE;
}

BOOL GetSDWriteProectStatus() {
  return Logged("GetSDWriteProectStatus", "", platform::board::ReadState().sdWriteProtect ? TRUE : FALSE);
}

// Hands area 4 over through a device file: the caller finds the bytes in "\NandArea_ReadData.bin",
// and the return value says whether that file was written.
BOOL ReadNandArea(int area) {
  if (area != 4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Logged("ReadNandArea", Num(area), FALSE);
  }
  std::string bytes;
  ReadHostFile(NandPath(), &bytes, platform::board::kNandAreaSize);  // an empty area reads as nothing
  bool ok = platform::ReplaceRecordFile(u"\\NandArea_ReadData.bin", bytes.data(), DWORD(bytes.size()));
  if (!ok) SetLastError(ERROR_WRITE_FAULT);
  return Logged("ReadNandArea", Num(area), ok ? TRUE : FALSE);
}

// The way back from ReadNandArea: the caller puts the bytes in "\NandArea_WriteData.bin" first,
// and they replace the whole area, not a part of it.
BOOL WriteNandArea(int area) {
  if (area != 4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Logged("WriteNandArea", Num(area), FALSE);
  }
  std::string bytes;
  // A missing or oversized hand-off file leaves the area as it was; it is read
  // beneath the root, never through a link out of it.
  if (!platform::ReadDeviceFile(u"\\NandArea_WriteData.bin", bytes, platform::board::kNandAreaSize)) {
    // Fetched before SetLastError overwrites it. Too large becomes ERROR_INVALID_DATA, access
    // denied is passed on, and the remaining causes read as a missing file.
    DWORD e = GetLastError();
    SetLastError(e == ERROR_FILE_TOO_LARGE ? ERROR_INVALID_DATA : e == ERROR_ACCESS_DENIED ? e : ERROR_FILE_NOT_FOUND);
    return Logged("WriteNandArea", Num(area), FALSE);
  }
  bool ok = WriteHostFileAtomic(NandPath(), bytes);
  if (!ok) SetLastError(ERROR_WRITE_FAULT);
  return Logged("WriteNandArea", Num(area) + " bytes=" + Num(long(bytes.size())), ok ? TRUE : FALSE);
}

namespace platform::board {

namespace {
ResetHandler g_resetHandler = nullptr;
std::mutex g_resetMutex;
}  // namespace

// Passing null brings back the real restart.
void SetResetHandler(ResetHandler handler) {
  std::lock_guard<std::mutex> g(g_resetMutex);
  g_resetHandler = handler;
}

bool DecodeGuidePicture(std::string_view bytes, std::vector<uint8_t>* bgr) {
  bgr->clear();
  constexpr size_t kPixels = size_t(kGuideWidth) * kGuideHeight;
  if (bytes.size() == kPixels * 3) {
    bgr->assign(bytes.begin(), bytes.end());
    return true;
  }
  if (bytes.size() != kPixels * 2) return false;
  bgr->resize(kPixels * 3);
  for (size_t i = 0; i < kPixels; ++i) {
    // The low byte comes first, and the uint8_t casts keep a negative char from spreading its sign
    // into the high bits. Bytes 00 F8 give 0xF800: red 31, widened to 248 | 7 = 255, stored as B,
    // G, R = 0, 0, 255.
    unsigned v = uint8_t(bytes[2 * i]) | unsigned(uint8_t(bytes[2 * i + 1])) << 8;
    // Each component's top bits, widened by repeating them, so white stays white.
    unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    (*bgr)[3 * i] = uint8_t(b << 3 | b >> 2);
    (*bgr)[3 * i + 1] = uint8_t(g << 2 | g >> 4);
    (*bgr)[3 * i + 2] = uint8_t(r << 3 | r >> 2);
  }
  return true;
}

// Cleared before the read, so a failed read leaves the picture empty rather than holding an
// earlier one. The limit is the size of the larger form.
bool ReadGuidePictureFile(std::vector<uint8_t>* bgr) {
  bgr->clear();
  std::string bytes;
  if (!ReadDeviceFile(u"\\DataStorage\\parking.dat", bytes, size_t(kGuideWidth) * kGuideHeight * 3)) return false;
  return DecodeGuidePicture(bytes, bgr);
}

// ChangeParkingLine stores either full B, G, R or nothing, so a snapshot counts only at the full
// three bytes a pixel.
bool GuidePicture(std::vector<uint8_t>* bgr) {
  std::string bytes;
  ReadHostFile(GuideSnapshotPath(), &bytes, size_t(kGuideWidth) * kGuideHeight * 3);
  return DecodeGuidePicture(bytes, bgr) && bytes.size() == size_t(kGuideWidth) * kGuideHeight * 3;
}

// Once a ChangeParkingLine was made, its snapshot decides even when empty, so removed lines do not
// come back from a file changed later. The total is used because TakeGuidePictureReload zeroes the
// other counter.
bool ShownGuidePicture(std::vector<uint8_t>* bgr) {
  if (ReadState().guideReloadTotal) return GuidePicture(bgr);
  return ReadGuidePictureFile(bgr) && !bgr->empty();
}

// Reads and clears the counter in one locked change, so two processes cannot take the same reload.
// After three ChangeParkingLine calls the first take gives true and the next false; on false the
// picture is not touched.
bool TakeGuidePictureReload(std::vector<uint8_t>* picture) {
  bool pending = false;
  UpdateState([&](BoardState& s) {
    pending = s.guideReloads != 0;
    s.guideReloads = 0;
  });
  if (!pending) return false;
  GuidePicture(picture);
  return true;
}

// Both outputs are set in either case; a missing or empty file gives two empty strings and false.
bool StartUpProgram(std::u16string* path, std::u16string* commandLine) {
  std::string text, program, args;
  ReadPlatformFile(PlatformDir("board") + "/startup.txt", text, 4096);
  std::istringstream in(text);
  std::getline(in, program);
  std::getline(in, args);
  *path = FromUtf8(program);
  *commandLine = FromUtf8(args);
  return !program.empty();
}

namespace detail {

void RestartUnit();

void RequestReset() {
  UpdateState([](BoardState& s) { s.resetRequests++; });
  // The handler is copied under the mutex and called after it is released, so it may itself call
  // SetResetHandler without a deadlock. The request was counted before, since the restart may not
  // return.
  ResetHandler handler;
  {
    std::lock_guard<std::mutex> g(g_resetMutex);
    handler = g_resetHandler;
  }
  if (handler) handler();
  else RestartUnit();
}

// Ends every program of the root and starts the unit's start-up program again:
// the device path on the first line of PlatformDir("board")/startup.txt, its
// command line on the second.
void RestartUnit() {
  // This process is left out of the kill loop because it still has to start the next program; the
  // flag remembers that its own end is due.
  bool selfListed = false;
  for (const RootProcess& p : ListRootProcesses()) {
    if (p.pid == DWORD(::getpid())) {
      selfListed = true;
      continue;
    }
    ::kill(pid_t(p.pid), SIGKILL);
  }
  std::u16string path, line;
  if (StartUpProgram(&path, &line)) {
    std::string program = ToUtf8(path);
    PROCESS_INFORMATION pi{};
    // CreateProcessW takes a writable command line, hence data() on a local string; an empty
    // second line is passed as null.
    BOOL ok = CreateProcessW(path.c_str(), line.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi);
    RecordCall("ResetSystem:start", program, ok ? "1" : "0");
    if (ok) {
      // Closing the handles gives up this process's references and does not end the started
      // program.
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
  // Comes last, after the new program is started and recorded. A caller that is not registered in
  // the root lives on and returns normally.
  if (selfListed) TerminateProcess(GetCurrentProcess(), 0);
}

}  // namespace detail

}  // namespace platform::board
