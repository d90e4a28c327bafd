// Factory's application and dialog.
#include "factory.h"

#include <cstring>

#include "board/board.h"

// A modal dialog is the whole run of the program: it fills its version fields once when it opens,
// and a one-second timer then refreshes two board inputs. Board access uses short-lived handles,
// opened for one task and closed again. Launch buttons look up their id in a table and start the
// program found there, while the USB buttons set the radio marks, the global mode and the board
// together. The disk-format function comes from a library held from the dialog's start to its
// destruction.
int g_nUsbMode = 1;
// Shared work space of ShowFileVersion. Its contents last until the next file is read, so results
// must be used before then.
static BYTE g_VersionBuffer[10000];
static WCHAR g_szVersionText[100];

namespace {

struct Launch {
  UINT id;
  const WCHAR* path;
};
// The ids are those of the dialog's buttons. They must lie within 1000 to 1028, the range that the
// message map sends to OnLaunch.
const Launch kLaunches[] = {
    {1000, u"\\SDMMC DISK\\Fleetpath_NaVo\\Bin\\NaVo_CW.exe"},
    {1001, u"\\ResidentFlash\\System\\Multimedia\\MP3.exe"},
    {1002, u"\\ResidentFlash\\System\\Factory\\LCD.exe"},
    {1003, u"\\ResidentFlash\\System\\Factory\\FMT_Test.exe"},
    {1004, u"\\ResidentFlash\\System\\CairnTDMB\\CairnTDMB.exe"},
    {1007, u"\\ResidentFlash\\System\\Multimedia\\Viewer.exe"},
    {1008, u"\\ResidentFlash\\System\\Factory\\GPS_RF.exe"},
    {1009, u"\\ResidentFlash\\System\\Factory\\Sound.exe"},
    {1010, u"\\ResidentFlash\\System\\Factory\\Lenswatch.exe"},
    {1011, u"\\ResidentFlash\\System\\Multimedia\\MMP.exe"},
    {1028, u"\\ResidentFlash\\System\\Factory\\RS232Test.exe"},
};

// Starts the program without waiting for it. A path that cannot be started is passed over
// silently.
void StartProgram(LPCWSTR path) {
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
    // Closing the handles does not end the new program; it only gives up this process's hold on
    // it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

// Returns INVALID_HANDLE_VALUE on failure, not null, and the caller closes a good handle. Sharing
// for read and write lets other holders keep the device open.
HANDLE OpenBoard() {
  return CreateFileW(u"QBI1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                     0, nullptr);
}

}  // namespace

CFactoryApp::CFactoryApp() : CWinApp(u"Factory") {}

BOOL CFactoryApp::InitInstance() {
  SetRegistryKey(u"로컬 응용 프로그램 마법사에서 생성된 응용 프로그램");
  CFactoryDlg dlg;
  m_pMainWnd = &dlg;
  // Returns when the dialog ends, so dlg can live on the stack although m_pMainWnd points to it.
  dlg.DoModal();
  // FALSE makes the class library leave without running a message loop, as the dialog's own loop
  // has already finished.
  return FALSE;
}

BEGIN_MESSAGE_MAP(CFactoryDlg, CDialog)
  ON_BN_CLICKED(1006, OnInitialization)
  ON_BN_CLICKED(1012, OnShell)
  ON_BN_CLICKED(1035, OnHost)
  ON_BN_CLICKED(1036, OnActiveSync)
  // After the buttons above, which lie inside the range.
  ON_COMMAND_RANGE(1000, 1028, OnLaunch)
  ON_WM_COPYDATA()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CFactoryDlg::CFactoryDlg(CWnd* parent) : CDialog(IDD, parent) {
  m_hIcon = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(128));
}

void CFactoryDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Ties the members to the template's controls. The Show methods write through these members, so
  // a control id changed in the template must change here too.
  DDX_Control(pDX, 1021, m_editSystemVersion);
  DDX_Control(pDX, 1026, m_editSystemDate);
  DDX_Control(pDX, 1016, m_listVersion);
  DDX_Control(pDX, 1018, m_editOsVersion);
  DDX_Control(pDX, 1023, m_editOsDate);
  DDX_Control(pDX, 1019, m_editEbootVersion);
  DDX_Control(pDX, 1020, m_editNbootVersion);
  DDX_Control(pDX, 1035, m_radioHost);
  DDX_Control(pDX, 1036, m_radioActiveSync);
  DDX_Control(pDX, 1046, m_editAcc);
  DDX_Control(pDX, 1047, m_editParking);
  DDX_Control(pDX, 1049, m_editBoardRevision);
}

BOOL CFactoryDlg::OnInitDialog() {
  // The base call runs DoDataExchange, so it has to come before the first use of a control member.
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  SetWindowText(u"QB_FACTORY");
  m_hTallow = LoadLibraryW(u"\\ResidentFlash\\SYSTEM\\Tallow.dll");
  if (!m_hTallow) {
    AfxMessageBox(u"dll을 불러오다 오류가 났습니다.");
  } else {
    // The pointer is valid only while the library is loaded. When the name is not found the
    // library is released at once, and OnInitialization skips the format because the pointer is
    // null.
    m_pfnFormatDisk = reinterpret_cast<PFN_FORMATDISK>(GetProcAddress(m_hTallow, u"FormatDisk"));
    if (!m_pfnFormatDisk) {
      AfxMessageBox(u"FormatDisk 함수를 불러오다 오류가 났습니다.");
      FreeLibrary(m_hTallow);
      m_hTallow = nullptr;
    }
  }
  MoveWindow(0, 0, 800, 480);
  ShowOsVersion();
  ShowEbootVersion();
  ShowBoardRevision();
  ShowSystemVersion();
  ListProgramVersions();
  // One tick a second, which WindowProc turns into RefreshInputs.
  SetTimer(1, 1000, nullptr);
  // Each start puts the board into mode 1, whatever mode was in use before.
  OnActiveSync();
  return TRUE;
}

void CFactoryDlg::ShowOsVersion() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\Platform\\OS", 0, 0, &key) != ERROR_SUCCESS) return;
  WCHAR buf[129];
  // The size is in bytes: 256 bytes are 128 characters, which leaves the last of the 129 places
  // for the terminator.
  DWORD size = 256, type = 0;
  if (RegQueryValueExW(key, u"Version", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size) == ERROR_SUCCESS) {
    // A registry string may come without a terminator. A value of 10 bytes gets one at index 5,
    // and a full 256 bytes at index 128.
    buf[std::min<DWORD>(size / 2, 128)] = 0;
    m_strOsVersion = buf;
    m_editOsVersion.SetWindowText(m_strOsVersion);
  }
  // The query above overwrote size with the length it found, so the full capacity is set again.
  size = 256;
  if (RegQueryValueExW(key, u"Date", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size) == ERROR_SUCCESS) {
    buf[std::min<DWORD>(size / 2, 128)] = 0;
    m_strOsDate = buf;
    m_editOsDate.SetWindowText(m_strOsDate);
  }
  RegCloseKey(key);
}

void CFactoryDlg::ShowEbootVersion() {
  HANDLE h = OpenBoard();
  if (h == INVALID_HANDLE_VALUE) return;
  // The board may fill 10 bytes, or five characters. The remaining two stay zero and end the text
  // when all 12 are copied into six characters.
  BYTE buf[12] = {0};
  DWORD got = 0;
  DeviceIoControl(h, IOCTL_QBI_GET_VERSION_TEXT, nullptr, 0, buf, 10, &got, nullptr);
  CloseHandle(h);
  WCHAR text[6];
  memcpy(text, buf, sizeof text);
  CString s;
  s.Format(u"%s", text);
  m_editEbootVersion.SetWindowText(s);
}

void CFactoryDlg::ShowBoardRevision() {
  HANDLE h = OpenBoard();
  DWORD type = 0, got = 0;
  // The && keeps the request from being sent on a handle that did not open; either failure leads
  // to the same message.
  BOOL ok = h != INVALID_HANDLE_VALUE && DeviceIoControl(h, IOCTL_QBI_GET_BOARD_TYPE, nullptr, 0, &type, 4, &got, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) {
    AfxMessageBox(u"It is unable to read about Board Rev. Info.");
    return;
  }
  CString s;
  s.Format(u"%d", static_cast<int>(type));
  m_editBoardRevision.SetWindowText(s);
}

void CFactoryDlg::ShowSystemVersion() {
  FILE* f = _wfopen(u"\\ResidentFlash\\System\\info.txt", u"rt");
  if (!f) {
    AfxMessageBox(u"system info file not found");
    return;
  }
  char line[100];
  // Reads one line and strips its line ending, so "1.0\r\n" becomes "1.0". At the end of the file
  // it returns false and leaves out as it was.
  auto readLine = [&](CString& out) {
    if (!fgets(line, sizeof line, f)) return false;
    size_t n = strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    out = CString(line);
    return true;
  };
  // The order is fixed by the file: version on the first line, date on the second.
  if (readLine(m_strSystemVersion)) m_editSystemVersion.SetWindowText(m_strSystemVersion);
  if (readLine(m_strSystemDate)) m_editSystemDate.SetWindowText(m_strSystemDate);
  fclose(f);
}

void CFactoryDlg::ListProgramVersions() {
  static const WCHAR* kFolders[] = {u"\\ResidentFlash\\System", u"\\ResidentFlash\\System\\MultiMedia",
                                    u"\\ResidentFlash\\System\\Pravik"};
  for (const WCHAR* folder : kFolders) {
    CString pattern;
    pattern.Format(u"%s\\*", folder);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      size_t n = wcslen(fd.cFileName);
      // Guards the step back of four characters below, and drops a name that is nothing but the
      // ending.
      if (n <= 4) continue;
      if (_wcsicmp(fd.cFileName + n - 4, u".exe") != 0) continue;
      // Unlike the test before it, this one is case-sensitive: "Tool.exe" passes, while "TOOL.EXE"
      // is left out.
      if (!wcsstr(fd.cFileName + 1, u".exe")) continue;
      CString path;
      path.Format(u"%s\\%s", folder, fd.cFileName);
      ShowFileVersion(path);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
}

void CFactoryDlg::ShowFileVersion(LPCWSTR path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  // A size of 0 means the file has no version data. A block larger than the buffer is skipped, so
  // such a program does not appear in the list.
  if (!size || size > sizeof g_VersionBuffer) return;
  if (!GetFileVersionInfoW(path, handle, sizeof g_VersionBuffer, g_VersionBuffer)) return;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  // info points into g_VersionBuffer and must not be freed.
  if (!VerQueryValueW(g_VersionBuffer, u"\\", reinterpret_cast<LPVOID*>(&info), &len) || !info) return;
  // Each 32-bit half holds two numbers: 0x00010002 and 0x00030004 are shown as 1.2.3.4.
  swprintf(g_szVersionText, 100, u" %s : %d.%d.%d.%d", path, HIWORD(info->dwProductVersionMS),
           LOWORD(info->dwProductVersionMS), HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS));
  m_listVersion.AddString(g_szVersionText);
  // Selecting the newest line keeps the end of the list in view.
  m_listVersion.SetCurSel(m_listVersion.GetCount() - 1);
}

void CFactoryDlg::RefreshInputs() {
  HANDLE h = OpenBoard();
  // The zeros are also the result when the board does not open: the fields then show LOW and OFF.
  DWORD parking = 0, acc = 0, got = 0;
  if (h != INVALID_HANDLE_VALUE) {
    DeviceIoControl(h, IOCTL_QBI_GET_PARKING, nullptr, 0, &parking, 4, &got, nullptr);
    DeviceIoControl(h, IOCTL_QBI_GET_ACC, nullptr, 0, &acc, 4, &got, nullptr);
    CloseHandle(h);
  }
  m_strParking = parking ? u"HIGH" : u"LOW";
  m_strAcc = acc ? u"ON" : u"OFF";
  m_editAcc.SetWindowText(m_strAcc);
  m_editParking.SetWindowText(m_strParking);
}

LRESULT CFactoryDlg::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_TIMER) RefreshInputs();
  return CDialog::WindowProc(message, wp, lp);
}

// Mode 0 is host and 1 is ActiveSync. The marks and g_nUsbMode change first, so they follow the
// button even when the board cannot be opened.
void CFactoryDlg::SetUsbMode(int mode) {
  m_radioHost.SetCheck(mode == 0 ? BST_CHECKED : BST_UNCHECKED);
  m_radioActiveSync.SetCheck(mode == 1 ? BST_CHECKED : BST_UNCHECKED);
  g_nUsbMode = mode;
  HANDLE h = OpenBoard();
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD value = static_cast<DWORD>(mode), got = 0;
  DeviceIoControl(h, IOCTL_QBI_SET_USB_MODE, &value, 4, nullptr, 0, &got, nullptr);
  CloseHandle(h);
}

void CFactoryDlg::OnHost() { SetUsbMode(0); }
void CFactoryDlg::OnActiveSync() { SetUsbMode(1); }

void CFactoryDlg::OnLaunch(UINT id) {
  // An id in the range without a table row starts nothing.
  for (const Launch& l : kLaunches)
    if (l.id == id) StartProgram(l.path);
}

void CFactoryDlg::OnInitialization() {
  int result = 0;
  if (m_pfnFormatDisk) result = m_pfnFormatDisk(u"DSK1:", u"Part00");
  Sleep(200);
  // The message appears only for a result of 1, but the dialog closes in either case.
  if (result == 1) ::MessageBoxW(m_hWnd, u"Initialization Completed !!", u"Initialization", MB_OK | MB_ICONINFORMATION);
  EndDialog(IDOK);
}

void CFactoryDlg::OnShell() {
  StartProgram(u"\\Windows\\explorer.exe");
  // Posting does not wait for the other program, so one that is not answering cannot hold up this
  // handler.
  if (HWND h = ::FindWindowW(nullptr, u"TPEGSHELL")) ::PostMessageW(h, WM_CLOSE, 0, 0);
  if (HWND h = ::FindWindowW(nullptr, u"DemodProc")) ::PostMessageW(h, WM_CLOSE, 0, 0);
  PostMessage(WM_CLOSE);
}

BOOL CFactoryDlg::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* cds) { return CWnd::OnCopyData(pWnd, cds); }

void CFactoryDlg::OnDestroy() {
  CWnd::OnDestroy();
  if (m_hTallow) {
    FreeLibrary(m_hTallow);
    m_hTallow = nullptr;
  }
}
