// Encoding and checked decoding of the screen's records between processes.
#include <cstring>

#include "display/display.h"
#include "gdi/screen.h"
#include "kernel/memory.h"

namespace platform::display {
namespace {

// Packs picture requests, picture replies and touches into flat byte records and reads them back.
// Encoders append headers and raw pixels to one byte vector, and a reply goes through FrameWriter,
// which fills in its header last. Decoders walk the body with a Reader in the same order, refuse a
// wrong magic, unknown flags or leftover bytes, and write the caller's record only once the whole
// body has passed.
constexpr size_t kScreenPixels = size_t(gdi::kScreenWidth) * gdi::kScreenHeight;

// Copies the value's bytes as they lie in memory, so T must be a plain type without pointers or
// padding.
template <class T>
void Put(std::vector<uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

// Reads from a received body; every read checks what remains.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> body) : m_body(body) {}
  template <class T>
  bool Take(T* value) {
    if (m_body.size() - m_pos < sizeof(T)) return false;
    std::memcpy(value, m_body.data() + m_pos, sizeof(T));
    m_pos += sizeof(T);
    return true;
  }
  bool TakePixels(size_t count, std::vector<uint32_t>* pixels) {
    // Dividing what is left, rather than multiplying count, keeps a huge count from overflowing:
    // with 10 bytes left, 2 pixels fit and 3 are refused.
    if ((m_body.size() - m_pos) / sizeof(uint32_t) < count) return false;
    pixels->resize(count);
    if (count) std::memcpy(pixels->data(), m_body.data() + m_pos, count * sizeof(uint32_t));
    m_pos += count * sizeof(uint32_t);
    return true;
  }
  bool AtEnd() const { return m_pos == m_body.size(); }

 private:
  std::span<const uint8_t> m_body;
  // Moves only after a successful check, so it never passes the body's size and the subtractions
  // above cannot wrap.
  size_t m_pos = 0;
};

}  // namespace

std::vector<uint8_t> EncodeFrameRequest(const std::vector<uint32_t>& hwnds, uint32_t flags) {
  std::vector<uint8_t> out;
  Put(out, FrameRequestHeader{kFrameMagic, flags & (kFramePlane | kFrameDrawing | kFrameOverlay),
                              static_cast<uint32_t>(hwnds.size())});
  for (uint32_t h : hwnds) Put(out, h);
  return out;
}

bool DecodeFrameRequest(std::span<const uint8_t> body, std::vector<uint32_t>* hwnds, uint32_t* flags) {
  Reader r(body);
  FrameRequestHeader h;
  // The count is capped before the vector is sized from it, so a short body cannot ask for a huge
  // allocation.
  if (!r.Take(&h) || h.magic != kFrameMagic || h.count > kMaxFrameWindows) return false;
  if (h.flags & ~(kFramePlane | kFrameDrawing | kFrameOverlay)) return false;
  std::vector<uint32_t> v(h.count, 0);
  for (uint32_t& x : v)
    if (!r.Take(&x)) return false;
  if (!r.AtEnd()) return false;
  *hwnds = std::move(v);
  *flags = h.flags;
  return true;
}

// Only the key flag is taken from the caller; AddScreen sets the others, so the flags match the
// screens really appended.
FrameWriter::FrameWriter(COLORREF key, uint32_t flags, size_t pixelBytes) : m_flags(flags & kFrameKeySet) {
  m_out.reserve(sizeof(FrameReplyHeader) + pixelBytes);
  // Present before the surfaces' locks are taken, so a copy under them is all a painter waits for.
  PrefaultForWrite(m_out.data(), m_out.capacity());
  // Holds the header's place; flags and count stay 0 until Finish.
  Put(m_out, FrameReplyHeader{kFrameMagic, key, 0, 0});
}

// A window without pixels still gets a 0x0 entry and is counted, so the receiver sees an answer
// for its handle.
void FrameWriter::AddPicture(uint32_t hwnd, int width, int height, const uint32_t* pixels) {
  bool whole = pixels && width > 0 && height > 0;
  Put(m_out, FramePictureHeader{hwnd, whole ? width : 0, whole ? height : 0});
  if (whole) {
    const auto* p = reinterpret_cast<const uint8_t*>(pixels);
    m_out.insert(m_out.end(), p, p + size_t(width) * size_t(height) * sizeof(uint32_t));
  }
  ++m_count;
}

// Call after the last picture, in the order plane, drawing, overlay: the bytes carry no tag of
// their own, and DecodeFrame reads them in that order.
void FrameWriter::AddScreen(uint32_t flag, const uint32_t* pixels) {
  if (!pixels) return;
  const auto* p = reinterpret_cast<const uint8_t*>(pixels);
  m_out.insert(m_out.end(), p, p + kScreenPixels * sizeof(uint32_t));
  m_flags |= flag;
}

// Call once, at the end: the buffer is moved out and the writer is left without its header.
std::vector<uint8_t> FrameWriter::Finish() {
  FrameReplyHeader h;
  std::memcpy(&h, m_out.data(), sizeof h);
  h.flags = m_flags;
  h.count = m_count;
  std::memcpy(m_out.data(), &h, sizeof h);
  return std::move(m_out);
}

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
  size_t bytes = 0;
  for (const FramePicture& p : frame.pictures) bytes += sizeof(FramePictureHeader) + p.pixels.size() * 4;
  for (const auto* screen : {&frame.plane, &frame.drawing, &frame.overlay})
    if (screen->size() == kScreenPixels) bytes += kScreenPixels * 4;
  FrameWriter w(frame.key, frame.flags, bytes);
  for (const FramePicture& p : frame.pictures) {
    // A size that disagrees with the pixels would shift everything after it, so a 2x3 picture
    // holding 5 pixels goes out as 0x0.
    bool whole = p.width > 0 && p.height > 0 && p.pixels.size() == size_t(p.width) * size_t(p.height);
    w.AddPicture(p.hwnd, p.width, p.height, whole ? p.pixels.data() : nullptr);
  }
  if (frame.plane.size() == kScreenPixels) w.AddScreen(kFramePlane, frame.plane.data());
  if (frame.drawing.size() == kScreenPixels) w.AddScreen(kFrameDrawing, frame.drawing.data());
  if (frame.overlay.size() == kScreenPixels) w.AddScreen(kFrameOverlay, frame.overlay.data());
  return w.Finish();
}

bool DecodeFrame(std::span<const uint8_t> body, Frame* frame, std::vector<std::vector<uint32_t>>* spare) {
  Reader r(body);
  FrameReplyHeader h;
  if (!r.Take(&h) || h.magic != kFrameMagic || h.count > kMaxFrameWindows) return false;
  if (h.flags & ~(kFrameKeySet | kFramePlane | kFrameDrawing | kFrameOverlay)) return false;
  Frame f;
  // Keeps the low 24 bits: 0x01FF00FF becomes 0xFF00FF.
  f.key = h.key & 0xFFFFFF;
  f.flags = h.flags;
  f.pictures.resize(h.count);
  for (FramePicture& p : f.pictures) {
    FramePictureHeader ph;
    if (!r.Take(&ph)) return false;
    if (ph.width < 0 || ph.height < 0 || ph.width > kMaxPictureSide || ph.height > kMaxPictureSide) return false;
    // 0x0 means no picture; a size such as 0x5 is refused.
    if ((ph.width == 0) != (ph.height == 0)) return false;
    p.hwnd = ph.hwnd;
    p.width = ph.width;
    p.height = ph.height;
    // Empty pictures take no spare buffer. One taken is not given back if decoding fails later.
    if (spare && !spare->empty() && ph.width > 0) {
      p.pixels = std::move(spare->back());
      spare->pop_back();
    }
    if (!r.TakePixels(size_t(ph.width) * size_t(ph.height), &p.pixels)) return false;
  }
  if ((h.flags & kFramePlane) && !r.TakePixels(kScreenPixels, &f.plane)) return false;
  if ((h.flags & kFrameDrawing) && !r.TakePixels(kScreenPixels, &f.drawing)) return false;
  if ((h.flags & kFrameOverlay) && !r.TakePixels(kScreenPixels, &f.overlay)) return false;
  if (!r.AtEnd()) return false;
  *frame = std::move(f);
  return true;
}

std::vector<uint8_t> EncodeTouch(platform::user::TouchKind kind, int x, int y) {
  std::vector<uint8_t> out;
  Put(out, TouchRecord{kTouchMagic, static_cast<uint32_t>(kind), x, y});
  return out;
}

bool DecodeTouch(std::span<const uint8_t> body, platform::user::TouchKind* kind, int* x, int* y) {
  Reader r(body);
  TouchRecord t;
  if (!r.Take(&t) || !r.AtEnd() || t.magic != kTouchMagic) return false;
  // Checked before the cast, so the caller gets no kind beyond Up.
  if (t.kind > static_cast<uint32_t>(platform::user::TouchKind::Up)) return false;
  *kind = static_cast<platform::user::TouchKind>(t.kind);
  *x = t.x;
  *y = t.y;
  return true;
}

}  // namespace platform::display
