// mediaprobe FILE...: prints each host file's media-information record as
// one JSON object per line.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kernel/devroot.h"
#include "media/media_info.h"

namespace {

// A host file read through the same source seam the device handle uses.
class HostFileSource final : public CMediaSource {
 public:
  // `size`: the length the open file's fstat gave, taken as the file's.
  HostFileSource(int fd, ULONGLONG size) : m_fd(fd), m_size(size) {}
  ~HostFileSource() override { close(m_fd); }
  bool GetSize(DWORD* low, DWORD* high) override {
    *low = DWORD(m_size);
    *high = DWORD(m_size >> 32);
    return true;
  }
  // A seek to where the file already is costs no call.
  bool Seek(DWORD offset) override {
    if (m_pos == offset) return true;
    if (lseek(m_fd, off_t(offset), SEEK_SET) < 0) {
      m_pos = kUnknown;
      return false;
    }
    m_pos = offset;
    return true;
  }
  bool Read(void* buffer, DWORD bytes, DWORD* got) override {
    ssize_t n = read(m_fd, buffer, bytes);
    *got = n > 0 ? DWORD(n) : 0;
    m_bytesRead += *got;
    m_pos = n >= 0 && m_pos != kUnknown ? m_pos + ULONGLONG(*got) : kUnknown;
    return n >= 0;
  }

 private:
  static constexpr ULONGLONG kUnknown = ~0ull;
  int m_fd;
  ULONGLONG m_size;
  ULONGLONG m_pos = 0;  // a file just opened is at its start
};

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string Text(const WCHAR* w) { return Quote(platform::ToUtf8(std::u16string_view(w))); }

void Print(const char* path, const MEDIA_INFO& m, ULONGLONG bytesRead) {
  std::printf("{\"path\":%s,\"status\":%d,\"format\":%u,\"fileSize\":%llu,\"durationSec\":%u,"
              "\"audioFormatTag\":%u,\"audioBitRate\":%u,\"sampleRate\":%u,\"channels\":%u,\"isVbr\":%d,"
              "\"videoFourCC\":%u,\"videoWidth\":%u,\"videoHeight\":%u,\"frameDurationUs\":%u,\"videoBitRate\":%u,"
              "\"aspectX\":%u,\"aspectY\":%u,\"hasTitle\":%d,\"hasArtist\":%d,\"hasAlbum\":%d,\"hasTrack\":%d,"
              "\"hasGenre\":%d,",
              Quote(path).c_str(), m.status, m.format, (unsigned long long)m.fileSize, m.durationSec,
              m.audioFormatTag, m.audioBitRate, m.sampleRate, m.channels, m.isVbr, m.videoFourCC, m.videoWidth,
              m.videoHeight, m.frameDurationUs, m.videoBitRate, m.aspectX, m.aspectY, m.hasTitle, m.hasArtist,
              m.hasAlbum, m.hasTrack, m.hasGenre);
  std::printf("\"title\":%s,\"artist\":%s,\"album\":%s,\"track\":%s,\"genre\":%s,\"genreIndex\":%d,"
              "\"hasComposer\":%d,\"hasYear\":%d,\"composer\":%s,\"year\":%s,",
              Text(m.title).c_str(), Text(m.artist).c_str(), Text(m.album).c_str(), Text(m.track).c_str(),
              Text(m.genre).c_str(), m.genreIndex, m.hasComposer, m.hasYear, Text(m.composer).c_str(),
              Text(m.year).c_str());
  std::printf("\"pictureWidth\":%u,\"pictureHeight\":%u,\"pictureBitsPerPixel\":%u,\"bytesRead\":%llu}\n",
              m.pictureWidth, m.pictureHeight, m.pictureBitsPerPixel, (unsigned long long)bytesRead);
}

}  // namespace

int main(int argc, char** argv) {
  // Files only: an option is a mistake, refused before any file is read ("./-x" names a file).
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' || !argv[i][0]) {
      std::fprintf(stderr, "mediaprobe: \"%s\" is not a file name; usage: mediaprobe FILE...\n", argv[i]);
      return 2;
    }
  if (argc < 2) {
    std::fprintf(stderr, "usage: mediaprobe FILE...\n");
    return 2;
  }
  // Memory one file's probes freed serves the next file's: none goes back to
  // the system between files, to be faulted in again.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    // Without blocking: a FIFO or a device is refused at once, not waited on.
    int fd = open(argv[i], O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st{};
    const char* error = nullptr;
    if (fd < 0) error = stat(argv[i], &st) == 0 && !S_ISREG(st.st_mode) ? "not a regular file" : "cannot open";
    else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) error = "not a regular file";
    else if (ULONGLONG(st.st_size) > 0xFFFFFFFFull) error = "4 GiB or more, not probed";
    if (error) {
      if (fd >= 0) close(fd);
      std::printf("{\"path\":%s,\"error\":\"%s\"", Quote(argv[i]).c_str(), error);
      if (fd >= 0 && S_ISREG(st.st_mode)) std::printf(",\"fileSize\":%llu", (unsigned long long)st.st_size);
      std::printf("}\n");
      rc = 1;
      continue;
    }
    // A regular file reads alike with or without O_NONBLOCK: it is left set.
    HostFileSource source(fd, ULONGLONG(st.st_size));
    CMediaProbe probe;
    probe.Probe(source);
    Print(argv[i], probe.m_info, source.BytesRead());
  }
  return rc;
}
