// The simulated board: one per device root, shared by every process of the
// root, changed by Halport, the board and video drivers, the display
// libraries and devicectl. Every call is appended to the board's call log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/devices.h"
#include "kernel/types.h"

// Board driver "QBI1:": device type 0x8854, buffered, any access.
#define IOCTL_QBI_SET_AUDIO_OUTPUT 0x88542EE8u  // in: DWORD audio-output code
#define IOCTL_QBI_GET_VERSION_TEXT 0x88542EECu  // out: 10 bytes, UTF-16 text
#define IOCTL_QBI_SET_BOOT_DONE 0x88542EFCu     // in: 1 byte, 1
#define IOCTL_QBI_READ_STATUS 0x88542F0Cu       // out: DWORD
#define IOCTL_QBI_SET_USB_MODE 0x88542F10u      // in: DWORD, 0 host, 1 ActiveSync
#define IOCTL_QBI_WRITE_VALUE 0x88542F2Cu       // in: DWORD
#define IOCTL_QBI_READ_FLAG 0x88542F34u         // out: 1 byte
#define IOCTL_QBI_GET_ACC 0x88542F38u           // out: DWORD, nonzero = on
#define IOCTL_QBI_GET_PARKING 0x88542F3Cu       // out: DWORD, nonzero = high
#define IOCTL_QBI_GET_BOARD_TYPE 0x88542F6Cu    // out: DWORD
#define IOCTL_QBI_SET_FRONT_CAMERA 0x88542F84u  // in: DWORD
#define IOCTL_QBI_SET_VIDEO_INPUT 0x88542FA8u   // in: DWORD selector
#define IOCTL_QBI_SET_BVOYRA_SIZE 0x88542FACu   // in: RECT (16 bytes)
#define IOCTL_QBI_VIDEO_HANDOFF 0x88542FB0u     // no buffers
// Video decoder driver "VDC1:".
#define IOCTL_VDC_SET_OUTPUT 0x88B80028u  // in: DWORD, 1 on, 0 off
#define IOCTL_VDC_SET_INPUT 0x88B8002Cu   // in: DWORD decoder input mode
// Overlay mixer "COD0:".
#define IOCTL_COD_SET_OVERLAY 0x223FC0u  // in: 24-byte overlay descriptor
// Display driver "DWD0:".
#define IOCTL_DWD_SET_WINDOW 0x223FD0u      // in: 40-byte window record
#define IOCTL_DWD_GET_KEY_COLOUR 0x223FD8u  // out: 16-byte key-colour record

// The overlay descriptor of "COD0:". `pixels` is a token of the sending process.
struct CodOverlayDescriptor {
  DWORD pixels;
  DWORD width;
  DWORD height;
  DWORD textWidth;
  DWORD textHeight;
  DWORD format;
};
static_assert(sizeof(CodOverlayDescriptor) == 24);

struct DwdKeyColour {
  DWORD reserved;
  DWORD red;
  DWORD green;
  DWORD blue;
};
static_assert(sizeof(DwdKeyColour) == 16);

namespace platform::board {

// The state record kept in PlatformDir("board")/state.bin. Plain fixed-width
// fields, so every process of the root reads the same bytes.
struct BoardState {
  uint32_t magic;
  uint32_t boardType;  // any value; 0..3 are the known types
  uint32_t rearCamera;
  uint32_t acc;
  uint32_t parking;
  uint32_t sdWriteProtect;
  uint32_t lcdPower;
  int32_t brightness;
  uint32_t touchEnabled;
  uint32_t touchCalibrations;
  uint32_t fmtPower;
  uint32_t fmtFrequencyKHz;
  uint32_t avinOn;
  int32_t avinRect[4];
  int32_t avinVolume;
  int32_t audioSource;
  uint32_t audioOutput;
  uint32_t parkingLineMode;
  uint32_t guideReloads;    // ChangeParkingLine calls not yet taken by the overlay
  uint32_t guideReloadTotal;
  uint32_t bootingDone;     // Halport SetBootingDone
  uint32_t bootDone;        // the driver's boot-done byte
  uint32_t usbMode;
  uint32_t videoInput;
  uint32_t frontCamera;
  int32_t bvoyraRect[4];
  uint32_t videoHandoffs;
  uint32_t status;          // read by IOCTL_QBI_READ_STATUS
  uint32_t flag;            // read by IOCTL_QBI_READ_FLAG
  uint32_t writtenValue;    // last IOCTL_QBI_WRITE_VALUE
  char16_t versionText[5];  // IOCTL_QBI_GET_VERSION_TEXT, terminated
  uint16_t pad0;
  uint32_t resetRequests;
  uint32_t vdcInput;
  uint32_t vdcOutput;
  CodOverlayDescriptor overlay;
  uint32_t overlaySets;
  uint32_t dwdWindow[10];
  DwdKeyColour keyColour;
  uint32_t videoPlane;      // qvxdsshelper rdma enable / disable
  int32_t tvVertical;
  int32_t tvHorizontal;
  int32_t tvBright;
  int32_t tvContrast;
  int32_t dispInformation;
  uint32_t formatDisks;
};
static_assert(sizeof(BoardState) == 280);

constexpr uint32_t kBoardMagic = 0x44524F42;  // "BORD"
// NAND area 4 holds at most this much.
constexpr size_t kNandAreaSize = 4096;

// Registers the drivers "QBI1:", "VDC1:", "COD0:", "DWD0:", "MCU1:" and the
// stand-in libraries. Runs once at start-up (a registrar object linked into
// every program that links platform_board); calling it again does nothing.
void RegisterBoard();

// The state of this root, read under the board's file lock.
BoardState ReadState();
// Changes the state under the lock (read, change, write back atomically).
// 0 when done, else the errno of the failed lock or write (a read-only root).
template <class F>
int UpdateState(F change);
int UpdateStateRaw(void (*change)(BoardState&, void*), void* context);

// One recorded call.
struct CallRecord {
  std::string name;    // "SetBrightness", "QBI1:IOCTL_QBI_SET_AUDIO_OUTPUT"
  std::string args;    // "7", "0x3", "0,0,400,240"
  std::string result;  // "1", "0", "ERROR_INVALID_PARAMETER"
  int process = 0;     // host process id
  std::string program; // host program name
};
void RecordCall(std::string_view name, std::string_view args, std::string_view result);
std::vector<CallRecord> ReadCallLog();
void ClearCallLog();

// Fields by name, for devicectl and scripts ("rear-camera", "acc", "board-type").
std::vector<std::string> FieldNames();
bool GetField(std::string_view name, std::string* value);
// False, with the reason in *error, for an unknown field, a value outside the
// field's range ("brightness" 0..10, on/off fields 0..1) or a failed write.
bool SetField(std::string_view name, std::string_view value, std::string* error = nullptr);
std::string FormatState();

// The guide picture "\DataStorage\parking.dat": 800x480, rows top-down, no
// header, in one of two forms told apart by size: 1,152,000 bytes of B, G, R
// or 768,000 bytes of little-endian RGB565. The board takes the file as it
// stands at ChangeParkingLine; any other size (an empty or missing file) shows
// no lines.
constexpr int kGuideWidth = 800, kGuideHeight = 480;
// Either form into B, G, R (1,152,000 bytes); false and empty for any other size.
bool DecodeGuidePicture(std::string_view bytes, std::vector<uint8_t>* bgr);
// Reads and decodes "\DataStorage\parking.dat" as it stands.
bool ReadGuidePictureFile(std::vector<uint8_t>* bgr);
// The picture the board took at the last ChangeParkingLine, as B, G, R; false
// and empty when it shows no lines. Reading it changes nothing.
bool GuidePicture(std::vector<uint8_t>* bgr);
// The guide lines the board shows over the rear camera: the picture taken at
// the last ChangeParkingLine, or before any the root's picture as it stands
// (the board loads it at power-on). False and empty for no lines.
bool ShownGuidePicture(std::vector<uint8_t>* bgr);
// True once after each ChangeParkingLine (calls since the last take count as
// one), with the picture then taken, as B, G, R, or empty for no lines.
bool TakeGuidePictureReload(std::vector<uint8_t>* picture);

// The overlay descriptor that this process last sent to "COD0:", with its
// pixels resolved; null pixels when none was sent.
struct Overlay {
  CodOverlayDescriptor descriptor{};
  const void* pixels = nullptr;
};
Overlay CurrentOverlay();
// The 32-bit token that stands for a pixel buffer of this process in a device
// record (the overlay descriptor's first word); the same pointer gives the same
// token. `bytes` is the buffer's size (0: unknown, so nothing is read from it).
DWORD PixelToken(const void* pixels, size_t bytes = 0);
const void* PixelsFromToken(DWORD token, size_t* bytes = nullptr);

// What "COD0:" shows. A descriptor's pixels (RGB565, rows top-down) are copied
// during the call: its text box becomes this process's overlay layer of the
// screen (gdi/screen.h), the key colour RGB(16, 0, 16) left out; a descriptor
// that shows nothing clears it. The layer leaves with the process.
constexpr DWORD kOverlayMaxWidth = 800, kOverlayMaxHeight = 480;
constexpr uint16_t kOverlayKey565 = 0x1002;
void StoreOverlay(const CodOverlayDescriptor& descriptor, const void* pixels, size_t bytes);

// Controls the root makes fail (PlatformDir("board")/failing.txt: names such as
// "IOCTL_QBI_GET_BOARD_TYPE" or codes, one a line): the call is recorded with
// ERROR_GEN_FAILURE and returns FALSE. The field "fail-code" of SetField adds
// one ("none" clears them); GetField gives them comma-separated.
bool ControlMadeToFail(DWORD code, std::string_view name);
bool SetFailingControl(std::string_view value);
std::string FailingControls();

// Decodes one control call of a board driver against the state; the decoder
// every driver instance uses, public for the fuzz target. `driver` is "QBI1:"...
BOOL DriverControl(std::u16string_view driver, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   DWORD* returned);

// TPEG decoder events: raises one on the decoder library's own thread, as the
// decoder does when a file is finished. False when no handler is registered.
// A script raises them by appending "code token" lines to
// PlatformDir("board")/tpeg-events.txt while a handler is registered.
bool RaiseTpegEvent(int code, DWORD token);
// Waits (real time, bounded) until every raised event was delivered.
void FlushTpegEvents();

// ResetSystem counts the request in the state, then restarts the unit: every
// program registered in the root ends and the start-up program named in
// PlatformDir("board")/startup.txt (device path, then command line) starts
// again. A handler, when installed, replaces the restart.
using ResetHandler = void (*)();
void SetResetHandler(ResetHandler handler);
// The start-up program of startup.txt, which the board starts at a reset and
// at power-on; false when the file names none.
bool StartUpProgram(std::u16string* path, std::u16string* commandLine);

template <class F>
int UpdateState(F change) {
  return UpdateStateRaw([](BoardState& s, void* c) { (*static_cast<F*>(c))(s); }, &change);
}

}  // namespace platform::board
