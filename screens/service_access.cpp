/*
 * Reads the service access setting from a text file and sorts touches into zones. Load sets the
 * defaults first and replaces a value only when its line passes the check for its key, so a
 * missing file or a bad line leaves a usable setting. PopupController::OnTouch compares the stamp
 * sequence kept here with the zones ZoneAt returns.
 */
#include "screens/service_access.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/devroot.h"

ServiceAccessSetting g_ServiceAccess;

namespace {

// A marker is a plain file name: it must not name a folder or reach past the card's root.
bool IsPlainName(const std::string& s) {
  if (s.empty() || s.size() > 64 || s == "." || s == "..") return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      return false;
  return true;
}

// Takes exactly N single digits from 0 to 2, with commas or spaces between them. For N = 4,
// "0,1,2,2" passes, while "0,12,1" and "0,,1,2" fail. The digits collect in a local array first,
// so a failure leaves out unchanged.
template <size_t N>
bool ParseSequence(const std::string& s, BYTE (&out)[N]) {
  BYTE parsed[N];
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ') continue;
    if (c == ',') {
      if (i == 0 || s[i - 1] == ',') return false;
      continue;
    }
    if (c < '0' || c > '2' || n == N) return false;
    if (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') return false;
    parsed[n++] = BYTE(c - '0');
  }
  if (n != N) return false;
  std::memcpy(out, parsed, N);
  return true;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

CString OnCard(const CString& name) {
  // An empty name must give an empty path, or the result would be the folder itself.
  if (name.IsEmpty()) return CString();
  return CString(service_access::kMarkerFolder) + CString(u"\\") + name;
}

}  // namespace

BOOL ServiceAccessSetting::Load() {
  SetDefaults();
  FILE* f = _wfopen(service_access::kSettingPath, u"r");
  if (!f) return FALSE;
  char line[256];
  int lineNo = 0;
  // A few short lines: what lies past the first 64 KB is not read.
  constexpr long kMaxBytes = 64 << 10;
  while (ftell(f) < kMaxBytes && fgets(line, sizeof line, f)) {
    ++lineNo;
    std::string text(line);
    // A last line without a newline has reached the end of the file, so it is still used.
    if (text.find('\n') == std::string::npos && !feof(f)) {  // an overlong line: skip the rest of it
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n' && ftell(f) < kMaxBytes) {
      }
      NKDbgPrintfW(u"ServiceAccessSetting::Load: line %d too long, ignored\n", lineNo);
      continue;
    }
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    text = Trim(text);
    if (text.empty()) continue;
    size_t eq = text.find('=');
    std::string key = eq == std::string::npos ? text : Trim(text.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : Trim(text.substr(eq + 1));
    // Stays false for an unknown key as well, so a misspelt one is reported in the trace.
    bool ok = false;
    if (key == service_access::kFactoryMarkerKey) {
      if ((ok = IsPlainName(value))) factoryMarker = CString(platform::FromUtf8(value).c_str());
    } else if (key == service_access::kFactorySuppressMarkerKey) {
      if ((ok = IsPlainName(value))) factorySuppressMarker = CString(platform::FromUtf8(value).c_str());
    } else if (key == service_access::kFactorySequenceKey) {
      ok = ParseSequence(value, factorySequence);
    } else if (key == service_access::kStampSequenceKey) {
      ok = ParseSequence(value, stampSequence);
    }
    if (!ok) NKDbgPrintfW(u"ServiceAccessSetting::Load: line %d not used, default kept\n", lineNo);
  }
  fclose(f);
  // TRUE means that the file was opened, not that each line was used.
  return TRUE;
}

CString ServiceAccessSetting::FactoryMarkerPath() const { return OnCard(factoryMarker); }
CString ServiceAccessSetting::FactorySuppressMarkerPath() const { return OnCard(factorySuppressMarker); }

int ServiceAccessSetting::ZoneAt(int x, int y) {
  const RECT& b = service_access::kSequenceBand;
  if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return -1;
  int third = (b.right - b.left) / 3;
  int zone = (x - b.left) / third;
  // The division may leave a few pixels over. In a band 100 wide a third is 33, and offset 99
  // gives 3, which belongs to the last zone.
  return zone > 2 ? 2 : zone;
}

bool ServiceAccessSetting::InTitleArea(int x, int y) {
  const RECT& t = service_access::kTitleArea;
  return x >= t.left && x < t.right && y >= t.top && y < t.bottom;
}
