// The shell manager's versions, event log, speed volume and clock texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "kernel/text.h"
#include "kernel/time.h"
#include "shell/device_control.h"
#include "shell/general_config.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "photo/photo.h"
#include "screens/settings.h"
#include "tdmb/dmb.h"

// Reads version numbers, a package folder name and a package size from INFO.txt files, writes
// stamped event lines to two alternating log files on the card, and moves the volume with the
// driving speed. Version lines go through SoftwareVersion::Parse, and the comparison works on the
// parsed parts. The log keeps its current file and line count in members between calls. The speed
// volume shares its members with SaveGeneralConfig, which uses them to keep the user's own volume
// in the record.
const WCHAR* const ShellWeekdayNames[7] = {u"일요일", u"월요일", u"화요일", u"수요일",
                                           u"목요일", u"금요일", u"토요일"};

namespace {
constexpr const WCHAR* kInstalledInfo = u"\\ResidentFlash\\System\\INFO.txt";
constexpr const WCHAR* kCardInfo = u"\\SDMMC DISK\\LT900\\INFO.txt";
constexpr const char* kLogFiles[2] = {"SDMMC DISK\\log_1.txt", "SDMMC DISK\\log_2.txt"};
constexpr UINT kLogLinesPerFile = 3000;
constexpr const char* kEventWords[] = {"BT0",  "N_On",  "N_Off", "D_On",   "D_Off",  "V_On",
                                       "V_Off", "M_On", "M_Off", "GPS_On", "GPS_Off"};
constexpr size_t kMaxFolderName = 19;

FILE* OpenText(LPCWSTR path) { return _wfopen(path, u"r"); }

// The most of a version file read before its lines are given up: its lines are short.
constexpr long kMaxInfoBytes = 4096;
// A log of kLogLinesPerFile lines stays far below this; a larger file counts as full.
constexpr size_t kMaxLogBytes = 1 << 20;

// Reads characters up to and including `count` line feeds; false at the end of
// the file or past the first kMaxInfoBytes.
bool SkipLines(FILE* f, int count) {
  while (count > 0) {
    int c = fgetc(f);
    if (c == EOF || ftell(f) > kMaxInfoBytes) return false;
    if (c == '\n') --count;
  }
  return true;
}

// The name is appended to the card's root, so separators, wildcards and the dot names must not
// pass, or the path could leave the root. 19 characters pass, 20 fail.
bool IsPlainFolderName(const char* name) {
  size_t n = std::strlen(name);
  if (n == 0 || n > kMaxFolderName) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    // Without the cast, bytes of 0x80 and up would be negative where char is signed, and the test
    // against 0x20 would refuse them.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || std::strchr("\\/:*?\"<>|", c)) return false;
  }
  return true;
}
}  // namespace

int SoftwareVersion::Compare(const SoftwareVersion& other) const {
  for (int i = 0; i < 4; ++i) {
    if (part[i] != other.part[i]) return part[i] < other.part[i] ? -1 : 1;
  }
  return 0;
}

bool CShellManager::ReadVersion(LPCWSTR path, SoftwareVersion* out) {
  FILE* f = OpenText(path);
  if (!f) return false;
  char line[128] = {};
  bool ok = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  return ok && SoftwareVersion::Parse(line, out);
}

// Takes one to four numbers with any single character between them. Missing parts keep their
// initial value, so "2.5" becomes 2.5.0.0. The result is stored only after every part has passed
// the range check; on failure the caller's version stays as it was.
bool SoftwareVersion::Parse(const char* line, SoftwareVersion* out) {
  SoftwareVersion v;
  char sep[3];
  int parts = std::sscanf(line, "%d%c%d%c%d%c%d", &v.part[0], &sep[0], &v.part[1], &sep[1], &v.part[2],
                          &sep[2], &v.part[3]);
  if (parts < 1) return false;
  for (int p : v.part) {
    if (p < 0 || p > 9999) return false;
  }
  *out = v;
  return true;
}

bool SoftwareVersion::IsPlainFolderName(const char* name) { return ::IsPlainFolderName(name); }

// 0 means no file, 1 means a file without a readable version; otherwise the version's number is
// returned.
int CShellManager::GetInstalledVersion() {
  if (!PathExists(kInstalledInfo)) return 0;
  SoftwareVersion v;
  if (!ReadVersion(kInstalledInfo, &v)) return 1;
  return v.Number();
}

int CShellManager::GetUpgradeVersion() {
  SoftwareVersion v;
  if (!ReadVersion(kCardInfo, &v)) return 0;
  NKDbgPrintfW(u"\nUpgrade version: %d.%d.%d\n", v.part[0], v.part[1], v.part[2]);
  return v.Number();
}

BOOL CShellManager::IsUpgradeVersionNewer() {
  SoftwareVersion card;
  if (!ReadVersion(kCardInfo, &card)) return FALSE;
  SoftwareVersion installed;  // 0.0.0.0 when the unit has none or it is unreadable
  // The result is ignored on purpose: a failed read leaves the zeros, so a card version with a
  // part above zero counts as newer.
  ReadVersion(kInstalledInfo, &installed);
  NKDbgPrintfW(u"\n\nCurrentVersion:%d", installed.Number());
  NKDbgPrintfW(u"\n\nUpgradeversion:%d", card.Number());
  return card.Compare(installed) > 0 ? TRUE : FALSE;
}

CString CShellManager::GetUpgradeFolder() {
  FILE* f = OpenText(kInstalledInfo);
  if (!f) {
    NKDbgPrintfW(u"\nError opening file\n");
    return CString();
  }
  char word[64] = {};
  // The word is the first one after three line feeds. The width of 63 leaves room for the
  // terminator, and a name too long for the folder check is still read long enough to be refused,
  // not cut to a valid one.
  bool ok = SkipLines(f, 3) && std::fscanf(f, "%63s", word) == 1;
  fclose(f);
  if (!ok || !IsPlainFolderName(word)) {
    platform::DebugPrintf("INFO.txt: no plain package folder name on line 4\n");
    return CString();
  }
  CString folder = CString(u"\\SDMMC DISK\\") + CString(word);
  NKDbgPrintfW(u"\nUpgrade Directory name: %s", folder.GetString());
  return folder;
}

int64_t CShellManager::GetUpgradePackageSize() {
  FILE* f = OpenText(kCardInfo);
  if (!f) return -1;
  long long megabytes = -1;
  bool ok = SkipLines(f, 4) && std::fscanf(f, "%lld", &megabytes) == 1;
  fclose(f);
  // The upper bound keeps the multiplication below in range: 2^40 megabytes times 2^20 is 2^60
  // bytes, which fits in 64 bits.
  if (!ok || megabytes < 0 || megabytes > (1LL << 40)) return -1;
  NKDbgPrintfW(u"\nPackage Size:%d", int(megabytes));
  return static_cast<int64_t>(megabytes) * 1024 * 1024;
}

// Counts line feeds, so a last line without one is not included. A file that cannot be opened
// gives 0, which WriteEventLog treats as an empty log.
int CShellManager::CountFileLines(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  int lines = 0;
  char buffer[4096];
  size_t n, total = 0;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
    for (size_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    // An oversized file reports at least 3000 lines, so WriteEventLog passes over it without
    // reading the rest.
    if ((total += n) > kMaxLogBytes) {
      lines = std::max(lines, int(kLogLinesPerFile));
      break;
    }
  }
  fclose(f);
  return lines;
}

CString CShellManager::BuildLogTimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return CString(platform::FormatWide(u"%d.%02d/%02d.%02d:%02d:%02d", int(t.wYear), int(t.wMonth), int(t.wDay),
                                      int(t.wHour), int(t.wMinute), int(t.wSecond)));
}

BOOL CShellManager::WriteEventLog(int event) {
  if (event < 0 || event > 10) return FALSE;
  if (GetFileAttributesW(u"ResidentFlash\\System\\log.dat") == INVALID_FILE_ATTRIBUTES) return FALSE;
  CString stamp = BuildLogTimeText();
  if (!PathExists(u"SDMMC DISK")) {
    // Forgetting the file makes the next call that finds a card count its lines afresh, as it may
    // be a different card.
    m_nLogFile = 0;
    m_nLogLines = 1;
    return FALSE;
  }
  if (m_nLogFile == 0) {
    // Takes the first file with room: with 3000 lines in log_1 and 120 in log_2, logging goes on
    // in log_2 at count 120.
    for (UINT file = 1; file <= 2 && m_nLogFile == 0; ++file) {
      int n = CountFileLines(kLogFiles[file - 1]);
      if (n < int(kLogLinesPerFile)) {
        m_nLogFile = file;
        m_nLogLines = UINT(n);
      }
    }
    // Both full: start the first over, so logging never stops.
    if (m_nLogFile == 0) {
      m_nLogFile = 1;
      m_nLogLines = 0;
    }
  }
  // A count of 0 opens for writing and empties the file; this is how a full log is discarded after
  // the switch below.
  FILE* f = std::fopen(kLogFiles[m_nLogFile - 1], m_nLogLines == 0 ? "wt" : "at");
  if (!f) return FALSE;
  std::string line = platform::ToUtf8(stamp.View()) + " " + kEventWords[event] + "\n";
  std::fprintf(f, "%s", line.c_str());
  fclose(f);
  if (++m_nLogLines >= kLogLinesPerFile) {
    // The other file is taken over from empty.
    m_nLogLines = 0;
    m_nLogFile = m_nLogFile == 1 ? 2 : 1;
  }
  return TRUE;
}

// Clamps to 0..10 and ends the raised state, so SaveGeneralConfig stores the volume as it stands.
// The step is also the floor for ApplySpeedVolume.
void CShellManager::SetUserVolume(int step) {
  if (step < 0) step = 0;
  if (step > 10) step = 10;
  m_nUserVolume = step;
  m_bSpeedRaised = false;
  g_GeneralConfigData.SetVolume(UINT(step));
}

BOOL CShellManager::SaveSettingVolume() {
  if (m_bSpeedRaised && !m_bSpeedStepping) {
    // Must be cleared before saving, or SaveGeneralConfig would write m_nOwnVolume instead of the
    // current volume.
    m_bSpeedRaised = false;
    SaveGeneralConfig();
  }
  return TRUE;
}

void CShellManager::RefreshVolumeDisplay() {
  BYTE mute = g_GeneralConfigData.m_bMute;
  int volume = int(g_GeneralConfigData.GetVolume());
  switch (g_GeneralConfigData.GetCurrentMode()) {
    case 2: g_SettingView.RedrawVolume(); break;
    case 4: g_DMBView.SetVolumeText(mute, volume); g_DMBView.Redraw(); break;
    case 8: g_MovieView.SetVolumeText(mute, volume); g_MovieView.Redraw(); break;
    case 16: g_MusicView.SetVolumeText(mute, volume); g_MusicView.Redraw(); break;
    case 32: g_PhotoView.SetVolumeText(mute, volume); g_PhotoView.Redraw(); break;
    default: break;
  }
}

void CShellManager::ApplySpeedVolume(double meanKmh) {
  if (g_GeneralConfigData.IsMute()) return;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too;
  // converting it to int would be undefined.
  if (!(meanKmh > -1e9 && meanKmh < 1e9)) return;
  if (meanKmh > 3000.0) return;  // a nonsense reading
  // The fraction is dropped, so 40.9 counts as 40 and gets target 4.
  int speed = static_cast<int>(meanKmh);
  int current = static_cast<int>(g_GeneralConfigData.m_nVolume);
  int target;
  if (speed < 31) target = 3;
  else if (speed <= 40) target = 4;
  else if (speed <= 50) target = 5;
  else if (speed <= 60) target = 6;
  else if (speed <= 70) target = 7;
  else if (speed <= 85) target = 8;
  else if (speed <= 100) target = 9;
  else target = 10;
  // The user's volume is a floor: 65 km/h asks for 7, but a user volume of 8 keeps 8.
  if (target < m_nUserVolume) target = m_nUserVolume;
  // Taken only when no raise is in effect; otherwise an already raised volume would be remembered
  // as the user's.
  if (!m_bSpeedRaised) m_nOwnVolume = current;
  while (current != target) {
    current += current < target ? 1 : -1;
    m_nSpeedStep = current;
    // Once the steps return to the starting volume, the raise is over: from 5 up to 7 the flag is
    // set, and back at 5 it clears.
    m_bSpeedRaised = current != m_nOwnVolume;
    // While this is set, SaveSettingVolume does nothing and SaveGeneralConfig does not take the
    // changing volume for a user's choice.
    m_bSpeedStepping = true;
    g_SettingController.SetVolume(current);
    m_bSpeedStepping = false;
    RefreshVolumeDisplay();
    // The caller is held for 300 ms per step; going from 4 to 10 takes six steps, about 1.8
    // seconds.
    Sleep(300);
  }
}

CString CShellManager::GetDateText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  CString month(platform::FormatWide(u"%02d", int(t.wMonth)));
  CString day(platform::FormatWide(u"%02d", int(t.wDay)));
  CString text(platform::FormatWide(u"%s월%s일 ", month.GetString(), day.GetString()));
  return text + ShellWeekdayNames[t.wDayOfWeek % 7];
}

CString CShellManager::GetTimeText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  int hour = t.wHour % 12;
  // Midnight and noon both show as 12: 00:05 gives "12:05", 13:05 gives "01:05".
  if (hour == 0) hour = 12;
  return CString(platform::FormatWide(u"%02d:%02d", hour, int(t.wMinute)));
}
