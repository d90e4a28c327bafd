// The board driver "QBI1:" and the video drivers "VDC1:", "COD0:", "DWD0:",
// "MCU1:". Every control record is outside input: sizes are checked before a
// byte is read, and the call is recorded whatever its outcome.
#include <cstring>
#include <map>
#include <mutex>

#include "board/board_private.h"
#include "gdi/dib_watch.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"

namespace platform::board {

namespace {

// The buffer shapes a control can take and give. InSize and OutSize turn them into byte counts, so
// a new shape needs a row there and, for an output, a case in the second switch of DriverControl.
enum class In { None, Byte, Dword, Rect, Overlay, Window };
enum class Out { None, Byte, Dword, Version, KeyColour };

// One row of the table below. Driver and code together are the key, and the name goes both into
// the call log and into the comparison with the root's list of failing controls.
struct Control {
  const char16_t* driver;
  DWORD code;
  const char* name;
  In in;
  Out out;
};

// Each control the programs send, with its buffers.
const Control kControls[] = {
    {u"QBI1:", IOCTL_QBI_SET_AUDIO_OUTPUT, "IOCTL_QBI_SET_AUDIO_OUTPUT", In::Dword, Out::None},
    {u"QBI1:", IOCTL_QBI_GET_VERSION_TEXT, "IOCTL_QBI_GET_VERSION_TEXT", In::None, Out::Version},
    {u"QBI1:", IOCTL_QBI_SET_BOOT_DONE, "IOCTL_QBI_SET_BOOT_DONE", In::Byte, Out::None},
    {u"QBI1:", IOCTL_QBI_READ_STATUS, "IOCTL_QBI_READ_STATUS", In::None, Out::Dword},
    {u"QBI1:", IOCTL_QBI_SET_USB_MODE, "IOCTL_QBI_SET_USB_MODE", In::Dword, Out::None},
    {u"QBI1:", IOCTL_QBI_WRITE_VALUE, "IOCTL_QBI_WRITE_VALUE", In::Dword, Out::None},
    {u"QBI1:", IOCTL_QBI_READ_FLAG, "IOCTL_QBI_READ_FLAG", In::None, Out::Byte},
    {u"QBI1:", IOCTL_QBI_GET_ACC, "IOCTL_QBI_GET_ACC", In::None, Out::Dword},
    {u"QBI1:", IOCTL_QBI_GET_PARKING, "IOCTL_QBI_GET_PARKING", In::None, Out::Dword},
    {u"QBI1:", IOCTL_QBI_GET_BOARD_TYPE, "IOCTL_QBI_GET_BOARD_TYPE", In::None, Out::Dword},
    {u"QBI1:", IOCTL_QBI_SET_FRONT_CAMERA, "IOCTL_QBI_SET_FRONT_CAMERA", In::Dword, Out::None},
    {u"QBI1:", IOCTL_QBI_SET_VIDEO_INPUT, "IOCTL_QBI_SET_VIDEO_INPUT", In::Dword, Out::None},
    {u"QBI1:", IOCTL_QBI_SET_BVOYRA_SIZE, "IOCTL_QBI_SET_BVOYRA_SIZE", In::Rect, Out::None},
    {u"QBI1:", IOCTL_QBI_VIDEO_HANDOFF, "IOCTL_QBI_VIDEO_HANDOFF", In::None, Out::None},
    {u"VDC1:", IOCTL_VDC_SET_OUTPUT, "IOCTL_VDC_SET_OUTPUT", In::Dword, Out::None},
    {u"VDC1:", IOCTL_VDC_SET_INPUT, "IOCTL_VDC_SET_INPUT", In::Dword, Out::None},
    {u"COD0:", IOCTL_COD_SET_OVERLAY, "IOCTL_COD_SET_OVERLAY", In::Overlay, Out::None},
    {u"DWD0:", IOCTL_DWD_SET_WINDOW, "IOCTL_DWD_SET_WINDOW", In::Window, Out::None},
    {u"DWD0:", IOCTL_DWD_GET_KEY_COLOUR, "IOCTL_DWD_GET_KEY_COLOUR", In::None, Out::KeyColour},
};

// Exact input size of a shape. Apart from Byte, the sizes are multiples of 4, which DriverControl
// relies on when it passes needIn / 4 to Words as a count.
DWORD InSize(In in) {
  switch (in) {
    case In::None: return 0;
    case In::Byte: return 1;
    case In::Dword: return 4;
    case In::Rect: return 16;
    case In::Overlay: return sizeof(CodOverlayDescriptor);
    case In::Window: return 40;
  }
  return 0;
}

DWORD OutSize(Out out) {
  switch (out) {
    case Out::None: return 0;
    case Out::Byte: return 1;
    case Out::Dword: return 4;
    case Out::Version: return 10;
    case Out::KeyColour: return sizeof(DwdKeyColour);
  }
  return 0;
}

// Compares driver names without regard to ASCII case, so "qbi1:" finds the rows of "QBI1:".
// Letters outside a to z have to match exactly.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The pixels behind this process's overlay token.
std::mutex g_overlayMutex;
// The last descriptor this process sent, guarded by g_overlayMutex like the token table. The copy
// in BoardState is shared by the whole root, but the pointer here has meaning in this process
// alone.
Overlay g_overlay;
struct TokenBuffer {
  const void* pixels;
  size_t bytes;
};
// Maps a token to its buffer. An entry with bytes 0 has a known address but an unknown size.
std::map<DWORD, TokenBuffer> g_tokens;  // under g_overlayMutex
// Bitmaps freed while the process ends, after the table, tell no one.
struct StopWatchingAtExit {
  // This object is declared after g_tokens, so it is destroyed before it: the watcher is taken off
  // while the map it searches still exists. Moving the declaration above the map would reverse
  // that.
  ~StopWatchingAtExit() { gdi::SetDibFreedWatcher(nullptr); }
} g_stopWatchingAtExit;

// Writes a record as comma-separated hex words for the log. The caller must already have checked
// that count * 4 bytes are there; memcpy is used because the caller's buffer need not be aligned
// for a DWORD.
std::string Words(const void* in, DWORD count) {
  std::string s;
  for (DWORD i = 0; i < count; ++i) {
    DWORD w;
    std::memcpy(&w, static_cast<const BYTE*>(in) + i * 4, 4);
    if (i) s += ",";
    s += detail::Hex(w);
  }
  return s;
}

BOOL Fail(const std::string& name, const std::string& args) {
  RecordCall(name, args, "ERROR_INVALID_PARAMETER");
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

namespace {

// A DIB section that goes takes its tokens with it: a token that outlives its
// buffer would have a later descriptor read freed memory.
void ForgetFreedPixels(const void* bits, size_t bytes) {
  // A half-open range test on integer addresses: for bits at 0x1000 and bytes 0x100, 0x10FF is
  // inside and 0x1100 is not. Pointers into unrelated buffers have no portable order, hence the
  // casts.
  auto inside = [&](const void* p) {
    auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(bits);
    return a >= b && a < b + bytes;
  };
  std::lock_guard<std::mutex> g(g_overlayMutex);
  // A token may stand for an address in the middle of a section, so the whole range is searched,
  // not just its first byte.
  std::erase_if(g_tokens, [&](const auto& t) { return inside(t.second.pixels); });
  // The descriptor stays as sent; CurrentOverlay then gives it with null pixels.
  if (inside(g_overlay.pixels)) g_overlay.pixels = nullptr;
}

}  // namespace

// Gives the existing token when the address is already in the table, else a new one. The watcher
// is installed before the first entry is made, so no token exists that a freed section could fail
// to remove.
DWORD PixelToken(const void* pixels, size_t bytes) {
  if (!pixels) return 0;
  static std::once_flag watched;
  std::call_once(watched, [] { gdi::SetDibFreedWatcher(&ForgetFreedPixels); });
  std::lock_guard<std::mutex> g(g_overlayMutex);
  for (auto& [token, p] : g_tokens)
    if (p.pixels == pixels) {
      // The latest caller's size wins, including 0, which turns a known size back into unknown.
      p.bytes = bytes;
      return token;
    }
  // Numbers are not given twice while the table lives, so a forgotten token
  // never comes to stand for a newer buffer.
  static DWORD next = 0x10000;
  while (next < 0x10000 || g_tokens.count(next)) next += 0x10;
  // The first token is 0x10000 and the second 0x10010. Tokens stay at or above 0x10000, which
  // leaves 0 free to mean a null pointer.
  DWORD token = next;
  next += 0x10;
  g_tokens[token] = {pixels, bytes};
  return token;
}

// An unknown or forgotten token gives null, and the size is then set to 0 rather than left as the
// caller had it.
const void* PixelsFromToken(DWORD token, size_t* bytes) {
  std::lock_guard<std::mutex> g(g_overlayMutex);
  auto it = g_tokens.find(token);
  if (bytes) *bytes = it == g_tokens.end() ? 0 : it->second.bytes;
  return it == g_tokens.end() ? nullptr : it->second.pixels;
}

Overlay CurrentOverlay() {
  std::lock_guard<std::mutex> g(g_overlayMutex);
  return g_overlay;
}

// Works in a fixed order: find the row, check the buffers, apply a made-to-fail entry, change or
// read the state, fill the output, record. The checks come first because the later steps copy from
// the raw pointers without testing them again.
BOOL DriverControl(std::u16string_view driver, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   DWORD* returned) {
  // Cleared before the first check, so a refused call reports 0 bytes.
  if (returned) *returned = 0;
  std::string prefix = ToUtf8(driver);
  const Control* c = nullptr;
  // The driver must match as well as the code, so a "VDC1:" code sent to "QBI1:" is refused as
  // unknown. "MCU1:" has no row, and so its controls all end in the Fail below.
  for (const Control& k : kControls)
    if (k.code == code && SameName(driver, k.driver)) c = &k;
  if (!c) return Fail(prefix + detail::Hex(code), "in=" + std::to_string(inSize) + " out=" + std::to_string(outSize));
  std::string name = prefix + c->name;
  // For the 10-byte version text an outSize of 64 passes and 8 is refused. A control without input
  // needs inSize 0.
  DWORD needIn = InSize(c->in), needOut = OutSize(c->out);
  // Inputs must be exactly the record; outputs at least its size.
  if (inSize != needIn || (needIn && !in) || outSize < needOut || (needOut && !out))
    return Fail(name, "in=" + std::to_string(inSize) + " out=" + std::to_string(outSize));

  DWORD value = 0;
  if (c->in == In::Dword) std::memcpy(&value, in, 4);
  // Tested after the sizes, so a badly sized call still gives ERROR_INVALID_PARAMETER, and before
  // the first change, so a control made to fail leaves the state and the overlay untouched.
  if (ControlMadeToFail(code, c->name)) {
    RecordCall(name, needIn ? Words(in, needIn / 4) : std::string(), "ERROR_GEN_FAILURE");
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // The one-byte input is written in decimal, since Words works in whole DWORDs and 1 / 4 would
  // give it nothing to print.
  std::string args = needIn ? (c->in == In::Byte ? std::to_string(*static_cast<const BYTE*>(in)) : Words(in, needIn / 4))
                            : std::string();
  if (code == IOCTL_COD_SET_OVERLAY) {
    // The picture first, outside the lock (its copy takes longest): once the
    // count of sets says so, the layer shows it.
    CodOverlayDescriptor d;
    std::memcpy(&d, in, sizeof d);
    size_t bytes = 0;
    const void* pixels = PixelsFromToken(d.pixels, &bytes);  // a token of this process only
    StoreOverlay(d, pixels, bytes);
    // Taken only now because PixelsFromToken locks the same mutex, which one thread cannot hold
    // twice. Descriptor and pointer change together, so CurrentOverlay never sees one without the
    // other.
    std::lock_guard<std::mutex> g(g_overlayMutex);
    g_overlay.descriptor = d;
    g_overlay.pixels = pixels;
  }
  // The change and its record under one hold of the board's lock.
  detail::BoardLock held;
  // Stays zero for the controls that change something; they have no output. Those with an output
  // all reach the default case, which fills it.
  BoardState s{};
  switch (code) {
    case IOCTL_QBI_SET_AUDIO_OUTPUT: UpdateState([&](BoardState& b) { b.audioOutput = value; }); break;
    case IOCTL_QBI_SET_BOOT_DONE: {
      BYTE b = *static_cast<const BYTE*>(in);
      UpdateState([&](BoardState& st) { st.bootDone = b; });
      break;
    }
    case IOCTL_QBI_SET_USB_MODE:
      // The only value this switch refuses; the return comes before the update, so the old mode
      // stays.
      if (value > 1) return Fail(name, args);
      UpdateState([&](BoardState& b) { b.usbMode = value; });
      break;
    case IOCTL_QBI_WRITE_VALUE: UpdateState([&](BoardState& b) { b.writtenValue = value; }); break;
    case IOCTL_QBI_SET_FRONT_CAMERA: UpdateState([&](BoardState& b) { b.frontCamera = value; }); break;
    case IOCTL_QBI_SET_VIDEO_INPUT: UpdateState([&](BoardState& b) { b.videoInput = value; }); break;
    case IOCTL_QBI_SET_BVOYRA_SIZE: UpdateState([&](BoardState& b) { std::memcpy(b.bvoyraRect, in, 16); }); break;
    case IOCTL_QBI_VIDEO_HANDOFF: UpdateState([](BoardState& b) { b.videoHandoffs++; }); break;
    case IOCTL_VDC_SET_OUTPUT: UpdateState([&](BoardState& b) { b.vdcOutput = value; }); break;
    case IOCTL_VDC_SET_INPUT: UpdateState([&](BoardState& b) { b.vdcInput = value; }); break;
    case IOCTL_COD_SET_OVERLAY: {
      CodOverlayDescriptor d;
      std::memcpy(&d, in, sizeof d);
      UpdateState([&](BoardState& b) {
        b.overlay = d;
        b.overlaySets++;
      });
      break;
    }
    case IOCTL_DWD_SET_WINDOW: UpdateState([&](BoardState& b) { std::memcpy(b.dwdWindow, in, 40); }); break;
    default: s = ReadState(); break;
  }
  switch (c->out) {
    case Out::None: break;
    case Out::Byte: *static_cast<BYTE*>(out) = BYTE(s.flag); break;
    case Out::Dword: {
      // Board type is the last arm without a test of its own, so a further DWORD output needs an
      // arm here or it would answer with the board type.
      DWORD v = code == IOCTL_QBI_READ_STATUS ? s.status
                : code == IOCTL_QBI_GET_ACC   ? s.acc
                : code == IOCTL_QBI_GET_PARKING ? s.parking
                                                : s.boardType;
      std::memcpy(out, &v, 4);
      args = std::to_string(v);
      break;
    }
    // Copies all five UTF-16 units, but the logged text ends at the terminator, which the view
    // needs to find its length.
    case Out::Version: std::memcpy(out, s.versionText, 10); args = ToUtf8(std::u16string_view(s.versionText)); break;
    case Out::KeyColour: std::memcpy(out, &s.keyColour, sizeof s.keyColour); break;
  }
  // The size of the record written, not of the caller's buffer, which may be larger.
  if (returned) *returned = needOut;
  RecordCall(name, args, "1");
  return TRUE;
}

namespace {

// An open handle holds just its driver name. What controls change lives in the shared board state,
// so two handles on one driver see the same values.
class BoardDriverFile : public DeviceFile {
 public:
  explicit BoardDriverFile(std::u16string name) : m_name(std::move(name)) {}
  BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    return DriverControl(m_name, code, in, inSize, out, outSize, returned);
  }
  void Close() override { RecordCall(ToUtf8(m_name) + "Close", "", "1"); }

 private:
  std::u16string m_name;
};

}  // namespace

namespace detail {

void RegisterDrivers() {
  for (const char16_t* name : {u"QBI1:", u"VDC1:", u"COD0:", u"DWD0:", u"MCU1:"}) {
    std::u16string n(name);
    // The lambda keeps its own copy of the name, because it runs at a later open, when the loop
    // variable is gone.
    RegisterDeviceDriver(n, [n](DWORD access, DWORD share, DWORD flags) -> std::unique_ptr<DeviceFile> {
      RecordCall(ToUtf8(n) + "Open", Hex(access) + "," + Hex(share), "1");
      return std::make_unique<BoardDriverFile>(n);
    });
  }
}

}  // namespace detail

}  // namespace platform::board
