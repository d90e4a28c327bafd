/*
 * Tests a simulated device board through each way a program can reach it: exported functions,
 * device control codes, libraries loaded by name and, where it is built, the command-line tool.
 * Most tests make a call, then read the shared board state and the call log to see what changed
 * and what was recorded. State and log are files under a test root, so forked or started processes
 * work on the same board. Log checks depend on order: a logged call placed between an action and
 * its check moves the record that the check looks for.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>

#include "board/board.h"
#include "board/decoders.h"
#include "board/halport.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"
#include "device_test.h"
#include "kernel/errors.h"
#include "kernel/library.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "kernel/threads.h"

using namespace platform::board;

namespace {

class BoardTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    RegisterBoard();
  }
  // An unknown name fails the test but does not stop it; the caller then compares against an empty
  // string.
  std::string Field(const char* name) {
    std::string v;
    EXPECT_TRUE(GetField(name, &v)) << name;
    return v;
  }
  // Reads the whole log again on each call, so lines written by other processes count too. An
  // empty log gives a blank record, because back() on an empty vector is undefined.
  CallRecord LastCall() {
    auto log = ReadCallLog();
    return log.empty() ? CallRecord{} : log.back();
  }
};

// One row of the export test: the call to make, the state field it must change, the text that
// field must then hold and the argument text expected in the log.
struct ExportCase {
  const char* name;
  std::function<BOOL()> call;
  const char* field;
  const char* value;
  // Argument text as logged, which can differ from the stored value: 107.7 is kept as 107700 but
  // logged as 107.70. Calls without arguments log an empty string.
  const char* args;
};

TEST_F(BoardTest, EachHalportExportChangesTheStateAndIsLogged) {
  const ExportCase cases[] = {
      {"SetLCDPower", [] { return SetLCDPower(0); }, "lcd-power", "0", "0"},
      {"SetBrightness", [] { return SetBrightness(7); }, "brightness", "7", "7"},
      {"SetTouch", [] { return SetTouch(0); }, "touch", "0", "0"},
      {"CalibrateTouch", [] { return CalibrateTouch(); }, "touch-calibrations", "1", ""},
      {"SetFMTPower", [] { return SetFMTPower(1); }, "fmt-power", "1", "1"},
      {"SetFMTFrequency", [] { return SetFMTFrequency(107.7); }, "fmt-frequency-khz", "107700", "107.70"},
      {"SetAVIN", [] { return SetAVIN(1); }, "avin", "1", "1"},
      {"SetAVINVolume", [] { return SetAVINVolume(70); }, "avin-volume", "70", "70"},
      {"SetAudioSource", [] { return SetAudioSource(35); }, "audio-source", "35", "35"},
      {"SetChangeParkingLineMode", [] { return SetChangeParkingLineMode(1); }, "parking-line-mode", "1", "1"},
      {"ChangeParkingLine", [] { return ChangeParkingLine(); }, "guide-reloads", "1", ""},
      {"SetBootingDone", [] { return SetBootingDone(); }, "booting-done", "1", ""},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.call()) << c.name;
    EXPECT_EQ(Field(c.field), c.value) << c.name;
    // The field is read before this line, and the export's record is still the last one, so
    // reading a field through GetField must not add to the log.
    CallRecord r = LastCall();
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.args, c.args) << c.name;
    EXPECT_EQ(r.result, "1") << c.name;
    EXPECT_EQ(r.process, getpid());
  }
  EXPECT_TRUE(SetAVINSize(1, 2, 400, 240));
  // Checked outside the table because the size is kept as an array, not as one text field; index 2
  // holds the third argument, 400.
  EXPECT_EQ(ReadState().avinRect[2], 400);
  EXPECT_EQ(LastCall().args, "1,2,400,240");
  EXPECT_TRUE(ChangeToParkingLine());
  EXPECT_EQ(LastCall().name, "ChangeToParkingLine");
}

TEST_F(BoardTest, GetExportsReadTheStateThatDevicectlSets) {
  // These three checks fix the starting state: LCD on, rear camera off, card not write-protected.
  EXPECT_TRUE(GetLCDPower());
  EXPECT_FALSE(GetRearCamStatus());
  EXPECT_FALSE(GetSDWriteProectStatus());
  ASSERT_TRUE(SetField("rear-camera", "1"));
  // A switch field takes "on" as well as "1"; the "x" tried further down is refused.
  ASSERT_TRUE(SetField("sd-write-protect", "on"));
  SetLCDPower(0);
  EXPECT_TRUE(GetRearCamStatus());
  EXPECT_TRUE(GetSDWriteProectStatus());
  EXPECT_FALSE(GetLCDPower());
  // Reads through the exports are logged as well. GetLCDPower has to stay the last export called
  // above, or this finds another name.
  EXPECT_EQ(LastCall().name, "GetLCDPower");
  EXPECT_EQ(LastCall().result, "0");
  EXPECT_FALSE(SetField("rear-camera", "x"));
  EXPECT_FALSE(SetField("no-such-field", "1"));
}

// Both ends of the frequency range are included: 87.5 and 108.0 pass, 87.4 and 108.1 do not. A
// refused value leaves the state alone, so brightness keeps its starting 5 and the frequency ends
// at the last accepted value, 108000.
TEST_F(BoardTest, OutOfRangeBrightnessAndFrequencyAreRefused) {
  EXPECT_FALSE(SetBrightness(11));
  EXPECT_FALSE(SetFMTFrequency(87.4));
  EXPECT_FALSE(SetFMTFrequency(108.1));
  EXPECT_TRUE(SetFMTFrequency(87.5));
  EXPECT_TRUE(SetFMTFrequency(108.0));
  EXPECT_EQ(Field("brightness"), "5");
  EXPECT_EQ(Field("fmt-frequency-khz"), "108000");
}

TEST_F(BoardTest, BoardTypeComesFromTheRootsConfiguration) {
  // Host paths start in the root's device folder, so "../platform" reaches the folder beside it.
  // The file also shows that comment lines are skipped and that numbers may be hexadecimal or
  // decimal.
  WriteHostFile("../platform/board/board.conf", "# unit\nboard-type 0x12345678\nacc 1\n");
  EXPECT_EQ(ReadState().boardType, 0x12345678u);
  EXPECT_EQ(ReadState().acc, 1u);
}

// Sends one control code over a handle of its own. Each use also logs the close of the device, so
// the record of the control itself is the last but one in the log.
BOOL Ioctl(const char16_t* dev, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize) {
  HANDLE h = platform::OpenDevice(dev, 0xC0000000, 3, 0);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  DWORD got = 0;
  BOOL ok = DeviceIoControl(h, code, const_cast<void*>(in), inSize, out, outSize, &got, nullptr);
  // Taken before CloseHandle, which may set the last error itself, and put back afterwards so
  // callers can test the error of the control.
  DWORD err = GetLastError();
  CloseHandle(h);
  SetLastError(err);
  return ok;
}

TEST_F(BoardTest, EachControlCodeActsOnTheStateAndIsLogged) {
  // A setter that takes one DWORD. The field must read back as decimal text, so 0xABCD is expected
  // as "43981".
  struct Case {
    const char16_t* dev;
    DWORD code;
    DWORD value;
    const char* field;
  };
  const Case setters[] = {
      {u"QBI1:", IOCTL_QBI_SET_AUDIO_OUTPUT, 35, "audio-output"},
      {u"QBI1:", IOCTL_QBI_SET_USB_MODE, 1, "usb-mode"},
      {u"QBI1:", IOCTL_QBI_WRITE_VALUE, 0xABCD, "written-value"},
      {u"QBI1:", IOCTL_QBI_SET_FRONT_CAMERA, 1, "front-camera"},
      {u"QBI1:", IOCTL_QBI_SET_VIDEO_INPUT, 2, "video-input"},
      {u"VDC1:", IOCTL_VDC_SET_INPUT, 3, "vdc-input"},
      {u"VDC1:", IOCTL_VDC_SET_OUTPUT, 1, "vdc-output"},
  };
  for (const auto& c : setters) {
    EXPECT_TRUE(Ioctl(c.dev, c.code, &c.value, 4, nullptr, 0)) << c.field;
    EXPECT_EQ(Field(c.field), std::to_string(c.value));
  }
  // This control takes a single byte, unlike the four-byte setters above.
  BYTE one = 1;
  EXPECT_TRUE(Ioctl(u"QBI1:", IOCTL_QBI_SET_BOOT_DONE, &one, 1, nullptr, 0));
  EXPECT_EQ(ReadState().bootDone, 1u);
  // The rectangle travels as 16 bytes and is logged as four hexadecimal words: 400 becomes 0x190
  // and 240 becomes 0xF0.
  RECT r{0, 0, 400, 240};
  EXPECT_TRUE(Ioctl(u"QBI1:", IOCTL_QBI_SET_BVOYRA_SIZE, &r, 16, nullptr, 0));
  EXPECT_EQ(ReadState().bvoyraRect[3], 240);
  EXPECT_EQ(LastCall().name, "QBI1:Close");
  EXPECT_EQ(ReadCallLog().end()[-2].name, "QBI1:IOCTL_QBI_SET_BVOYRA_SIZE");
  EXPECT_EQ(ReadCallLog().end()[-2].args, "0x0,0x0,0x190,0xF0");
  EXPECT_TRUE(Ioctl(u"QBI1:", IOCTL_QBI_VIDEO_HANDOFF, nullptr, 0, nullptr, 0));
  EXPECT_EQ(ReadState().videoHandoffs, 1u);

  SetField("board-type", "2");
  SetField("acc", "1");
  SetField("parking", "1");
  SetField("status", "77");
  SetField("flag", "9");
  SetField("version", "E1.2");
  const std::pair<DWORD, DWORD> reads[] = {{IOCTL_QBI_GET_BOARD_TYPE, 2},
                                           {IOCTL_QBI_GET_ACC, 1},
                                           {IOCTL_QBI_GET_PARKING, 1},
                                           {IOCTL_QBI_READ_STATUS, 77}};
  for (auto [code, want] : reads) {
    // Starts at a value that none of the rows expects, so a control that reports success without
    // writing its output is caught.
    DWORD out = 0xFFFF;
    EXPECT_TRUE(Ioctl(u"QBI1:", code, nullptr, 0, &out, 4));
    EXPECT_EQ(out, want);
  }
  BYTE flag = 0;
  EXPECT_TRUE(Ioctl(u"QBI1:", IOCTL_QBI_READ_FLAG, nullptr, 0, &flag, 1));
  EXPECT_EQ(flag, 9);
  // Four characters and the terminating zero make 5 * 2 = 10 bytes. The same request with 8 bytes
  // is refused in the test of wrong sizes.
  char16_t version[5] = {};
  EXPECT_TRUE(Ioctl(u"QBI1:", IOCTL_QBI_GET_VERSION_TEXT, nullptr, 0, version, 10));
  EXPECT_EQ(std::u16string(version), u"E1.2");

  std::vector<uint32_t> pixels(800 * 480);
  // The descriptor is passed as 24 bytes, six fields of four, so it carries a token in place of a
  // pointer. This token is made without a size, which decides below whether the pixels may be
  // read.
  CodOverlayDescriptor d{PixelToken(pixels.data()), 800, 480, 200, 40, 18};
  // Asking again for the same pointer gives the same token.
  EXPECT_EQ(d.pixels, PixelToken(pixels.data()));
  EXPECT_TRUE(Ioctl(u"COD0:", IOCTL_COD_SET_OVERLAY, &d, 24, nullptr, 0));
  EXPECT_EQ(ReadState().overlay.textWidth, 200u);
  EXPECT_EQ(CurrentOverlay().descriptor.format, 18u);
  // The token leads back to the caller's own address.
  EXPECT_EQ(CurrentOverlay().pixels, pixels.data());
  // Pixels of unknown size are not read, so nothing is shown.
  // The screen this process shows under a window of the key colour: the video
  // plane (black, it has no picture) with the overlay mixed into it.
  auto shown = [] {
    platform::gdi::SurfacePtr keyed = platform::gdi::CreateSurface(800, 480);
    std::fill(keyed->pixels.begin(), keyed->pixels.end(), 0xFF00FFu);
    return platform::gdi::ComposeScreen({{RECT{0, 0, 800, 480}, keyed}})->pixels;
  };
  EXPECT_FALSE(platform::gdi::OverlayShown());
  // RGB565 pixels are copied during the call: the whole picture is mixed in, the key colour left out.
  std::vector<uint16_t> rgb565(800 * 480, kOverlayKey565);
  // The marked pixels use channels that are full or empty, so their 32-bit forms are exact: 0xF800
  // becomes 0xFF0000, 0x07E0 becomes 0x00FF00 and 0x001F becomes 0x0000FF.
  rgb565[0] = 0xFFFF;
  rgb565[1] = 0xF800;
  rgb565[800 * 10 + 5] = 0x001F;
  rgb565[800 * 100 + 300] = 0x07E0;  // outside the 200x40 text box
  rgb565[800 * 200 + 799] = 0x07E0;  // the last of a row otherwise all key colour
  // The buffer holds 800 * 480 * 2 = 768000 bytes. A width of 801 would need 768960 and a height
  // of 481 would need 769600, both more than the token covers, so neither is shown; nor is a
  // picture of size zero.
  struct Size {
    DWORD width, height;
    bool shown;
  } sizes[] = {{800, 480, true}, {801, 480, false}, {800, 481, false}, {0, 0, false}};
  for (const Size& c : sizes) {
    CodOverlayDescriptor o{PixelToken(rgb565.data(), rgb565.size() * 2), c.width, c.height, 200, 40, 18};
    // The control succeeds for each size, even when the picture cannot be shown; only OverlayShown
    // tells the two apart.
    EXPECT_TRUE(Ioctl(u"COD0:", IOCTL_COD_SET_OVERLAY, &o, 24, nullptr, 0));
    std::fill(rgb565.begin() + 2, rgb565.begin() + 4, 0xFFFF);  // changed after the call: not seen
    EXPECT_EQ(platform::gdi::OverlayShown(), c.shown) << c.width << "x" << c.height;
    std::vector<uint32_t> screen = shown();
    if (!c.shown) {
      // Black here also means that the picture shown for the first size is gone: a descriptor that
      // cannot be shown replaces the earlier overlay instead of leaving it up.
      EXPECT_EQ(screen[0], 0u);
      continue;
    }
    EXPECT_EQ(screen[0], 0xFFFFFFu);
    EXPECT_EQ(screen[1], 0xFF0000u);
    // Pixel 2 was the key colour during the call and white afterwards. Black video shows through,
    // which proves the copy was made in the call.
    EXPECT_EQ(screen[2], 0u);
    EXPECT_EQ(screen[800 * 10 + 5], 0x0000FFu);
    EXPECT_EQ(screen[800 * 100 + 300], 0x00FF00u);
    EXPECT_EQ(screen[800 * 200 + 799], 0x00FF00u);
    // Puts the key colour back for the next size. Hidden sizes leave the loop before this line, so
    // the size that is shown has to come first in the table; after a hidden one, pixel 2 would be
    // white at the time of the call.
    std::fill(rgb565.begin() + 2, rgb565.begin() + 4, kOverlayKey565);
  }
  // Ten DWORDs, 40 bytes, are the size the control accepts; 44 bytes are refused in the test of
  // wrong sizes.
  DWORD window[10] = {0, 1, 1, 0, 0, 0, 1, 16, 0, 16};
  EXPECT_TRUE(Ioctl(u"DWD0:", IOCTL_DWD_SET_WINDOW, window, 40, nullptr, 0));
  EXPECT_EQ(ReadState().dwdWindow[7], 16u);
  DwdKeyColour key{};
  EXPECT_TRUE(Ioctl(u"DWD0:", IOCTL_DWD_GET_KEY_COLOUR, nullptr, 0, &key, 16));
  EXPECT_EQ(key.red, 248u);
  EXPECT_EQ(key.blue, 248u);
}

TEST_F(BoardTest, AnOverlayBitmapThatIsDeletedTakesItsTokenWithIt) {
  // The screen under a window of the key colour: the video plane with the overlay mixed in.
  auto shown = [] {
    platform::gdi::SurfacePtr keyed = platform::gdi::CreateSurface(800, 480);
    std::fill(keyed->pixels.begin(), keyed->pixels.end(), 0xFF00FFu);
    return platform::gdi::ComposeScreen({{RECT{0, 0, 800, 480}, keyed}})->pixels;
  };
  // An RGB565 DIB section as the camera viewer makes one for its clock, red in its first pixel.
  auto make = [](void** bits) {
    // With BI_BITFIELDS the three colour masks follow the header directly, and BITMAPINFO has room
    // for only one entry there, hence a struct of its own. The negative height makes the rows run
    // from the top, so the first pixel in memory is the top left of the screen.
    struct {
      BITMAPINFOHEADER header;
      DWORD masks[3];
    } info{{40, 800, -480, 1, 16, BI_BITFIELDS, 800 * 480 * 2}, {0xF800, 0x07E0, 0x001F}};
    // The pixel memory belongs to the bitmap, so the address returned in bits is valid only until
    // DeleteObject.
    HBITMAP b = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, bits, nullptr, 0);
    auto* p = static_cast<uint16_t*>(*bits);
    std::fill(p, p + 800 * 480, kOverlayKey565);
    p[0] = 0xF800;
    return b;
  };
  void* bits = nullptr;
  HBITMAP first = make(&bits);
  ASSERT_TRUE(first);
  // This token carries the byte size, 768000, so the picture can be read and shown, unlike a token
  // made from the pointer alone.
  CodOverlayDescriptor d{PixelToken(bits, 800 * 480 * 2), 800, 480, 200, 40, 18};
  ASSERT_TRUE(Ioctl(u"COD0:", IOCTL_COD_SET_OVERLAY, &d, 24, nullptr, 0));
  EXPECT_EQ(shown()[0], 0xFF0000u);
  DeleteObject(first);
  // Deleting the bitmap must also clear the overlay that uses its pixels, or composing the screen
  // would read freed memory.
  EXPECT_EQ(CurrentOverlay().pixels, nullptr);
  // Later bitmaps get tokens of their own, and the old token reads nothing:
  // sent again it shows no picture (a read of the freed memory fails the sanitizer build).
  for (int i = 0; i < 20; ++i) {
    void* more = nullptr;
    HBITMAP b = make(&more);
    ASSERT_TRUE(b);
    // A new bitmap may land at the address of the deleted one. Its token must differ even then, or
    // the old descriptor would show the new bitmap's pixels.
    EXPECT_NE(PixelToken(more, 800 * 480 * 2), d.pixels) << i;
    DeleteObject(b);
  }
  EXPECT_EQ(PixelsFromToken(d.pixels), nullptr);
  EXPECT_TRUE(Ioctl(u"COD0:", IOCTL_COD_SET_OVERLAY, &d, 24, nullptr, 0));
  EXPECT_FALSE(platform::gdi::OverlayShown());
  EXPECT_EQ(shown()[0], 0u);
}

// Each row breaks one rule: too few or too many bytes, a null input with the right size, a code no
// driver knows, or a code sent to a driver it does not belong to.
TEST_F(BoardTest, WrongSizesAndUnknownCodesFailWithInvalidParameter) {
  DWORD v = 1;
  BYTE big[64] = {};
  struct Case {
    const char16_t* dev;
    DWORD code;
    const void* in;
    DWORD inSize;
    void* out;
    DWORD outSize;
  };
  const Case cases[] = {
      {u"QBI1:", IOCTL_QBI_SET_AUDIO_OUTPUT, &v, 2, nullptr, 0},
      {u"QBI1:", IOCTL_QBI_SET_AUDIO_OUTPUT, nullptr, 4, nullptr, 0},
      {u"QBI1:", IOCTL_QBI_GET_BOARD_TYPE, nullptr, 0, big, 3},
      {u"QBI1:", IOCTL_QBI_GET_VERSION_TEXT, nullptr, 0, big, 8},
      {u"QBI1:", IOCTL_QBI_SET_BVOYRA_SIZE, big, 12, nullptr, 0},
      {u"QBI1:", IOCTL_QBI_SET_USB_MODE, &v, 4, nullptr, 0},  // fine: checked below with 2
      {u"COD0:", IOCTL_COD_SET_OVERLAY, big, 20, nullptr, 0},
      {u"DWD0:", IOCTL_DWD_SET_WINDOW, big, 44, nullptr, 0},
      {u"QBI1:", 0x88542000, nullptr, 0, nullptr, 0},
      {u"VDC1:", IOCTL_QBI_SET_VIDEO_INPUT, &v, 4, nullptr, 0},  // a board code on the video driver
      {u"MCU1:", IOCTL_QBI_GET_ACC, nullptr, 0, big, 4},
  };
  for (const auto& c : cases) {
    // This row has the right size and would succeed, so the loop passes over it; the code is tried
    // with a refused value after the loop.
    if (c.code == IOCTL_QBI_SET_USB_MODE) continue;
    // Every row expects the same error, so one left over from the row before must not count for
    // this one.
    SetLastError(0);
    EXPECT_FALSE(Ioctl(c.dev, c.code, c.in, c.inSize, c.out, c.outSize)) << std::hex << c.code;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    auto log = ReadCallLog();
    // The last record is the close made by Ioctl; the failed control is the one before it.
    EXPECT_EQ(log.end()[-2].result, "ERROR_INVALID_PARAMETER");
  }
  // The size is right but the value is not: mode 1 is accepted elsewhere, 2 is refused. The checks
  // that follow show that none of the failed setters changed the state.
  DWORD mode = 2;
  EXPECT_FALSE(Ioctl(u"QBI1:", IOCTL_QBI_SET_USB_MODE, &mode, 4, nullptr, 0));
  EXPECT_EQ(ReadState().audioOutput, 0u);
  EXPECT_EQ(ReadState().usbMode, 0u);
}

TEST_F(BoardTest, TwoProcessesSeeTheSameState) {
  SetBrightness(1);  // a line of this process first: a child's lines still carry the child's id
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetBrightness(3);
    SetField("rear-camera", "1");
    // _exit leaves at once, so the child does not run the rest of the test program or flush output
    // buffers copied from the parent.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The parent wrote 1 itself and must now read 3, so a process may not rely on its own earlier
  // copy of the state.
  EXPECT_EQ(ReadState().brightness, 3);
  EXPECT_TRUE(GetRearCamStatus());
  auto log = ReadCallLog();
  // The two SetBrightness calls and the GetRearCamStatus just made give at least three records.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0].name, "SetBrightness");
  EXPECT_EQ(log[0].process, getpid());
  EXPECT_EQ(log[1].name, "SetBrightness");
  EXPECT_EQ(log[1].process, child);
}

TEST_F(BoardTest, ConcurrentChangesFromTwoProcessesAreNotLost) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // Runs in both processes, as the fork comes first: 50 calls each, 100 in all. If two changes
  // read the same old count, one would be lost and the total would fall below 100.
  for (int i = 0; i < 50; ++i) CalibrateTouch();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(ReadState().touchCalibrations, 100u);
}

TEST_F(BoardTest, AStateFileThatIsDamagedShortLongOrALinkIsReplacedByTheChange) {
  const std::string state = platform::PlatformDir("board") + "/state.bin";
  const std::string other(sizeof(BoardState), 'x');
  // A way to spoil the state file; make runs after the old file is removed and leaves the bad one
  // in its place.
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"damaged", [&] { WriteHostFile("../platform/board/state.bin", std::string(sizeof(BoardState), '\0')); }},
      {"short", [&] { WriteHostFile("../platform/board/state.bin", "BORD"); }},
      // A whole record of another board with a byte after it: not the record's size.
      {"long", [&] {
         BoardState s = ReadState();
         // Differs from the 0x77 in the configuration, so if the overlong file were accepted, the
         // board type would read 0x55 below.
         s.boardType = 0x55;
         std::string bytes(reinterpret_cast<const char*>(&s), sizeof s);
         WriteHostFile("../platform/board/state.bin", bytes + "x");
       }},
      // A link to a file of the root of the record's size: that file is not the board's to write over.
      {"link", [&] {
         WriteHostFile("other.bin", other);
         // The target is resolved from the link's own folder: two levels up from platform/board to
         // the root, then down into device.
         ASSERT_EQ(::symlink("../../device/other.bin", state.c_str()), 0);
       }},
  };
  WriteHostFile("../platform/board/board.conf", "board-type 0x77\n");
  for (const Case& c : cases) {
    // Removes a link itself and not its target. The path must be free, since symlink fails on a
    // name that exists.
    std::remove(state.c_str());
    c.make();
    DWORD v = 7;
    EXPECT_TRUE(Ioctl(u"QBI1:", IOCTL_QBI_SET_AUDIO_OUTPUT, &v, 4, nullptr, 0)) << c.name;
    BoardState s = ReadState();
    EXPECT_EQ(s.audioOutput, 7u) << c.name;
    EXPECT_EQ(s.boardType, 0x77u) << c.name;  // a fresh board from the configuration
    struct stat st{};
    // lstat looks at the entry itself. stat would follow a link to other.bin, which is a regular
    // file of the same size, and the checks below would pass wrongly.
    ASSERT_EQ(::lstat(state.c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_size, off_t(sizeof(BoardState))) << c.name;
    if (std::string(c.name) == "link") EXPECT_EQ(ReadHostFile("other.bin"), other);
  }
}

TEST_F(BoardTest, NandAreaHandOffRoundTrip) {
  // The length is given because the third byte is zero, where a plain C string would end: 4 + 8 +
  // 3 = 15 bytes.
  std::string record("\x01\x02\x00\x03GPSDATE!XYZ", 15);
  WriteHostFile("NandArea_WriteData.bin", record);
  EXPECT_TRUE(WriteNandArea(4));
  // Changes the hand-off file after the write, so the read below proves that the area keeps its
  // own copy.
  WriteHostFile("NandArea_WriteData.bin", "other");
  EXPECT_TRUE(ReadNandArea(4));
  EXPECT_EQ(ReadHostFile("NandArea_ReadData.bin"), record);
  // Area 4 works, while 3 and 0 are refused.
  EXPECT_FALSE(WriteNandArea(3));
  EXPECT_FALSE(ReadNandArea(0));
}

TEST_F(BoardTest, MissingOrOversizedHandOffLeavesTheAreaAsItWas) {
  WriteHostFile("NandArea_WriteData.bin", "kept");
  ASSERT_TRUE(WriteNandArea(4));
  // One byte over the limit. The whole write is refused, not cut to size, so the area still holds
  // "kept" at the end.
  WriteHostFile("NandArea_WriteData.bin", std::string(kNandAreaSize + 1, 'x'));
  EXPECT_FALSE(WriteNandArea(4));
  std::remove(HostPath("NandArea_WriteData.bin").c_str());
  EXPECT_FALSE(WriteNandArea(4));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  ReadNandArea(4);
  EXPECT_EQ(ReadHostFile("NandArea_ReadData.bin"), "kept");
}

TEST_F(BoardTest, EmptyAreaReadsAsAnEmptyFile) {
  EXPECT_TRUE(ReadNandArea(4));
  // Existence is checked apart from the content, so that an empty file is told from a missing one.
  EXPECT_TRUE(HostExists("NandArea_ReadData.bin"));
  EXPECT_EQ(ReadHostFile("NandArea_ReadData.bin"), "");
}

// At file scope so that the handler, a lambda without captures, can count in it.
std::atomic<int> g_resets{0};

TEST_F(BoardTest, ResetSystemIsLoggedAndHandedToTheResetHandler) {
  SetResetHandler([] { g_resets++; });
  EXPECT_TRUE(ResetSystem());
  // The handler outlives the test unless it is removed; the later reset test needs ResetSystem to
  // do its own work.
  SetResetHandler(nullptr);
  EXPECT_EQ(g_resets.load(), 1);
  EXPECT_EQ(ReadState().resetRequests, 1u);
  EXPECT_EQ(LastCall().name, "ResetSystem");
}

TEST_F(BoardTest, GuidePictureIsTakenOnceAfterChangeParkingLine) {
  std::vector<uint8_t> pic;
  // Nothing is waiting before ChangeParkingLine has been called.
  EXPECT_FALSE(TakeGuidePictureReload(&pic));
  WriteHostFile("DataStorage/parking.dat", std::string(800 * 480 * 3, '\x7f'));
  ChangeParkingLine();
  // The board took the file as it stood at the call: a later rewrite is not seen.
  WriteHostFile("DataStorage/parking.dat", std::string(800 * 480 * 3, '\x01'));
  ASSERT_TRUE(TakeGuidePictureReload(&pic));
  EXPECT_EQ(pic, std::vector<uint8_t>(800 * 480 * 3, 0x7f));
  // Taking the reload uses it up, but GuidePicture still returns the current picture afterwards.
  EXPECT_FALSE(TakeGuidePictureReload(&pic));
  ASSERT_TRUE(GuidePicture(&pic));
  EXPECT_EQ(pic[0], 0x7f);
}

// Low byte first, so 0xF800 becomes the bytes 00 F8.
std::string Rgb565(uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; }

// For 800 x 480 pixels, three bytes each make 1152000 and two bytes each make 768000. A file of
// another size gives no lines.
TEST_F(BoardTest, GuidePictureFormsAreToldApartBySize) {
  // Top-left pixel red, the next white; the rest the key colour RGB(16, 0, 16).
  std::string bgr(800 * 480 * 3, '\0'), rgb565;
  for (size_t i = 0; i < 800 * 480; ++i) bgr[3 * i] = bgr[3 * i + 2] = 16;
  // The length 6 keeps the leading zero bytes. In B, G, R order the first pixel is 0, 0, 255,
  // which is red, and the second is white.
  bgr.replace(0, 6, std::string("\x00\x00\xff\xff\xff\xff", 6));
  rgb565 = Rgb565(0xF800) + Rgb565(0xFFFF);
  // 0x1002 has 2 in its five red bits, 0 in green and 2 in blue. Widened to eight bits, 2 becomes
  // 16, which matches the key colour of the three-byte form.
  for (size_t i = 2; i < 800 * 480; ++i) rgb565 += Rgb565(0x1002);
  struct Case {
    const char* name;
    std::string file;
    bool lines;
  } const cases[] = {
      {"B, G, R", bgr, true},
      {"RGB565", rgb565, true},
      {"empty", "", false},
      {"one byte short", bgr.substr(1), false},
      {"one byte long", bgr + "x", false},
      {"RGB565 one pixel short", rgb565.substr(2), false},
  };
  for (const Case& c : cases) {
    WriteHostFile("DataStorage/parking.dat", c.file);
    ChangeParkingLine();
    // Starts with one byte in it, so an empty result shows that the call cleared the vector.
    std::vector<uint8_t> pic{1};
    // A file of the wrong size still counts as a reload; it is reported with an empty picture,
    // which means no lines.
    ASSERT_TRUE(TakeGuidePictureReload(&pic)) << c.name;
    if (!c.lines) {
      EXPECT_TRUE(pic.empty()) << c.name;
      EXPECT_FALSE(GuidePicture(&pic)) << c.name;
      continue;
    }
    ASSERT_EQ(pic.size(), 800u * 480 * 3) << c.name;
    // Both forms must come out as the same B, G, R bytes, so callers handle only one layout.
    EXPECT_EQ(std::string(pic.begin(), pic.end()), bgr) << c.name;
  }
  // A missing file behaves like one of the wrong size: the reload is reported and the picture is
  // empty.
  std::remove(HostPath("DataStorage/parking.dat").c_str());
  ChangeParkingLine();
  std::vector<uint8_t> pic;
  EXPECT_TRUE(TakeGuidePictureReload(&pic));
  EXPECT_TRUE(pic.empty());
}

std::atomic<int> g_eventCode{0};
std::atomic<bool> g_otherThread{false};
// Not atomic, unlike the two above: it is set before the handler is registered and only read after
// that.
std::thread::id g_testThread;

TEST_F(BoardTest, DecoderCallsAreRecordedAndEventsArriveOnTheDecodersThread) {
  DWORD startup[4] = {131072, 16384, 1, 1};
  // The two decoders report success differently: InitTDC returns a nonzero value, InitTpegLibrary
  // returns 0.
  EXPECT_NE(InitTDC(startup), 0);
  EXPECT_EQ(LastCall().args, "131072,16384,1,1");
  EXPECT_EQ(InitTpegLibrary(0), 0);
  // The library is initialised but has no handler yet, so the event is refused.
  EXPECT_FALSE(RaiseTpegEvent(1, 2));
  g_testThread = std::this_thread::get_id();
  // Runs on the decoder's thread. A null first argument is recorded as -1, which fails the code
  // check, and completing the event leaves a log record with the token first, as in "99,7".
  EXPECT_EQ(RegisterEventHandler([](void* p, int code, DWORD token) {
              g_eventCode = p ? code : -1;
              g_otherThread = std::this_thread::get_id() != g_testThread;
              TTBEventComplete(token, code);
            }),
            0);
  EXPECT_EQ(SetTransferDataPath(u"\\TPEGDATA"), 0);
  EXPECT_EQ(std::u16string(GetTransferDataPath()), u"\\TPEGDATA");
  EXPECT_TRUE(RaiseTpegEvent(7, 99));
  // Waits for the handler to finish; without it the checks below could run before the other thread
  // has stored anything.
  FlushTpegEvents();
  EXPECT_EQ(g_eventCode.load(), 7);
  EXPECT_TRUE(g_otherThread.load());
  EXPECT_EQ(LastCall().name, "Tpegdec_tdc:TTBEventComplete");
  EXPECT_EQ(LastCall().args, "99,7");
  // The script appears whole, as a writer renames it into place; the
  // decoder's thread may look at any moment.
  WriteHostFile("../platform/board/tpeg-events.tmp", "12 345\nnonsense\n");
  ASSERT_EQ(rename(HostPath("../platform/board/tpeg-events.tmp").c_str(),
                   HostPath("../platform/board/tpeg-events.txt").c_str()),
            0);
  // Waits up to 10000 * 2 ms = 20 seconds for the decoder to find the script. Its first line means
  // code 12 with token 345.
  for (int i = 0; i < 10000 && g_eventCode.load() != 12; ++i) usleep(2000);
  EXPECT_EQ(g_eventCode.load(), 12);
  // The handler stores the code before it completes the event, so the loop can end too early for
  // the log record; the flush closes that gap. The unreadable second line must not add an event of
  // its own.
  FlushTpegEvents();
  EXPECT_EQ(LastCall().args, "345,12");
  EXPECT_FALSE(HostExists("../platform/board/tpeg-events.txt"));
  EXPECT_EQ(GetTDCState(), 1);
  EXPECT_GT(StartTDCDecode(), 0);
  UninitTpegLibrary();
  // Once the library is shut down events are refused again, although a handler had been
  // registered.
  EXPECT_FALSE(RaiseTpegEvent(1, 1));
}

TEST_F(BoardTest, ResetSystemEndsTheRunningProgramsAndStartsTheStartUpProgram) {
  ASSERT_TRUE(platform::RegisterProgram(u"\\ResidentFlash\\standin.exe", HU_STANDIN_PROGRAM));
  // A writable array, because CreateProcessW takes a non-const command line that it may change.
  WCHAR args[] = u"wait";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(u"\\ResidentFlash\\standin.exe", args, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &pi));
  bool listed = false;
  // Generous bounds: a loaded machine can take seconds to start a sanitized program.
  for (int i = 0; i < 10000 && !listed; ++i) {
    for (auto& p : platform::ListRootProcesses()) listed |= p.pid == pi.dwProcessId;
    if (!listed) usleep(2000);
  }
  ASSERT_TRUE(listed);
  // The first line names the program to start and the second gives its arguments.
  WriteHostFile("../platform/board/startup.txt", "\\ResidentFlash\\standin.exe\nexit 0\n");
  EXPECT_TRUE(ResetSystem());
  platform::clock::UseRealTime();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), DWORD(WAIT_OBJECT_0));
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  for (int i = 0; i < 10000 && !HostExists("started.txt"); ++i) usleep(2000);
  // The started program writes down its path and its arguments in brackets: "exit 0" arrives as
  // two, exit and 0.
  EXPECT_EQ(ReadHostFile("started.txt"), "\\ResidentFlash\\standin.exe\n[exit][0]\n");
  bool startLogged = false;
  // Searches the whole log, as the start record need not be the last one.
  for (auto& r : ReadCallLog()) startLogged |= r.name == "ResetSystem:start" && r.result == "1";
  EXPECT_TRUE(startLogged);
}

TEST_F(BoardTest, LibrariesLoadByNameAndCanBeMarkedAbsent) {
  struct Case {
    const char16_t* library;
    const char16_t* exportName;
  };
  // Libraries are found by bare name or by full device path.
  const Case cases[] = {{u"Halport.dll", u"SetLCDPower"},
                        {u"\\ResidentFlash\\SYSTEM\\Tallow.dll", u"FormatDisk"},
                        {u"qvxdsshelper.dll", u"qvx_dss_extmg_setrdmaenable"},
                        {u"Tpegdec_tdc.dll", u"InitTpegLibrary"},
                        {u"Tdcdec.dll", u"InitTDC"}};
  for (const auto& c : cases) {
    HMODULE m = LoadLibraryW(c.library);
    ASSERT_NE(m, nullptr) << platform::ToUtf8(c.library);
    EXPECT_NE(GetProcAddressW(m, c.exportName), nullptr);
    FreeLibrary(m);
  }
  // Three forms of entry: a whole library, one export by name and one export by ordinal. These
  // libraries were loaded just before, so the list has to take effect on later loads in the same
  // process.
  WriteHostFile("../platform/libraries/absent.txt", "qvxdsshelper.dll\nTallow.dll:FormatDisk\ncoredll.dll:#2527\n");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"qvxdsshelper.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  HMODULE tallow = LoadLibraryW(u"\\ResidentFlash\\SYSTEM\\Tallow.dll");
  ASSERT_NE(tallow, nullptr);
  EXPECT_EQ(GetProcAddressW(tallow, u"FormatDisk"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  // Marking FormatDisk absent hides that export alone; the rest of the library stays usable.
  EXPECT_NE(GetProcAddressW(tallow, u"InitializeDisp"), nullptr);
  FreeLibrary(tallow);
  HMODULE core = LoadLibraryW(u"coredll.dll");
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(GetProcAddressW(core, MAKEINTRESOURCEW(2527)), nullptr);
  FreeLibrary(core);
}

TEST_F(BoardTest, TallowAndTheDisplayHelperActOnTheBoard) {
  HMODULE tallow = LoadLibraryW(u"Tallow.dll");
  ASSERT_NE(tallow, nullptr);
  auto up = reinterpret_cast<int (*)()>(GetProcAddressW(tallow, u"SetTVoutScreenUp"));
  auto bright = reinterpret_cast<int (*)(int)>(GetProcAddressW(tallow, u"SetTVoutBright"));
  auto format = reinterpret_cast<int (*)(LPCWSTR, LPCWSTR)>(GetProcAddressW(tallow, u"FormatDisk"));
  // Each call moves the picture by one and returns the new position, so two calls give -1 and then
  // -2, the value kept in the state.
  EXPECT_EQ(up(), -1);
  EXPECT_EQ(up(), -2);
  bright(9);
  EXPECT_EQ(format(u"DSK1:", u"Part00"), 1);
  BoardState s = ReadState();
  EXPECT_EQ(s.tvVertical, -2);
  EXPECT_EQ(s.tvBright, 9);
  EXPECT_EQ(s.formatDisks, 1u);
  EXPECT_EQ(LastCall().args, "DSK1:,Part00");
  FreeLibrary(tallow);
  HMODULE dss = LoadLibraryW(u"qvxdsshelper.dll");
  reinterpret_cast<int (*)(int)>(GetProcAddressW(dss, u"qvx_dss_extmg_setrdmaenable"))(3);
  // The argument 3 is only logged. The state keeps a plain on or off, and the disable call below
  // clears it whatever number it is given.
  EXPECT_EQ(ReadState().videoPlane, 1u);
  EXPECT_EQ(LastCall().args, "3");
  reinterpret_cast<int (*)(int)>(GetProcAddressW(dss, u"qvx_dss_extmg_setrdmadisable"))(7);
  EXPECT_EQ(ReadState().videoPlane, 0u);
  EXPECT_EQ(LastCall().args, "7");
  FreeLibrary(dss);
  HMODULE core = LoadLibraryW(u"coredll.dll");
  // The export has no name here, so its ordinal is passed in place of the name pointer.
  auto ord = reinterpret_cast<BOOL (*)(HANDLE, DWORD)>(GetProcAddressW(core, MAKEINTRESOURCEW(2527)));
  ASSERT_NE(ord, nullptr);
  EXPECT_TRUE(ord(GetCurrentProcess(), 5));
  EXPECT_EQ(LastCall().name, "coredll:#2527");
  FreeLibrary(core);
}

TEST_F(BoardTest, CreateFileOpensTheBoardDriver) {
  HANDLE h = CreateFileW(u"QBI1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD type = 0xFF, got = 0;
  // Set while the handle is already open: the driver has to read the state at the control, not at
  // the open.
  SetField("board-type", "3");
  EXPECT_TRUE(DeviceIoControl(h, IOCTL_QBI_GET_BOARD_TYPE, nullptr, 0, &type, 4, &got, nullptr));
  EXPECT_EQ(type, 3u);
  EXPECT_EQ(got, 4u);
  CloseHandle(h);
}

#ifdef HU_DEVICECTL
TEST_F(BoardTest, DevicectlShowsSetsAndListsTheBoard) {
  // The root is in single quotes so that the shell takes the path as one word.
  std::string tool = std::string(HU_DEVICECTL) + " --root '" + Root() + "' ";
  std::string out;
  ASSERT_EQ(hutest::RunCommand(tool + "board set rear-camera 1"), 0);
  ASSERT_EQ(hutest::RunCommand(tool + "board set board-type 3"), 0);
  // A value the field does not take must give a nonzero exit status; its message is sent away to
  // keep the test output clear.
  EXPECT_NE(hutest::RunCommand(tool + "board set rear-camera maybe 2>/dev/null"), 0);
  // Besides checking the value, this call leaves the GetRearCamStatus record that the log listing
  // must show at the end.
  EXPECT_TRUE(GetRearCamStatus());
  ASSERT_EQ(hutest::RunCommand(tool + "board", &out), 0);
  EXPECT_NE(out.find("board-type = 3\n"), std::string::npos);
  ASSERT_EQ(hutest::RunCommand(tool + "board log", &out), 0);
  EXPECT_NE(out.find("devicectl:set(rear-camera=1) = 1"), std::string::npos);
  EXPECT_NE(out.find("GetRearCamStatus() = 1"), std::string::npos);
}
#endif

}  // namespace

TEST_F(BoardTest, TheWriteProtectSwitchLocksTheCardForChangesOnly) {
  WriteHostFile("SDMMC DISK/song.mp3", "abc");
  ASSERT_TRUE(SetField("sd-write-protect", "on"));
  HANDLE h = CreateFileW(u"\\SDMMC DISK\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_FALSE(DeleteFileW(u"\\SDMMC DISK\\song.mp3"));
  // Opening an existing file for reading must still work while the card is locked.
  h = CreateFileW(u"\\SDMMC DISK\\song.mp3", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // Other volumes stay writable.
  h = CreateFileW(u"\\DataStorage\\x.cfg", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  ASSERT_TRUE(SetField("sd-write-protect", "off"));
  // Succeeds only if the file is still there, so it also shows that the refused delete left it
  // alone.
  EXPECT_TRUE(DeleteFileW(u"\\SDMMC DISK\\song.mp3"));
}

namespace {

TEST_F(BoardTest, ARootMakesChosenControlsFail) {
  // The setting is either a control's name or its number; "failing" is the control it must break
  // and "working" is one that must go on as before.
  struct Case {
    const char* setting;
    DWORD failing, working;
  } cases[] = {{"IOCTL_QBI_GET_BOARD_TYPE", IOCTL_QBI_GET_BOARD_TYPE, IOCTL_QBI_GET_ACC},
               {"0x88542FAC", IOCTL_QBI_SET_BVOYRA_SIZE, IOCTL_QBI_GET_BOARD_TYPE}};
  for (const Case& c : cases) {
    // Clears the setting of the previous row. The second row uses IOCTL_QBI_GET_BOARD_TYPE as its
    // working control, which the first row made fail.
    ASSERT_TRUE(SetField("fail-code", "none"));
    ASSERT_TRUE(SetField("fail-code", c.setting));
    std::string shown;
    ASSERT_TRUE(GetField("fail-code", &shown));
    EXPECT_EQ(shown, c.setting);
    // Drops the records of earlier rows, so the failure found below belongs to this one.
    ClearCallLog();
    BYTE in[16] = {}, out[16] = {};
    // The rectangle control takes 16 bytes of input, the other one takes none.
    DWORD inSize = c.failing == IOCTL_QBI_SET_BVOYRA_SIZE ? 16 : 0;
    EXPECT_FALSE(Ioctl(u"QBI1:", c.failing, inSize ? in : nullptr, inSize, out, 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_TRUE(Ioctl(u"QBI1:", c.working, nullptr, 0, out, 4));
    bool logged = false;
    for (auto& r : ReadCallLog())
      if (r.result == "ERROR_GEN_FAILURE" && r.name.find("QBI1:IOCTL_QBI_") == 0) logged = true;
    EXPECT_TRUE(logged);
  }
  // Only names and numbers are kept.
  EXPECT_FALSE(SetField("fail-code", "../x"));
  ASSERT_TRUE(SetField("fail-code", "none"));
  BYTE out[4];
  EXPECT_TRUE(Ioctl(u"QBI1:", IOCTL_QBI_GET_BOARD_TYPE, nullptr, 0, out, 4));
}

}  // namespace
