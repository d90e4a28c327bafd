#include "kernel/devroot.h"
#include "kernel/strings.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex g_rootMutex;
std::string g_root;

// Folders the unit always has.
const char* const kStandardFolders[] = {"ResidentFlash", "DataStorage", "NAND", "TEMP", "Windows"};

void MakeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty()) mkdir(cur.c_str(), 0755);
    }
    if (i < path.size()) cur += path[i];
  }
}

std::string DefaultRoot() {
  if (const char* env = std::getenv("OMNIDECK_ROOT"); env && *env) return env;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/omnideck/root";
}

std::string Absolute(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return p;
  return std::string(buf) + "/" + p;
}

void PrepareRoot(const std::string& root) {
  MakeDirs(root + "/device");
  MakeDirs(root + "/platform");
  for (const char* f : kStandardFolders) MakeDirs(root + "/device/" + f);
}

// Names match as on the device: without regard to case in every script of the BMP.
char16_t FoldName(char16_t c) { return FoldCase(c); }

bool SameNameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldName(a[i]) != FoldName(b[i])) return false;
  return true;
}

bool IsDeviceName(std::u16string_view p) {
  // "COM1:", "QBI1:", also with a trailing backslash-free suffix as the device allows
  if (p.size() != 5 || p[4] != u':') return false;
  for (int i = 0; i < 3; ++i) {
    char16_t c = p[i];
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
  }
  return p[3] >= u'0' && p[3] <= u'9';
}

// Finds an entry of `dir` named `name` without regard to case; gives its spelling on disk.
bool FindEntry(const std::string& dir, std::u16string_view name, std::string& found) {
  std::string exact = ToUtf8(name);
  struct stat st;
  if (lstat((dir + "/" + exact).c_str(), &st) == 0) {
    found = exact;
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (SameNameNoCase(FromUtf8(e->d_name), name)) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

}  // namespace

const std::string& DeviceRoot() {
  std::lock_guard<std::mutex> g(g_rootMutex);
  if (g_root.empty()) {
    g_root = Absolute(DefaultRoot());
    while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
    PrepareRoot(g_root);
  }
  return g_root;
}

void SetDeviceRoot(const std::string& hostPath) {
  std::lock_guard<std::mutex> g(g_rootMutex);
  g_root = Absolute(hostPath);
  while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
  PrepareRoot(g_root);
  setenv("OMNIDECK_ROOT", g_root.c_str(), 1);  // children start in the same root
}

void TakeRootArgument(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    int take = 0;
    if (a == "--root" && i + 1 < argc) {
      SetDeviceRoot(argv[i + 1]);
      take = 2;
    } else if (a.rfind("--root=", 0) == 0) {
      SetDeviceRoot(a.substr(7));
      take = 1;
    }
    if (take) {
      for (int j = i; j + take <= argc; ++j) argv[j] = argv[j + take];
      argc -= take;
      --i;
    }
  }
}

std::string PlatformDir(std::string_view name) {
  std::string dir = DeviceRoot() + "/platform/" + std::string(name);
  MakeDirs(dir);
  return dir;
}

ResolvedPath ResolveDevicePath(std::u16string_view path) {
  ResolvedPath r;
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return r;
  if (IsDeviceName(path)) {
    r.status = PathStatus::Device;
    for (char16_t c : path) r.device += FoldName(c);
    return r;
  }
  std::u16string_view rest = path;
  // A drive letter ("C:\x") has no meaning on the device; it is taken as the root.
  if (rest.size() >= 2 && rest[1] == u':') rest.remove_prefix(2);
  std::vector<std::u16string_view> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && rest[j] != u'\\' && rest[j] != u'/') ++j;
    std::u16string_view part = rest.substr(i, j - i);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string host = DeviceRoot() + "/device";
  r.status = PathStatus::Ok;
  r.exists = true;
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string spelled;
    if (FindEntry(host, parts[k], spelled)) {
      host += "/" + spelled;
      continue;
    }
    host += "/" + ToUtf8(parts[k]);
    r.exists = false;
    if (k + 1 < parts.size()) {
      r.status = PathStatus::ParentMissing;
      for (size_t m = k + 1; m < parts.size(); ++m) host += "/" + ToUtf8(parts[m]);
    }
    break;
  }
  r.hostPath = host;
  return r;
}

ResolvedPath ResolveDevicePathA(std::string_view path) {
  std::u16string w;
  for (unsigned char c : path) w += char16_t(c);
  return ResolveDevicePath(w);
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = s[i];
    uint32_t c;
    int n;
    if (b < 0x80) { c = b; n = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 3; }
    else { out += u'\uFFFD'; ++i; continue; }
    bool bad = false;
    for (int k = 1; k <= n; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { bad = true; break; }
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (bad) { out += u'\uFFFD'; ++i; continue; }
    i += n + 1;
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\uFFFD';
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

}  // namespace platform
