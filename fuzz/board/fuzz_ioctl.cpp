// Feeds the board drivers' control decoders: driver, code, sizes and record bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "kernel/devroot.h"

// Turns one fuzz input into a single DriverControl call and aborts if the reported byte count
// exceeds the output room. Byte 0 picks the driver, bytes 1 to 5 the control code, byte 6 the
// output size, and the rest becomes the input record. Inputs under 7 bytes lack that prefix and
// are skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    char tmpl[] = "/tmp/hu-fuzz-board-XXXXXX";
    platform::SetDeviceRoot(mkdtemp(tmpl));
    return true;
  }();
  (void)ready;
  if (size < 7) return 0;
  static const char16_t* kDrivers[] = {u"QBI1:", u"VDC1:", u"COD0:", u"DWD0:", u"MCU1:"};
  static const DWORD kCodes[] = {IOCTL_QBI_SET_AUDIO_OUTPUT, IOCTL_QBI_GET_VERSION_TEXT, IOCTL_QBI_SET_BOOT_DONE,
                                 IOCTL_QBI_READ_STATUS,      IOCTL_QBI_SET_USB_MODE,     IOCTL_QBI_WRITE_VALUE,
                                 IOCTL_QBI_READ_FLAG,        IOCTL_QBI_GET_ACC,          IOCTL_QBI_GET_PARKING,
                                 IOCTL_QBI_GET_BOARD_TYPE,   IOCTL_QBI_SET_FRONT_CAMERA, IOCTL_QBI_SET_VIDEO_INPUT,
                                 IOCTL_QBI_SET_BVOYRA_SIZE,  IOCTL_QBI_VIDEO_HANDOFF,    IOCTL_VDC_SET_OUTPUT,
                                 IOCTL_VDC_SET_INPUT,        IOCTL_COD_SET_OVERLAY,      IOCTL_DWD_SET_WINDOW,
                                 IOCTL_DWD_GET_KEY_COLOUR};
  const char16_t* driver = kDrivers[data[0] % 5];
  DWORD code;
  // The top bit of byte 1 takes a raw code from bytes 2 to 5, so codes outside the table are
  // reached too; otherwise those four bytes are ignored, and 0x14 gives 20 % 19 = 1, the version
  // text code.
  if (data[1] & 0x80) std::memcpy(&code, data + 2, 4);
  else code = kCodes[data[1] % (sizeof kCodes / sizeof kCodes[0])];
  // The room is 0 to 47 bytes; 0 passes a null output pointer.
  DWORD outSize = data[6] % 48;
  // Exact-size copies, so the sanitizer sees any read past the record.
  std::vector<uint8_t> in(data + 7, data + size);
  std::vector<uint8_t> out(outSize);
  DWORD got = 0;
  platform::board::DriverControl(driver, code, in.empty() ? nullptr : in.data(), DWORD(in.size()),
                                 out.empty() ? nullptr : out.data(), outSize, &got);
  if (got > outSize) abort();
  // Keep the call log from growing without bound.
  static int calls = 0;
  if (++calls % 256 == 0) platform::board::ClearCallLog();
  return 0;
}
