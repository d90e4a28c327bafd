#include "kernel/debug.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "kernel/devroot.h"
#include "kernel/kernel_private.h"
#include "kernel/strings.h"
#include "kernel/text.h"

namespace platform {

namespace {

struct Sink {
  std::mutex mutex;
  std::string program = "program";
  std::string pending;  // text of the line not yet ended
  bool toFile = false;
  FILE* file = nullptr;
  DebugHook hook = nullptr;
};

Sink& TheSink() {
  static Sink* s = new Sink;  // usable from static constructors and destructors
  return *s;
}

// Narrow program text is in the device's ANSI code page (949), as the
// CP_ACP conversions of file and filter names make it; the terminal and the
// logs take UTF-8. A line that already is UTF-8 (wide traces, the platform's
// own lines, host paths) stays as it is.
std::string AsUtf8(const std::string& line) {
  std::u16string wide;
  if (detail::DecodeUtf8(line, wide)) return line;
  return ToUtf8(AcpToWide(line));
}

void EmitLine(Sink& s, const std::string& raw) {
  const std::string line = AsUtf8(raw);
  std::string tagged = "[" + s.program + "] " + line + "\n";
  (void)!write(2, tagged.data(), tagged.size());
  if (s.toFile) {
    if (!s.file) {
      int fd = OpenPlatformFileForAppend(PlatformDir("log") + "/" + s.program + ".log");
      if (fd >= 0 && !(s.file = fdopen(fd, "a"))) close(fd);
    }
    if (s.file) {
      fwrite(tagged.data(), 1, tagged.size(), s.file);
      fflush(s.file);
    }
  }
  if (s.hook) s.hook(line);
}

}  // namespace

void SetProgramName(std::string_view name) {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> g(s.mutex);
  s.program = std::string(name);
}

const std::string& ProgramName() { return TheSink().program; }

void EnableDebugLogFile(bool enable) {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> g(s.mutex);
  s.toFile = enable;
  if (!enable && s.file) {
    fclose(s.file);
    s.file = nullptr;
  }
}

void SetDebugHook(DebugHook hook) {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> g(s.mutex);
  s.hook = hook;
}

void DebugWrite(std::string_view text) {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> g(s.mutex);
  for (char c : text) {
    if (c == '\n') {
      if (!s.pending.empty() && s.pending.back() == '\r') s.pending.pop_back();
      EmitLine(s, s.pending);
      s.pending.clear();
    } else {
      s.pending += c;
    }
  }
  // Debug prints without a newline still show: long pending text is flushed.
  if (s.pending.size() > 4096) {
    EmitLine(s, s.pending);
    s.pending.clear();
  }
}

void DebugWrite(std::u16string_view text) { DebugWrite(ToUtf8(text)); }

void DebugCheckFailed(const char* expr, const char* file, int line) {
  DebugWrite(std::string("DEBUGCHK failed: ") + expr + " (" + file + ":" + std::to_string(line) + ")\n");
}

int DebugVPrintf(const char* format, va_list args) {
  if (!format) return -1;
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return n;
  std::string text(size_t(n) + 1, '\0');
  vsnprintf(text.data(), text.size(), format, args);
  text.resize(size_t(n));
  DebugWrite(std::string_view(text));
  return n;
}

int DebugPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = DebugVPrintf(format, ap);
  va_end(ap);
  return n;
}

}  // namespace platform

void OutputDebugStringW(LPCWSTR text) {
  if (text) platform::DebugWrite(std::u16string_view(text));
}

void NKDbgPrintfW(LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = platform::FormatWide(format, ap);
  va_end(ap);
  platform::DebugWrite(s);
}
