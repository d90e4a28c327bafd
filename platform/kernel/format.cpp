// The platform's wide printf: %s/%c are wide, %S/%C narrow, %hs/%ls explicit.
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/strings.h"
#include "kernel/text.h"

namespace platform {

namespace {

// Appends body with padding up to width characters. Padding before the body uses fill, while
// padding after it is always spaces, because zeros after a value would change how it reads. A
// width of -1 or 0 means none was given, and a body longer than width goes in whole. Comparing len
// with width first keeps the unsigned subtraction from wrapping.
void Pad(std::u16string& out, size_t len, int width, bool left, char16_t fill, const std::u16string& body) {
  if (!left && width > 0 && static_cast<int>(len) < width) out.append(width - len, fill);
  out += body;
  if (left && width > 0 && static_cast<int>(len) < width) out.append(width - len, u' ');
}

// Maps each byte to the code unit of the same number; here it serves the ASCII text that snprintf
// makes. The cast through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not
// 0xFFE9.
std::u16string Widen(const char* s, size_t n) {
  std::u16string w;
  w.reserve(n);
  for (size_t i = 0; i < n; ++i) w += char16_t(static_cast<unsigned char>(s[i]));
  return w;
}

// Narrow text arguments (%S, %hs) are in the device's ANSI code page.
std::u16string WidenAcp(const char* s, size_t n) { return AcpToWide(std::string_view(s, n)); }

}  // namespace

// Walks the format once, taking arguments from ap in order. Numbers go to the host's snprintf
// through a narrow specification rebuilt piece by piece; text, characters and pointers are built
// here and padded by Pad. Every conversion must read its argument at the right size, or all later
// ones are misread. A null format gives an empty string.
std::u16string FormatWide(const WCHAR* fmt, va_list ap) {
  std::u16string out;
  if (!fmt) return out;
  for (const WCHAR* p = fmt; *p; ++p) {
    if (*p != u'%') {
      out += *p;
      continue;
    }
    ++p;
    if (*p == u'%') {
      out += u'%';
      continue;
    }
    // flags
    std::string spec = "%";
    // The flags are kept twice: as booleans for the padding done here, and in spec for snprintf.
    bool left = false, zero = false;
    for (;; ++p) {
      if (*p == u'-') left = true;
      else if (*p == u'0') zero = true;
      else if (*p == u'+' || *p == u' ' || *p == u'#') {}
      else break;
      spec += char(*p);
    }
    int width = -1;
    if (*p == u'*') {
      // A negative * width means left alignment: -8 becomes width 8 with '-' added to spec.
      width = va_arg(ap, int);
      if (width < 0) {
        left = true;
        width = -width;
        spec += '-';
      }
      ++p;
    } else if (*p >= u'0' && *p <= u'9') {
      // The flag loop has already taken a leading zero, so "%08d" arrives here with zero set and
      // only the 8 to read.
      width = 0;
      while (*p >= u'0' && *p <= u'9') width = width * 10 + (*p++ - u'0');
    }
    int prec = -1;
    if (*p == u'.') {
      ++p;
      // A point without digits means precision 0, so "%.s" prints nothing. A negative * precision
      // stays negative, and the tests below then treat it as not given.
      prec = 0;
      if (*p == u'*') {
        prec = va_arg(ap, int);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') prec = prec * 10 + (*p++ - u'0');
      }
    }
    // length
    enum { L_NONE, L_H, L_HH, L_L, L_LL, L_Z } len = L_NONE;
    if (*p == u'h') {
      ++p;
      len = L_H;
      if (*p == u'h') { ++p; len = L_HH; }
    } else if (*p == u'l') {
      ++p;
      len = L_L;
      if (*p == u'l') { ++p; len = L_LL; }
    } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
      // I64 and I32 are tested before the lone I, which would take the letter and leave the 6 or 3
      // to be read as the conversion.
      p += 3;
      len = L_LL;
    } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
      // len stays L_NONE, so the argument is read as a plain 32-bit int.
      p += 3;
    } else if (*p == u'z' || *p == u'I' || *p == u'j' || *p == u't') {
      ++p;
      len = L_Z;
    } else if (*p == u'L') {
      ++p;
    }
    char16_t conv = *p;
    // A format that ends inside a specification, such as "abc%", stops here. Going on would let
    // the loop's ++p step over the terminator.
    if (!conv) break;
    char16_t fill = (zero && !left) ? u'0' : u' ';
    switch (conv) {
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': {
        char buf[64];
        // Rebuilds the specification with the host's length letters. "%08I64X" has spec "%0",
        // width 8 and L_LL, which gives "%08llX".
        std::string f = spec;
        if (width >= 0) f += std::to_string(width);
        if (prec >= 0) f += "." + std::to_string(prec);
        bool isSigned = conv == u'd' || conv == u'i';
        if (len == L_LL) {
          f += "ll";
          f += char(conv);
          if (isSigned) snprintf(buf, sizeof buf, f.c_str(), va_arg(ap, long long));
          else snprintf(buf, sizeof buf, f.c_str(), va_arg(ap, unsigned long long));
        } else if (len == L_Z) {
          f += "z";
          f += char(conv);
          if (isSigned) snprintf(buf, sizeof buf, f.c_str(), va_arg(ap, ssize_t));
          else snprintf(buf, sizeof buf, f.c_str(), va_arg(ap, size_t));
        } else {
          // int and long are 32 bits on the device
          if (len == L_H) f += "h";
          if (len == L_HH) f += "hh";
          f += char(conv);
          // Short and char arguments arrive promoted to int, so int is what must be read; the h or
          // hh in f makes snprintf narrow the value. "%hx" with 0x12345 prints 2345.
          if (isSigned) snprintf(buf, sizeof buf, f.c_str(), va_arg(ap, int));
          else snprintf(buf, sizeof buf, f.c_str(), va_arg(ap, unsigned int));
        }
        out += Widen(buf, strlen(buf));
        break;
      }
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A': {
        char buf[512];
        std::string f = spec;
        if (width >= 0) f += std::to_string(width);
        if (prec >= 0) f += "." + std::to_string(prec);
        f += char(conv);
        // Length letters are dropped for floating point, so %f, %lf and %Lf all read a double.
        snprintf(buf, sizeof buf, f.c_str(), va_arg(ap, double));
        out += Widen(buf, strlen(buf));
        break;
      }
      case u'p': {
        char buf[32];
        // At least eight upper-case digits without a prefix: 0x1234 prints as 00001234, and a host
        // address above 32 bits prints longer.
        snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(va_arg(ap, void*))));
        std::u16string b = Widen(buf, strlen(buf));
        Pad(out, b.size(), width, left, u' ', b);
        break;
      }
      case u'c': case u'C': {
        int v = va_arg(ap, int);
        // The h and l prefixes override the letter's own width: %hc is narrow and %lC is wide.
        bool wide = (conv == u'c') ? len != L_H : len == L_L;
        std::u16string b(1, wide ? char16_t(v) : char16_t(static_cast<unsigned char>(v)));
        Pad(out, 1, width, left, u' ', b);
        break;
      }
      case u's': case u'S': {
        bool wide = (conv == u's') ? len != L_H : len == L_L;
        std::u16string b;
        if (wide) {
          const WCHAR* s = va_arg(ap, const WCHAR*);
          if (!s) s = u"(null)";
          size_t n = 0;
          while (s[n] && (prec < 0 || static_cast<int>(n) < prec)) ++n;
          b.assign(s, n);
        } else {
          const char* s = va_arg(ap, const char*);
          if (!s) s = "(null)";
          // Precision limits the bytes taken before conversion, while the width passed to Pad
          // counts the UTF-16 units after it.
          size_t n = 0;
          while (s[n] && (prec < 0 || static_cast<int>(n) < prec)) ++n;
          b = WidenAcp(s, n);
        }
        Pad(out, b.size(), width, left, u' ', b);
        break;
      }
      case u'n':
        (void)va_arg(ap, int*);  // never written: a format string from outside must not write memory
        break;
      // An unknown conversion is echoed without its flags and width, and takes no argument: "%5k"
      // gives "%k".
      default:
        out += u'%';
        out += conv;
        break;
    }
    (void)fill;
  }
  return out;
}

std::u16string FormatWide(const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  // Passing a va_list selects the overload above rather than calling this one again.
  std::u16string s = FormatWide(format, ap);
  va_end(ap);
  return s;
}

}  // namespace platform

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  std::u16string s = platform::FormatWide(format, args);
  if (!buffer || count == 0) return -1;
  // A result of exactly count characters is also too long, since the terminator needs a place.
  // With count 4, "abc" returns 3, while "abcd" leaves "abc" and returns -1.
  if (s.size() >= count) {
    // The device's _snwprintf fills the buffer and returns -1 when it is too small.
    memcpy(buffer, s.data(), count * sizeof(WCHAR));
    buffer[count - 1] = 0;
    return -1;
  }
  memcpy(buffer, s.data(), s.size() * sizeof(WCHAR));
  buffer[s.size()] = 0;
  return static_cast<int>(s.size());
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = _vsnwprintf(buffer, count, format, ap);
  va_end(ap);
  return n;
}

int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return _vsnwprintf(buffer, count, format, args);
}

int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = _vsnwprintf(buffer, count, format, ap);
  va_end(ap);
  return n;
}

// Takes no buffer size: the caller must provide room for the whole result and its terminator, at
// most 1024 units.
int wsprintfW(WCHAR* buffer, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = platform::FormatWide(format, ap);
  va_end(ap);
  // The device limits wsprintf output to 1024 characters.
  if (s.size() > 1023) s.resize(1023);
  memcpy(buffer, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return static_cast<int>(s.size());
}

int wprintf(const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = platform::FormatWide(format, ap);
  va_end(ap);
  platform::DebugWrite(s);
  return static_cast<int>(s.size());
}
