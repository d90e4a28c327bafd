#include "kernel/devroot.h"

#include "kernel/files_private.h"
#include "kernel/kernel_private.h"
#include "kernel/strings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
  // Most calls find the folder made already: one call, not one a component.
  if (path.empty() || mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return;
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

// Makes the root's folders; a root that did not exist is announced on stderr,
// so a mistyped --root is seen rather than silently started afresh.
void PrepareRoot(const std::string& root) {
  struct stat st;
  bool existed = lstat(root.c_str(), &st) == 0;
  MakeDirs(root + "/device");
  MakeDirs(root + "/platform");
  for (const char* f : kStandardFolders) MakeDirs(root + "/device/" + f);
  if (!existed && stat((root + "/device").c_str(), &st) == 0)
    std::fprintf(stderr, "%s: made the device root %s\n", program_invocation_short_name, root.c_str());
}

// Why a folder of the root cannot serve, or "" when it can.
std::string FolderProblem(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  if (access(path.c_str(), R_OK | X_OK) != 0) return path + " cannot be read: " + std::strerror(errno);
  return {};
}

[[noreturn]] void RootArgumentMissing() {
  std::fprintf(stderr, "%s: --root needs a folder (an empty name is not the current folder)\n",
               program_invocation_short_name);
  std::exit(2);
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

// Finds an entry of the folder `dir` (a descriptor) named `name` without
// regard to case; gives its spelling on disk.
bool FindEntry(int dir, std::u16string_view name, std::string& found) {
  std::string exact = ToUtf8(name);
  struct stat st;
  if (fstatat(dir, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    found = exact;
    return true;
  }
  int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  DIR* d = fdopendir(listing);
  if (!d) {
    close(listing);
    return false;
  }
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
    if (a == "--root") {
      if (i + 1 >= argc || !*argv[i + 1]) RootArgumentMissing();
      SetDeviceRoot(argv[i + 1]);
      take = 2;
    } else if (a.rfind("--root=", 0) == 0) {
      if (a.size() == 7) RootArgumentMissing();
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

std::string DeviceRootProblem() {
  const std::string& root = DeviceRoot();
  for (const std::string& dir : {root, root + "/device", root + "/platform"})
    if (std::string why = FolderProblem(dir); !why.empty()) return why;
  return {};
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
  // A path spelled as on disk opens in one call (beneath the device folder,
  // following its links there), as the walk below would find it.
  if (!parts.empty()) {
    std::string exact = host;
    for (std::u16string_view part : parts) exact += "/" + ToUtf8(part);
    int fd = OpenInRoot(exact, O_PATH);
    if (fd >= 0) {
      close(fd);
      r.hostPath = std::move(exact);
      return r;
    }
  }
  // Each folder on the way is opened beneath the device folder, so a link
  // leading out of it is found here (the open itself checks again).
  for (size_t k = 0; k < parts.size(); ++k) {
    int dir = OpenInRoot(host, O_RDONLY | O_DIRECTORY);
    if (dir < 0) {
      r.status = errno == ELOOP ? PathStatus::Invalid : PathStatus::ParentMissing;
      r.exists = false;
      for (size_t m = k; m < parts.size(); ++m) host += "/" + ToUtf8(parts[m]);
      break;
    }
    std::string spelled;
    bool found = FindEntry(dir, parts[k], spelled);
    close(dir);
    if (found) {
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
  if (r.status == PathStatus::Ok && r.exists && !parts.empty()) {
    struct stat st;
    if (StatInRoot(host, &st, true) != 0 && errno == ELOOP) {
      r.status = PathStatus::Invalid;
      r.exists = false;
    }
  }
  if (r.status == PathStatus::Invalid) return ResolvedPath{};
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
  detail::EncodeUtf8(text, out);
  return out;
}

std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  detail::DecodeUtf8(s, out);
  return out;
}

}  // namespace platform
