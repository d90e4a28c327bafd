// Board controls that a root makes fail: PlatformDir("board")/failing.txt
// holds one control a line, by name ("IOCTL_QBI_GET_BOARD_TYPE") or code
// ("0x88542F6C"). `board set fail-code X` adds one, `none` clears the list.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_private.h"
#include "kernel/devroot.h"
#include "kernel/files.h"

namespace platform::board {

namespace {

std::string FailPath() { return detail::BoardDir() + "/failing.txt"; }

std::vector<std::string> FailingLines() {
  std::vector<std::string> lines;
  std::string text, line, path = FailPath();
  // Most roots make nothing fail: a missing list is seen without opening it.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return lines;
  ReadPlatformFile(path, text, 64 << 10);
  std::istringstream in(text);
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

}  // namespace

bool ControlMadeToFail(DWORD code, std::string_view name) {
  for (const std::string& l : FailingLines()) {
    if (l == name) return true;
    char* end = nullptr;
    unsigned long v = std::strtoul(l.c_str(), &end, 0);
    if (end && !*end && end != l.c_str() && v == code) return true;
  }
  return false;
}

bool SetFailingControl(std::string_view value) {
  PlatformDir("board");  // the list's folder, on a root no call has used yet
  if (value == "none") {
    std::remove(FailPath().c_str());
    return true;
  }
  // A control's name or a number, nothing that could reach further.
  for (char c : value)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  if (value.empty() || value.size() > 64) return false;
  std::vector<std::string> lines = FailingLines();
  lines.emplace_back(value);
  std::string body;
  for (auto& l : lines) body += l + "\n";
  std::string tmp = FailPath() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << body;
    if (!out) return false;
  }
  return platform::RenameReplacing(tmp, FailPath()) == 0;
}

std::string FailingControls() {
  std::string s;
  for (auto& l : FailingLines()) s += (s.empty() ? "" : ",") + l;
  return s.empty() ? "none" : s;
}

}  // namespace platform::board
