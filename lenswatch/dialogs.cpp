// The member dialogs of Lenswatch's main dialog: device choice, capture
// settings, the playback list and the please-wait box.
#include <algorithm>
#include <cstring>

#include "lenswatch.h"

namespace {

// Runs four modal dialogs and leaves graph and registry work to the global filter control. Device
// choice greys out buttons whose driver is not registered and stores the module type picked;
// capture settings keep the codec buttons in step with the file format. Playback lists the files
// of one storage root, builds a graph for the selected one and polls its position with a timer.
// Playing, deleting and OK stop the running graph first, because a new graph replaces the old one
// without stopping it. The wait box ends on a tick count or a registered message.
const WCHAR kNoTime[] = u"- - : - - : - -";

// Compares the whole prefix field, terminator included, so MOD plus zero matches but MODX does
// not. A zeroed record matches neither driver.
bool PrefixIs(const CAPTURE_DRIVER_RECORD& r, const char16_t (&want)[4]) {
  return std::memcmp(r.prefix, want, sizeof r.prefix) == 0;
}

}  // namespace

// ---- CDeviceSelectDlg

BEGIN_MESSAGE_MAP(CDeviceSelectDlg, CDialog)
  ON_BN_CLICKED(1060, OnBnClickedMt9d112)
  ON_BN_CLICKED(1061, OnBnClickedTvp5150Ntsc)
  ON_BN_CLICKED(1062, OnBnClickedTvp5150Pal)
  ON_BN_CLICKED(1063, OnBnClickedModule)
  ON_BN_CLICKED(1064, OnBnClickedTw9900Pal)
  ON_BN_CLICKED(1065, OnBnClickedExit)
END_MESSAGE_MAP()

void CDeviceSelectDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1066, m_bSmallSize);
}

// Sets both flag bits, then clears bit 0 unless record 0 is MOD and bit 1 unless record 1 is DEC.
// With just the first driver present the flags go from 3 to 1.
void CDeviceSelectDlg::ProbeDrivers() {
  // ReadCaptureDrivers skips a record whose key or prefix cannot be read, so stale contents would
  // still match without this clearing.
  std::memset(m_Drivers, 0, sizeof m_Drivers);
  CFilterControl::ReadCaptureDrivers(m_Drivers);
  m_nDriverFlags = 3;
  if (!PrefixIs(m_Drivers[0], {u'M', u'O', u'D', 0})) m_nDriverFlags &= ~1;
  if (!PrefixIs(m_Drivers[1], {u'D', u'E', u'C', 0})) m_nDriverFlags &= ~2;
}

// The type goes to the dialog, the registry and the live filter control, whose copy
// BuildPreviewGraph tests; the three must stay equal.
void CDeviceSelectDlg::SelectModule(int type, bool end) {
  m_nModuleType = type;
  CFilterControl::WriteCameraModuleType(type);
  g_LenswatchFilterControl.m_nModuleType = type;
  if (end) EndDialog(IDOK);
}

void CDeviceSelectDlg::OnBnClickedModule() {
  ProbeDrivers();
  SelectModule(4, false);
}

BOOL CDeviceSelectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_bRightHalf) {
    MoveWindow(400, 0, 400, 480);
    // Buttons are stacked 55 apart and 50 high, leaving a gap of 5: button 1063 (i = 3) starts at
    // y = 170.
    for (int i = 0; i < 6; ++i)
      if (CWnd* b = GetDlgItem(1060 + i)) b->MoveWindow(5, 5 + 55 * i, 390, 50);
  }
  ProbeDrivers();
  // Bit 0 governs button 1060 and bit 1 governs 1061 to 1064; button 1065 is left alone.
  if (!(m_nDriverFlags & 1)) GetDlgItem(1060)->EnableWindow(FALSE);
  if (!(m_nDriverFlags & 2))
    for (int id = 1061; id <= 1064; ++id) GetDlgItem(id)->EnableWindow(FALSE);
  return TRUE;
}

// ---- CCaptureSettingDlg

BEGIN_MESSAGE_MAP(CCaptureSettingDlg, CDialog)
  ON_BN_CLICKED(1020, OnFormatRadio)
  ON_BN_CLICKED(1021, OnFormatRadio)
  ON_BN_CLICKED(1022, OnFormatRadio)
END_MESSAGE_MAP()

void CCaptureSettingDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // DDX_Radio exchanges a zero-based index within the group starting at the given id, so
  // m_nFileFormat 2 stands for button 1022. ApplyFormatRule uses the same numbering.
  DDX_Radio(pDX, 1020, m_nFileFormat);
  DDX_Radio(pDX, 1027, m_nVideoSize);
  DDX_Radio(pDX, 1035, m_nCaptureSize);
  DDX_Radio(pDX, 1023, m_nStorage);
  DDX_Radio(pDX, 1032, m_nAudioCodec);
}

BOOL CCaptureSettingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SIZE screen = g_LenswatchFilterControl.GetScreenSize();
  // Centres the 465 by 290 dialog: an 800x480 screen gives 168, 95.
  MoveWindow(screen.cx / 2 - 232, screen.cy / 2 - 145, 465, 290);
  static const WCHAR* const kNames[5] = {u"320x240", u"640x480", u"720x480", u"720x572", u"1280x720"};
  for (int i = 0; i < 5; ++i) SetDlgItemText(1027 + i, kNames[i]);
  // These sizes can be chosen just in record mode 1, while 1030, the 720x572 entry, is disabled in
  // every mode.
  for (int id : {1027, 1028, 1029, 1031}) GetDlgItem(id)->EnableWindow(m_nRecordMode == 1);
  GetDlgItem(1030)->EnableWindow(FALSE);
  // Must follow the base OnInitDialog, which sets the radio buttons from the members; the rule
  // then corrects a codec the format does not allow.
  ApplyFormatRule(m_nFileFormat);
  return TRUE;
}

void CCaptureSettingDlg::OnFormatRadio() {
  for (int i = 0; i < 3; ++i)
    if (IsDlgButtonChecked(1020 + i) == BST_CHECKED) ApplyFormatRule(i);
}

// Changes the controls, not the members, which follow at the next data exchange. A format outside
// 0 to 2, such as -1 for no selection, changes nothing.
void CCaptureSettingDlg::ApplyFormatRule(int format) {
  auto enable = [this](int id, bool on) { GetDlgItem(id)->EnableWindow(on); };
  switch (format) {
    case 0:  // MP4: AAC and MPEG4 only
      enable(1032, false), enable(1033, true), enable(1034, false);
      // Moves the check to the one codec still enabled; otherwise it could stay on a disabled
      // button.
      CheckRadioButton(1032, 1034, 1033);
      enable(1084, false), enable(1085, true);
      CheckRadioButton(1084, 1085, 1085);
      break;
    case 1:  // TS: MP3 or AAC, AVC
      enable(1032, true), enable(1033, true), enable(1034, false);
      CheckRadioButton(1032, 1034, 1032);
      enable(1084, true), enable(1085, false);
      CheckRadioButton(1084, 1085, 1084);
      break;
    case 2:  // AVI: MP3 or WMA
      enable(1032, true), enable(1033, false), enable(1034, true);
      if (m_nAudioCodec == 1) CheckRadioButton(1032, 1034, 1032);
      break;
    default: break;
  }
}

// ---- CPlaybackDlg

const WCHAR* const CPlaybackDlg::kRoots[4] = {u"\\NAND\\Camera", u"\\Storage Card\\Camera", u"\\Hard Disk\\Camera",
                                             u"\\HDD\\Camera"};
const WCHAR* const CPlaybackDlg::kKinds[4] = {u"mp4", u"ts", u"avi", u"jpg"};

BEGIN_MESSAGE_MAP(CPlaybackDlg, CDialog)
  ON_BN_CLICKED(1051, OnBnClickedStorage)
  ON_BN_CLICKED(1052, OnBnClickedPlay)
  ON_BN_CLICKED(1053, OnBnClickedStop)
  ON_BN_CLICKED(1054, OnBnClickedDel)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_MOVE()
END_MESSAGE_MAP()

void CPlaybackDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // The list and output controls are attached during the first exchange, so they can be used only
  // after CDialog::OnInitDialog.
  DDX_Control(pDX, 1050, m_Output);
  DDX_Control(pDX, 1055, m_List);
  DDX_Text(pDX, 1057, m_strPlayTime);
}

BOOL CPlaybackDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  FillFileList();
  SIZE screen = g_LenswatchFilterControl.GetScreenSize();
  m_nScreenWidth = std::min<int>(screen.cx, 800);
  m_nScreenHeight = std::min<int>(screen.cy, 480);
  SetDlgItemText(1051, kRoots[m_nStorage]);
  LayoutPlayback();
  m_bPlaying = 0;
  m_strPlayTime = kNoTime;
  SetDlgItemText(1057, m_strPlayTime);
  // Set last so that OnMove ignores the moves made while the dialog is still being laid out.
  m_bInitialized = 1;
  return TRUE;
}

void CPlaybackDlg::LayoutPlayback() {
  int layout = std::clamp<int>(m_nLayout, 0, 3);
  // OnPaint fills this rectangle, so it is set even for layouts that return on the next line.
  m_rcOutput = CLenswatchDlg::kPreviewRects[layout];
  if (layout != 0) return;  // the only layout the dialog uses
  m_Output.MoveWindow(0, 0, 800, 480);
  // Panels 480 wide or 272 high keep their controls. Others hide 1051 to 1057 and cover 800x480;
  // since OnInitDialog caps the size, a 1024x600 screen counts as 800x480.
  if (m_nScreenWidth == 480 || m_nScreenHeight == 272) return;
  for (int id = 1051; id <= 1057; ++id)
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  MoveWindow(0, 0, 800, 480);
}

void CPlaybackDlg::FillFileList() {
  m_List.ResetContent();
  for (const WCHAR* kind : kKinds) {
    CString pattern;
    pattern.Format(u"%s\\*.%s", kRoots[m_nStorage], kind);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(pattern, &fd);
    // A missing folder or no match for this extension moves on to the next one.
    if (find == INVALID_HANDLE_VALUE) continue;
    // FindFirstFileW has already delivered the first entry, so it is added before asking for
    // another.
    do {
      m_List.AddString(fd.cFileName);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  UpdateData(FALSE);
}

void CPlaybackDlg::OnBnClickedStorage() {
  m_nStorage = m_nStorage >= 3 ? 0 : m_nStorage + 1;
  SetDlgItemText(1051, kRoots[m_nStorage]);
  // The list holds bare names that Play and Del join to the current root, so it must be refilled
  // whenever m_nStorage changes.
  FillFileList();
}

void CPlaybackDlg::OnBnClickedPlay() {
  int sel = m_List.GetCurSel();
  if (m_List.GetCount() <= 0 || sel < 0) return;
  // BuildPlaybackGraph drops the old graph without stopping it, so the stop has to happen here.
  OnBnClickedStop();
  CString name;
  m_List.GetText(sel, name);
  CString path;
  path.Format(u"%s\\%s", kRoots[m_nStorage], static_cast<LPCWSTR>(name));
  // A name with .jpg starts an external program and returns before the graph, m_bPlaying or the
  // timer is touched, so a later Stop has nothing to undo.
  if (name.Find(u".jpg") >= 0) {
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.hwnd = m_hWnd;
    sei.lpVerb = u"open";
    sei.lpFile = u"\\nand\\DEDevedEviruvo.exe";
    sei.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&sei);
    return;
  }
  RECT r;
  // GetWindowRect yields screen coordinates, the same kind OnMove sends when the window shifts.
  m_Output.GetWindowRect(&r);
  g_LenswatchFilterControl.BuildPlaybackGraph(path, r.left, r.top, r.right, r.bottom);
  g_LenswatchFilterControl.RunGraph();
  m_bPlaying = 1;
  m_nTicks = 0;
  m_strPlayTime = u"00:00:00";
  SetDlgItemText(1057, m_strPlayTime);
  m_nTimer = SetTimer(1001, 500, nullptr);
}

void CPlaybackDlg::OnTimer(UINT_PTR id) {
  if (id != 1001) return;
  double duration = 0, current = 0;
  // Reaching the duration and failing to read the times both count as the end, and lead to the
  // same teardown as Stop.
  if (g_LenswatchFilterControl.GetPlaybackTimes(&duration, &current) && current < duration) {
    ++m_nTicks;
    int s = static_cast<int>(current);
    // For example, 3725 seconds gives 1, 62 % 60 = 2 and 5, shown as 01:02:05.
    m_strPlayTime.Format(u"%2.2d:%2.2d:%2.2d", s / 3600, s / 60 % 60, s % 60);
    SetDlgItemText(1057, m_strPlayTime);
    return;
  }
  g_LenswatchFilterControl.StopGraph();
  g_LenswatchFilterControl.DeleteFiltersForPlaying();
  m_bPlaying = 0;
  m_strPlayTime = kNoTime;
  SetDlgItemText(1057, m_strPlayTime);
  KillTimer(1001);
  m_nTimer = 0;
}

// Graph and timer have their own flags, so calling this when nothing plays does nothing. The graph
// is stopped before its filters are removed.
void CPlaybackDlg::OnBnClickedStop() {
  if (m_bPlaying) {
    g_LenswatchFilterControl.StopGraph();
    g_LenswatchFilterControl.DeleteFiltersForPlaying();
    m_bPlaying = 0;
  }
  if (m_nTimer) {
    KillTimer(1001);
    m_nTimer = 0;
    m_strPlayTime = kNoTime;
    SetDlgItemText(1057, m_strPlayTime);
  }
}

void CPlaybackDlg::OnBnClickedDel() {
  int sel = m_List.GetCurSel();
  // Without a selection nothing is deleted (never the first file of the list).
  if (m_List.GetCount() <= 0 || sel < 0) return;
  // The graph may hold the file open, which would make the removal fail.
  OnBnClickedStop();
  CString name;
  m_List.GetText(sel, name);
  CString path;
  path.Format(u"%s\\%s", kRoots[m_nStorage], static_cast<LPCWSTR>(name));
  try {
    CFile::Remove(path);
  } catch (CFileException* e) {
    WCHAR text[256] = {0};
    e->GetErrorMessage(text, 256);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    // MFC exceptions caught by pointer must be freed with Delete. The early return keeps the list
    // and its selection as they were.
    e->Delete();
    return;
  }
  FillFileList();
}

void CPlaybackDlg::OnOK() {
  OnBnClickedStop();
  CDialog::OnOK();
}

void CPlaybackDlg::OnPaint() {
  // CPaintDC validates the update region; without it WM_PAINT would keep arriving.
  CPaintDC dc(this);
  HBRUSH key = CreateSolidBrush(RGB(16, 0, 16));
  ::FillRect(dc.m_hDC, &m_rcOutput, key);
  DeleteObject(key);
}

void CPlaybackDlg::OnMove(int x, int y) {
  CDialog::OnMove(x, y);
  if (!m_bPlaying || !m_bInitialized) return;
  RECT r;
  m_Output.GetWindowRect(&r);
  // The video is placed in screen coordinates and does not follow the window by itself, so the new
  // position is sent to the renderer.
  g_LenswatchFilterControl.SetDisplayRect(r.left, r.top, r.right, r.bottom);
}

// ---- CCaptureMsgDlg

BEGIN_MESSAGE_MAP(CCaptureMsgDlg, CDialog)
  ON_WM_TIMER()
  ON_REGISTERED_MESSAGE(g_uQvxJpegEncFilterMsg, OnMessageFunc)
END_MESSAGE_MAP()

BOOL CCaptureMsgDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetTimer(1003, 100, nullptr);
  m_nCount = 0;
  m_Progress.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, CRect(70, 100, 210, 105), this, 1);
  m_Progress.SetRange(0, 100);
  return TRUE;
}

void CCaptureMsgDlg::OnTimer(UINT_PTR id) {
  if (id != 1003) return;
  // A hundred ticks of 100 ms close the box after about ten seconds, and the count doubles as the
  // bar's percentage.
  if (++m_nCount >= 100) {
    m_nCount = 0;
    EndDialog(IDOK);
  }
  if (m_Progress.m_hWnd) m_Progress.SetPos(m_nCount);
}

// Ends the wait before the count runs out; wParam is just printed.
LRESULT CCaptureMsgDlg::OnMessageFunc(WPARAM wParam, LPARAM) {
  printf("[LENSWATCH][CCaptureMsgDlg::OnMessageFunc]OnMessageFunc %d\n", static_cast<int>(wParam));
  EndDialog(IDOK);
  return 0;
}

BOOL CCaptureMsgDlg::DestroyWindow() {
  printf("[LENSWATCH][CCaptureMsgDlg::DestroyWindow]DestroyWindow\n");
  return CDialog::DestroyWindow();
}
