// stdio on device paths: fopen (through hu_device_fopen) and _wfopen.
#define PLATFORM_HOST_STDIO
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/files_private.h"

namespace platform {
namespace {

// ParseMode fills this in; ok stays false until every letter has been accepted, so an early return
// reports failure even when flags are already set.
struct Mode {
  int flags = 0;
  bool text = true;  // the platform opens in text mode unless "b" is given
  bool ok = false;
};

Mode ParseMode(std::string_view m) {
  Mode r;
  if (m.empty()) return r;
  bool plus = m.find('+') != std::string_view::npos;
  switch (m[0]) {
    case 'r': r.flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': r.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': r.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return r;
  }
  // "+" was searched for above, so "rb+" and "r+b" give the same result. Of several "b" and "t"
  // letters the last wins, and any other letter rejects the whole mode.
  for (char c : m.substr(1)) {
    if (c == 'b') r.text = false;
    else if (c == 't') r.text = true;
    else if (c != '+') return r;
  }
  r.ok = true;
  return r;
}

// Text mode: "\r\n" reads as "\n", "\n" writes as "\r\n".
struct TextStream {
  // buf[pos..len) holds bytes read from fd but not yet handed out, so the host offset runs len -
  // pos bytes ahead of the caller's position.
  int fd = -1;
  char buf[4096];
  size_t pos = 0, len = 0;

  // Gives the next byte without consuming it, -1 at the end or -2 on a read error. The byte is
  // returned unsigned, so 0xFF cannot be taken for the end.
  int Peek() {
    if (pos == len) {
      ssize_t n;
      do n = read(fd, buf, sizeof buf);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n < 0 ? -2 : -1;
      pos = 0;
      len = static_cast<size_t>(n);
    }
    return static_cast<unsigned char>(buf[pos]);
  }
  // Gives back what was read ahead, so the host position is the caller's.
  void Unread() {
    if (len > pos) lseek(fd, -static_cast<off_t>(len - pos), SEEK_CUR);
    pos = len = 0;
  }
};

ssize_t TextRead(void* cookie, char* out, size_t size) {
  auto* s = static_cast<TextStream*>(cookie);
  size_t n = 0;
  while (n < size) {
    int c = s->Peek();
    // Bytes already gathered are delivered before an error is reported.
    if (c == -2) return n ? static_cast<ssize_t>(n) : -1;
    if (c < 0) break;
    ++s->pos;
    // This Peek may refill the buffer, so a pair split between two reads is still joined. A "\r"
    // followed by anything else, or by the end, passes through unchanged.
    if (c == '\r' && s->Peek() == '\n') {
      ++s->pos;
      c = '\n';
    }
    out[n++] = static_cast<char>(c);
    if (s->pos == s->len) break;  // give what we have rather than block for more
  }
  return static_cast<ssize_t>(n);
}

ssize_t TextWrite(void* cookie, const char* in, size_t size) {
  auto* s = static_cast<TextStream*>(cookie);
  // Without this the write would land past the caller's position, by the length of the read-ahead.
  s->Unread();
  std::string out;
  out.reserve(size + size / 8);
  for (size_t i = 0; i < size; ++i) {
    if (in[i] == '\n') out += '\r';
    out += in[i];
  }
  if (!WriteAll(s->fd, out.data(), out.size())) return -1;
  // The count is of the caller's bytes, not the expanded ones: "a\n" puts three bytes in the file
  // and reports two.
  return static_cast<ssize_t>(size);
}

int TextSeek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<TextStream*>(cookie);
  // Dropping the read-ahead first makes SEEK_CUR relative to the caller's position. Offsets count
  // host bytes, each "\r" included.
  s->Unread();
  off_t at = lseek(s->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int TextClose(void* cookie) {
  auto* s = static_cast<TextStream*>(cookie);
  int r = close(s->fd);
  delete s;
  return r;
}

// Failures set both errno and the last error. The refusals come before OpenInRoot because its
// flags may already create or empty the file.
FILE* OpenDeviceStream(const ResolvedPath& r, std::string_view modeText) {
  Mode mode = ParseMode(modeText);
  if (!mode.ok) {
    errno = EINVAL;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (r.status != PathStatus::Ok) {
    errno = ENOENT;
    SetLastError(r.status == PathStatus::Device ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  bool writes = (mode.flags & (O_WRONLY | O_RDWR)) != 0;
  if ((writes || (!r.exists && (mode.flags & O_CREAT))) && IsWriteProtected(r.hostPath)) {
    errno = EROFS;
    SetLastError(ERROR_WRITE_PROTECT);
    return nullptr;
  }
  if (writes && r.exists && (StoredAttributes(r.hostPath) & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int fd = OpenInRoot(r.hostPath, mode.flags, 0644);
  struct stat st;
  // The host lets a folder be opened for reading, so the type is checked on the open descriptor.
  // errno is set after close, which could change it, and fd = -1 leads into the shared failure
  // path.
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is not a stream
    close(fd);
    fd = -1;
    errno = EACCES;
  }
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  FILE* f;
  // Only the first letter and "+" reach the host stream, since text translation is done by the
  // cookie functions.
  std::string hostMode(1, modeText[0]);
  if (modeText.find('+') != std::string_view::npos) hostMode += '+';
  if (!mode.text) {
    f = fdopen(fd, hostMode.c_str());
  } else {
    auto* s = new TextStream;
    s->fd = fd;
    // On success the stream owns s and fd, and TextClose releases both. On failure s is deleted
    // here and fd is closed below.
    f = fopencookie(s, hostMode.c_str(), cookie_io_functions_t{TextRead, TextWrite, TextSeek, TextClose});
    if (!f) {
      delete s;
    } else if (mode.flags & O_APPEND) {
      // O_APPEND already sends each write to the end; this makes the starting position agree with
      // it.
      fseek(f, 0, SEEK_END);
    }
  }
  if (!f) {
    int e = errno;
    close(fd);
    errno = e;
    SetLastError(ErrorFromErrno(e));
  }
  return f;
}

}  // namespace
}  // namespace platform

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  std::string narrowMode;
  // A plain narrowing would turn U+0162 into "b"; the "?" makes ParseMode refuse such a mode
  // instead.
  for (const WCHAR* m = mode; *m; ++m) narrowMode += *m < 0x80 ? static_cast<char>(*m) : '?';
  return platform::OpenDeviceStream(platform::ResolveInRoot(path), narrowMode);
}

FILE* hu_device_fopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  // A host path into the device root (as ResolveDevicePath gives) opens as it is.
  std::string_view p(path);
  const std::string root = platform::DeviceRoot() + "/device";
  // The "/" test keeps a sibling such as "<root>/device2" from matching, and the size test makes
  // that index valid.
  if (p.size() > root.size() && p.compare(0, root.size(), root) == 0 && p[root.size()] == '/') {
    platform::ResolvedPath host;
    host.status = platform::PathStatus::Ok;  // the open itself stays beneath the root
    host.hostPath = path;
    host.exists = platform::ExistsInRoot(path);
    return platform::OpenDeviceStream(host, mode);
  }
  std::u16string wide;
  for (unsigned char c : p) wide += char16_t(c);  // as ResolveDevicePathA reads it
  return platform::OpenDeviceStream(platform::ResolveInRoot(wide), mode);
}
