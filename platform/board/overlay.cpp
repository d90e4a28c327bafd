// What the overlay mixer "COD0:" shows: the pixels behind a descriptor are
// copied during the call into PlatformDir("board")/overlay.bin (the
// descriptor, then width x height RGB565 pixels), so a screenshot taken by
// any process of the root can lay them over the composed screen.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "board/board_private.h"
#include "kernel/devroot.h"

namespace platform::board {

namespace {

std::string OverlayPath() { return PlatformDir("board") + "/overlay.bin"; }

class LockedFile {
 public:
  LockedFile(const std::string& path, int flags, int op) : m_fd(::open(path.c_str(), flags | O_CLOEXEC, 0600)) {
    if (m_fd >= 0)
      while (::flock(m_fd, op) != 0 && errno == EINTR) {
      }
  }
  ~LockedFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

bool WriteAll(int fd, const void* data, size_t size, off_t at) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size) {
    ssize_t n = ::pwrite(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, size -= size_t(n), at += n;
  }
  return true;
}

uint32_t Rgb888(uint16_t v) {
  uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

}  // namespace

void StoreOverlay(const CodOverlayDescriptor& d, const void* pixels, size_t bytes) {
  LockedFile f(OverlayPath(), O_RDWR | O_CREAT, LOCK_EX);
  if (f.fd() < 0) return;
  size_t need = size_t(d.width) * d.height * 2;
  // Only a picture that fits the screen and lies wholly in the sender's buffer is shown.
  bool show = pixels && d.width && d.height && d.width <= kOverlayMaxWidth && d.height <= kOverlayMaxHeight &&
              need <= bytes;
  CodOverlayDescriptor kept = d;
  if (!show) kept.width = kept.height = 0;
  if (!WriteAll(f.fd(), &kept, sizeof kept, 0) || (show && !WriteAll(f.fd(), pixels, need, sizeof kept))) return;
  if (::ftruncate(f.fd(), off_t(sizeof kept + (show ? need : 0))) != 0) return;
}

bool LayOverlay(uint32_t* screen, int width, int height) {
  LockedFile f(OverlayPath(), O_RDONLY, LOCK_SH);
  if (f.fd() < 0) return false;
  CodOverlayDescriptor d{};
  if (::pread(f.fd(), &d, sizeof d, 0) != ssize_t(sizeof d)) return false;
  if (!d.width || !d.height || d.width > kOverlayMaxWidth || d.height > kOverlayMaxHeight) return false;
  std::vector<uint16_t> px(size_t(d.width) * d.height);
  if (::pread(f.fd(), px.data(), px.size() * 2, sizeof d) != ssize_t(px.size() * 2)) return false;
  // The mixer shows the text box at the top left; the key colour lets the screen through.
  int boxW = int(std::min<DWORD>(d.textWidth, d.width)), boxH = int(std::min<DWORD>(d.textHeight, d.height));
  for (int y = 0; y < boxH && y < height; ++y)
    for (int x = 0; x < boxW && x < width; ++x) {
      uint16_t v = px[size_t(y) * d.width + size_t(x)];
      if (v != kOverlayKey565) screen[size_t(y) * size_t(width) + size_t(x)] = Rgb888(v);
    }
  return true;
}

}  // namespace platform::board
