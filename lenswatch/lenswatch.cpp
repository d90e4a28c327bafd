// Lenswatch's application and main dialog.
#include "lenswatch.h"

#include <algorithm>
#include <cstring>

#include "board/board.h"

// Runs the viewer from start to close. The application object waits for an earlier window to go,
// then runs the main dialog modally. OnInitDialog probes the capture drivers, builds and runs the
// preview graph, and starts a 50 ms timer that redraws a clock picture and hands it to "COD0:".
// The source buttons send one-shot controls to the video devices, the crop edits pass numbers to
// the filter control, and a click on the dialog switches the layout. Layout number, preview
// rectangle and the global filter control are shared state, so set-up order matters, and
// DestroyWindow undoes the set-up with the graph released before COM.
UINT g_uQvxJpegEncFilterMsg = 0;
UINT g_uQvSuspendAckMsg = 0;

namespace {

// RegisterWindowMessageW gives the same number for the same string, so a second call from the
// dialog's constructor changes nothing within one session.
void RegisterMessages() {
  g_uQvxJpegEncFilterMsg = RegisterWindowMessageW(u"QVXJPEGEncFilter");
  g_uQvSuspendAckMsg = RegisterWindowMessageW(u"QV_SUSPEND_ACK");
}

// The numbers are shared by the root's processes, so they are taken once the root is joined.
const platform::mfc::StartupRegistration kMessages(0, "Lenswatch messages", RegisterMessages);

// The record time shown in any record state but 1; ShowRecordTime and OnInitDialog both use it.
const WCHAR kNoTime[] = u"- - : - - : - -";
// Handed to m_Priorities by the dialog's constructor. A smaller number is more urgent: "Highest"
// is 249, "BelowNormal" 252.
const DSHOW_PRIORITY kPriorities[6] = {{u"Highest", 249},     {u"AboveNormal", 250}, {u"Normal", 251},
                                       {u"BelowNormal", 252}, {u"Video", 250},       {u"AsyncVideoRenderer", 249}};

// One control call: open, send, close. "VDC1:" and "QBI1:" are shared and opened always.
BOOL DeviceCall(LPCWSTR device, DWORD code, const void* in, DWORD size) {
  bool board = wcscmp(device, u"VDC1:") == 0 || wcscmp(device, u"QBI1:") == 0;
  HANDLE h = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, board ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0, nullptr,
                         board ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A device that can't be opened returns FALSE just as a refused control does, so a caller can't
  // tell the two apart.
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD got = 0;
  // The byte count must be supplied because no OVERLAPPED is passed. The cast is needed because
  // the API takes its input buffer as non-const.
  BOOL ok = DeviceIoControl(h, code, const_cast<void*>(in), size, nullptr, 0, &got, nullptr);
  CloseHandle(h);
  return ok;
}

// Passing the address of the by-value parameter works because the call is synchronous and ends
// before the parameter does.
BOOL DwordCall(LPCWSTR device, DWORD code, DWORD value) { return DeviceCall(device, code, &value, sizeof value); }

}  // namespace

// ---- application

void WaitForPreviousInstance(DWORD pauseMs) {
  // A previous dialog (or a box captioned like it) is still up: wait, pausing between polls.
  while (FindWindowW(nullptr, kLenswatchCaption)) Sleep(pauseMs);
}

// DoModal runs its own message loop until the dialog ends. Returning FALSE then makes MFC quit
// instead of entering the application's loop, which would have no window left to serve.
BOOL CLenswatchApp::InitInstance() {
  WaitForPreviousInstance(100);
  CLenswatchDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  return FALSE;
}

// ---- main dialog

const RECT CLenswatchDlg::kDialogRects[4] = {{0, 0, 800, 480}, {0, 0, 800, 480}, {512, 0, 800, 480}, {0, 0, 512, 300}};
// Indexed by m_nLayout, like kDialogRects. Layout 1, for example, gives the preview the left 400
// pixels and leaves the other 400 to the controls.
const RECT CLenswatchDlg::kPreviewRects[4] = {{0, 0, 800, 480}, {0, 0, 400, 480}, {0, 0, 512, 480}, {1, 0, 512, 300}};
// Indexed by m_nVideoSize; OnInitDialog picks entry 2, 3 or 4.
const WCHAR* const CLenswatchDlg::kVideoSizeNames[5] = {u"320x240", u"640x480", u"720x480", u"720x572", u"1280x720"};

BEGIN_MESSAGE_MAP(CLenswatchDlg, CDialog)
  ON_BN_CLICKED(1000, OnBnClickedExit)
  ON_BN_CLICKED(1001, OnBnClickedRearCam)
  ON_BN_CLICKED(1002, OnBnClickedAvIn)
  ON_BN_CLICKED(1003, OnBnClickedBVoyra)
  ON_BN_CLICKED(1004, OnBnClickedBlackBox)
  ON_BN_CLICKED(1005, OnBnClickedFrontCam)
  ON_EN_CHANGE(1070, OnEnChangeCropLeft)
  ON_EN_CHANGE(1072, OnEnChangeCropRight)
  ON_EN_CHANGE(1074, OnEnChangeCropTop)
  ON_EN_CHANGE(1076, OnEnChangeCropBottom)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_MOVE()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CLenswatchDlg::CLenswatchDlg(CWnd* parent) : CDialog(IDD, parent), m_Priorities(kPriorities) {
  RegisterMessages();  // again: a test's root has numbers of its own
  m_hIcon = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(128));
}

// The first exchange comes from CDialog::OnInitDialog and attaches m_Preview and the spin controls
// to their windows, so these members can't be used before that call. Each range check directly
// follows its own DDX_Text, since MFC puts the focus back on the control exchanged last when a
// check fails.
void CLenswatchDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1006, m_Preview);
  DDX_Text(pDX, 1008, m_strTime);
  DDX_Text(pDX, 1012, m_strCaptureSize);
  DDX_Text(pDX, 1011, m_strFrameRate);
  DDX_Text(pDX, 1010, m_strVideoSize);
  DDX_Text(pDX, 1070, m_nCropLeft);
  DDV_MinMaxInt(pDX, m_nCropLeft, 0, 256);
  DDX_Text(pDX, 1072, m_nCropRight);
  DDV_MinMaxInt(pDX, m_nCropRight, 0, 256);
  DDX_Text(pDX, 1074, m_nCropTop);
  DDV_MinMaxInt(pDX, m_nCropTop, 0, 256);
  DDX_Text(pDX, 1076, m_nCropBottom);
  DDV_MinMaxInt(pDX, m_nCropBottom, 0, 256);
  DDX_Control(pDX, 1071, m_SpinLeft);
  DDX_Control(pDX, 1073, m_SpinRight);
  DDX_Control(pDX, 1075, m_SpinTop);
  DDX_Control(pDX, 1077, m_SpinBottom);
}

void CLenswatchDlg::Run() {
  DWORD start = GetTickCount();
  SetThreadPriority(m_hThread, 5);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  printf("[LENSWATCH][CLenswatchDlg::Run]Capture Process Time = %d\n", static_cast<int>(GetTickCount() - start));
}

BOOL CLenswatchDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  // DestroyWindow shows the task bar again; where no such window exists, both places do nothing.
  if (HWND bar = ::FindWindowW(u"HHTaskBar", nullptr)) ::ShowWindow(bar, SW_HIDE);
  CenterWindow();
  SetWindowText(kLenswatchCaption);
  printf("========================================================\n");
  printf("\n");
  printf("                      Lenswatch\n");
  printf("\n");
  printf("========================================================\n");
  BringWindowToTop();
  SetupDisplayWindow();
  // The filter graph needs COM, so this precedes CreateFilterGraph. CoUninitialize in
  // DestroyWindow balances it after the graph is released.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DwordCall(u"VDC1:", IOCTL_VDC_SET_INPUT, 1);
  // The key colour has to equal the RGB(16, 0, 16) that OnPaint and DrawTimeStamp fill with, or
  // the video would not show through. In the overlay's 5-6-5 pixels it is 0x1002, with no loss: 16
  // is 2 in five bits, for red and blue alike.
  g_LenswatchFilterControl.m_nKeyRed = 16;
  g_LenswatchFilterControl.m_nKeyGreen = 0;
  g_LenswatchFilterControl.m_nKeyBlue = 16;
  m_nScreenWidth = 800;
  m_nScreenHeight = 480;
  // Called directly, with no window for the member dialog; the driver flags and module type it
  // leaves behind steer the rest of this method.
  m_DeviceSelectDlg.OnBnClickedModule();
  if (m_DeviceSelectDlg.m_nDriverFlags == 0) {
    ::MessageBoxW(m_hWnd, u"Camera Driver doesn't exist", kLenswatchCaption, MB_OK);
    // Posted rather than sent, so the dialog closes after initialisation has returned.
    // DestroyWindow then puts back what has been changed so far, such as the task bar.
    PostMessage(WM_CLOSE);
    return TRUE;
  }
  SetDirectShowPriorities(1);
  m_nLayout = 0;
  LayoutControls();
  int type = m_DeviceSelectDlg.m_nModuleType;
  // Type 1 gives entry 4 (1280x720), types 3 and 5 give entry 3 (720x572), and the others, such as
  // 4, give entry 2 (720x480).
  m_CaptureSettingDlg.m_nVideoSize = type == 1 ? 4 : (type == 3 || type == 5) ? 3 : 2;
  m_CaptureSettingDlg.m_nCaptureSize = 0;
  // A failed step doesn't end the dialog: it stays open without a running preview. Geometry and
  // capture size are passed on before RunGraph, so the graph starts with both already requested.
  if (g_LenswatchFilterControl.CreateFilterGraph()) {
    if (g_LenswatchFilterControl.BuildPreviewGraph(m_rcPreview.left, m_rcPreview.top, m_rcPreview.right,
                                                   m_rcPreview.bottom) == 1) {
      SetOverlayGeometry();
      ApplyCaptureSize();
      g_LenswatchFilterControl.RunGraph();
    }
  } else {
    g_LenswatchFilterControl.ReleaseFilterGraph();
  }
  m_nRecordState = 0;
  m_tRecordStart = CTime::GetCurrentTime().GetTime();
  m_nRecordTimer = 0;
  m_strTime = kNoTime;
  UpdateData(FALSE);
  m_strVideoSize.Format(u"Input Size : %s", kVideoSizeNames[m_CaptureSettingDlg.m_nVideoSize]);
  UpdateData(FALSE);
  m_strFrameRate = u"FrameRate : VBR";
  UpdateData(FALSE);
  // Type 1 reads the first driver record, the other types the second.
  const CAPTURE_DRIVER_RECORD& driver = m_DeviceSelectDlg.m_Drivers[type == 1 ? 0 : 1];
  m_strCaptureSize.Format(u"Input Size : %d x %d", static_cast<int>(driver.CaptureWidth),
                          static_cast<int>(driver.CaptureHeight));
  UpdateData(FALSE);
  // Until this is set OnMove returns early, so the moves made by CenterWindow and LayoutControls
  // during set-up don't reach the filter control.
  m_bInitialized = 1;
  // Pairs of seconds held and step. Left and right go by 16, then by 32 after 32 seconds; top and
  // bottom go by 2, then 8 after 8 seconds and 16 after 64. The times must ascend.
  UDACCEL wide[3] = {{0, 16}, {32, 32}, {64, 32}};
  UDACCEL narrow[3] = {{0, 2}, {8, 8}, {64, 16}};
  m_SpinLeft.SetAccel(3, wide);
  m_SpinRight.SetAccel(3, wide);
  m_SpinTop.SetAccel(3, narrow);
  m_SpinBottom.SetAccel(3, narrow);
  // The same limits as the range checks in DoDataExchange; change them together.
  for (CSpinButtonCtrl* s : {&m_SpinLeft, &m_SpinRight, &m_SpinTop, &m_SpinBottom}) s->SetRange(0, 256);
  m_nCropTop = 6;
  m_nCropBottom = 4;
  ApplyCrop();
  // Kept open for the dialog's life because UpdateOverlay uses it on each tick. If the open fails,
  // the clock is still drawn but not sent.
  m_hCod = CreateFileW(u"COD0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_hCod != INVALID_HANDLE_VALUE)
    printf("[QVXCAMFilter]Find Overlay Mixer Driver!!\n");
  else
    printf("[QVXCAMFilter]COD Open Fail!!\n");
  HDC screen = ::GetDC(nullptr);
  // The memory DC doesn't depend on the screen DC once created, so the latter is released at once.
  m_hMemDC = CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  // With an opaque background, the later passes of the outlined text would paint over the earlier
  // ones and over the key colour.
  SetBkMode(m_hMemDC, TRANSPARENT);
  // Started after the device handle and memory DC exist, since the tick uses both. The timer id
  // equals the preview control's id, but the two are separate number spaces.
  m_nOverlayTimer = SetTimer(1006, 50, nullptr);
  return TRUE;
}

void CLenswatchDlg::SetupDisplayWindow() {
  // Words 3-5 are ours: the screen's width and height, and its 16 bits a pixel.
  DWORD record[10] = {0, 1, 1, 800, 480, 16, 1, 16, 0, 16};
  DeviceCall(u"DWD0:", IOCTL_DWD_SET_WINDOW, record, sizeof record);
}

// OnInitDialog passes 1 once a driver is found, and DestroyWindow passes 0.
void CLenswatchDlg::SetDirectShowPriorities(int flag) {
  if (flag == 1)
    m_Priorities.Write();
  else
    m_Priorities.Restore();
}

// Input 1 takes two controls on one handle: first the 400 by 240 rectangle, then the input number.
// If the size is refused the input isn't switched, so the old source stays selected. Other inputs
// skip the size.
BOOL CLenswatchDlg::SetBVoyraInput(int input) {
  HANDLE h = CreateFileW(u"QBI1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD got = 0;
  if (input == 1) {
    RECT size{0, 0, 400, 240};
    if (DeviceIoControl(h, IOCTL_QBI_SET_BVOYRA_SIZE, &size, sizeof size, nullptr, 0, &got, nullptr) != 1) {
      printf("IOCTL_QBI_SET_BVOYRA_SIZE -- Error ( FALSE ) \r\n");
      CloseHandle(h);
      return FALSE;
    }
  }
  DWORD value = static_cast<DWORD>(input);
  BOOL ok = DeviceIoControl(h, IOCTL_QBI_SET_VIDEO_INPUT, &value, sizeof value, nullptr, 0, &got, nullptr);
  CloseHandle(h);
  return ok;
}

// Layout 0 hides every control in these ranges, layout 1 shows them all, and the others show just
// the six buttons 1000 to 1005. The ranges are inclusive and leave out 1006, so the preview
// control stays hidden.
void CLenswatchDlg::ShowControlsForLayout() {
  auto show = [this](int first, int last, bool on) {
    for (int id = first; id <= last; ++id)
      if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
  };
  show(1007, 1013, m_nLayout == 1);
  show(1000, 1005, m_nLayout != 0);
  show(1014, 1018, m_nLayout == 1);
  show(1070, 1077, m_nLayout == 1);
  if (g_LenswatchFilterControl.m_bMultiDisplay)
    if (CWnd* w = GetDlgItem(1005)) w->EnableWindow(FALSE);
}

void CLenswatchDlg::LayoutControls() {
  // OnPaint fills this rectangle, so it is updated before the small-screen return below as well.
  m_rcPreview = kPreviewRects[m_nLayout];
  m_Preview.MoveWindow(&m_rcPreview);
  if (m_nScreenWidth == 480 || m_nScreenHeight == 272) return;
  ShowControlsForLayout();
  auto place = [this](int id, int x, int y, int w, int h) {
    if (CWnd* c = GetDlgItem(id)) c->MoveWindow(x, y, w, h);
  };
  const RECT& dlg = kDialogRects[m_nLayout];
  const RECT& pv = m_rcPreview;
  if (m_nLayout == 1) {
    // With the preview ending at 400: x0 = 405, W = 800 - 405 - 5 = 390, x1 = 410, H = 185 and x2
    // = 605. The two button columns therefore span 410 to 595 and 605 to 790.
    int x0 = pv.right + 5, W = (dlg.right - dlg.left) - x0 - 5, x1 = x0 + 5, H = W / 2 - 10, x2 = x0 + W / 2 + 5;
    place(1007, x0, 5, W, 40);
    place(1008, x1, 25, W - 10, 15);
    place(1009, x0, 50, W, 70);
    place(1010, x1, 70, W - 10, 20);
    place(1011, x1, 95, W - 10, 20);
    place(1013, x0, 125, W, 50);
    place(1012, x1, 145, W - 10, 25);
    const int rows[3][2] = {{1001, 1002}, {1003, 1004}, {1005, 1000}};
    for (int r = 0; r < 3; ++r) {
      place(rows[r][0], x1, 180 + 55 * r, H, 50);
      place(rows[r][1], x2, 180 + 55 * r, H, 50);
    }
    place(1014, x0, 345, W, 130);
    // One crop row per pass: label 1015 + i, edit 1070 + 2i, spin 1071 + 2i. For i = 2 that is
    // 1017, 1074 and 1075, the top crop.
    for (int i = 0; i < 4; ++i) {
      place(1015 + i, x1, 363 + 29 * i, 130, 24);
      place(1070 + 2 * i, x1 + 135, 360 + 29 * i, 110, 24);
      place(1071 + 2 * i, x1 + 250, 360 + 29 * i, 130, 24);
    }
  } else if (m_nLayout == 2) {
    int width = pv.right - pv.left, half = (width - 10) / 2;
    int lx = pv.left + 10, rx = pv.left + 5 + half + 5;
    const int rows[3][2] = {{1001, 1002}, {1003, 1004}, {1005, 1000}};
    const int ys[3] = {pv.bottom + 5, pv.bottom + 50, pv.bottom + 105};
    const int hs[3] = {40, 50, 50};
    for (int r = 0; r < 3; ++r) {
      place(rows[r][0], lx, ys[r], half - 10, hs[r]);
      place(rows[r][1], rx, ys[r], half - 10, hs[r]);
    }
  } else if (m_nLayout == 3) {
    int x = pv.right + 5, w = (dlg.right - dlg.left) - x - 5;
    const int ids[6] = {1001, 1002, 1003, 1004, 1005, 1000};
    for (int i = 0; i < 6; ++i) place(ids[i], x, 5 + 45 * i, w, 40);
  }
  MoveWindow(&dlg);
  ShowWindow(SW_SHOW);
  if (m_nLayout == 3) ModifyStyle(0, WS_CAPTION);
}

// Sets the overlay size that UpdateOverlay works from, so it runs before the timer starts. If the
// filter control refuses the input size, the preview's position is given instead, in screen
// coordinates because GetWindowRect returns those.
void CLenswatchDlg::SetOverlayGeometry() {
  m_nOverlayWidth = 800;
  m_nOverlayHeight = 480;
  if (g_LenswatchFilterControl.SetVideoInputSize(800, 480, 30, m_rcPreview.right - m_rcPreview.left,
                                                 m_rcPreview.bottom - m_rcPreview.top))
    return;
  RECT r;
  m_Preview.GetWindowRect(&r);
  printf("\r\n\r\n [ AVIn ] GetWindowRect(%d,%d,%d,%d) \r\n", static_cast<int>(r.left), static_cast<int>(r.top),
         static_cast<int>(r.right), static_cast<int>(r.bottom));
  g_LenswatchFilterControl.SetDisplayRect(r.left, r.top, r.right, r.bottom);
}

// The chosen size counts just for module types outside 2 to 5, because the type is applied last.
// Type 4 with choice 0 starts at 1600x1200 and ends at 720x480.
void CLenswatchDlg::ApplyCaptureSize() {
  int w = 1600, h = 1200;
  switch (m_CaptureSettingDlg.m_nCaptureSize) {
    case 1: w = 800, h = 600; break;
    case 2: w = 320, h = 240; break;
    default: break;
  }
  int type = m_DeviceSelectDlg.m_nModuleType;
  if (type == 2 || type == 4) w = 720, h = 480;
  if (type == 3 || type == 5) w = 720, h = 572;
  g_LenswatchFilterControl.SetCaptureSize(w, h);
}

// The order is left, right, top, bottom, unlike the members' declaration. The first call, from
// OnInitDialog, sends 0, 0, 6, 4.
void CLenswatchDlg::ApplyCrop() {
  g_LenswatchFilterControl.SetCropRect(m_nCropLeft, m_nCropRight, m_nCropTop, m_nCropBottom);
}

// With no success flag, GetDlgItemInt returns 0 for an empty or unreadable edit, so clearing the
// text sends a crop of 0. The other three handlers work the same way.
void CLenswatchDlg::OnEnChangeCropLeft() {
  m_nCropLeft = static_cast<int>(GetDlgItemInt(1070, nullptr, TRUE));
  ApplyCrop();
}
void CLenswatchDlg::OnEnChangeCropRight() {
  m_nCropRight = static_cast<int>(GetDlgItemInt(1072, nullptr, TRUE));
  ApplyCrop();
}
void CLenswatchDlg::OnEnChangeCropTop() {
  m_nCropTop = static_cast<int>(GetDlgItemInt(1074, nullptr, TRUE));
  ApplyCrop();
}
void CLenswatchDlg::OnEnChangeCropBottom() {
  m_nCropBottom = static_cast<int>(GetDlgItemInt(1076, nullptr, TRUE));
  ApplyCrop();
}

void CLenswatchDlg::CreateOverlayBitmap(int width, int height) {
  if (m_hMemBitmap) {
    // A bitmap can't be deleted while selected into a DC, so the DC's own bitmap goes back in
    // first.
    SelectObject(m_hMemDC, m_hOldBitmap);
    DeleteObject(m_hMemBitmap);
    m_hMemBitmap = nullptr;
    m_hOldBitmap = nullptr;
  }
  m_pOverlayPixels = nullptr;
  if (width == 0 || height == 0) return;
  // Two bytes a pixel: 800 by 480 gives 768000. Rows are padded to four bytes, so the product is
  // exact for an even width.
  m_dwOverlaySize = static_cast<DWORD>(width * height * 2);
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = 40;
  info.header.biWidth = width;
  // A negative height makes the rows run top-down, with the first row at the start of the buffer.
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 16;
  info.header.biCompression = BI_BITFIELDS;
  info.header.biSizeImage = m_dwOverlaySize;
  // BI_BITFIELDS reads these masks from right behind the header: five bits red, six green, five
  // blue.
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  void* bits = nullptr;
  m_hMemBitmap = CreateDIBSection(m_hMemDC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!m_hMemBitmap) {
    printf("m_hMemBitmap ==NULL\n");
    return;
  }
  // The bitmap owns this memory. Deleting the bitmap frees it, which is why the pointer is cleared
  // wherever the bitmap goes.
  m_pOverlayPixels = bits;
}

void CLenswatchDlg::DrawTimeStamp(HDC hdc) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  static const WCHAR* const kDays[7] = {u"SUN", u"MON", u"TUE", u"WED", u"THU", u"FRI", u"SAT"};
  CString text;
  text.Format(u"%s %02d : %02d : %02d N37 30.323 E127 06.183", kDays[st.wDayOfWeek % 7], st.wHour, st.wMinute,
              st.wSecond);
  // The picture kept from the last tick already shows this text: the clock changes once a second.
  if (m_nDrawnRows >= 0 && text == m_strDrawnText) return;
  // The height is 1/32 of the width, 25 for 800, so the font is rebuilt just when the width
  // changes. The old one can be deleted because it is selected out of the DC after each drawing.
  if (!m_hOverlayFont || m_nOverlayFontWidth != m_nOverlayWidth) {
    if (m_hOverlayFont) DeleteObject(m_hOverlayFont);
    m_hOverlayFont = CreateFontW(m_nOverlayWidth / 32, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"arial");
    m_nOverlayFontWidth = m_nOverlayWidth;
  }
  HGDIOBJ oldFont = SelectObject(hdc, m_hOverlayFont);
  HBRUSH key = CreateSolidBrush(RGB(16, 0, 16));
  // Only the rows the last text could have touched are cleared; a new picture is cleared whole.
  RECT drawn{0, 0, m_nOverlayWidth, m_nDrawnRows < 0 ? m_nOverlayHeight : m_nDrawnRows};
  FillRect(hdc, &drawn, key);
  IntersectClipRect(hdc, 0, 0, m_nOverlayWidth, m_nOverlayHeight);
  SIZE one{};
  GetTextExtentPoint32W(hdc, text, 1, &one);
  // Twice the text length times the first character's width, taken to a multiple of 16.
  m_nTextBoxWidth = (2 * text.GetLength() * one.cx + 16) / 16 * 16;
  // Adding 16 before rounding down gives a multiple strictly above the doubled height: 25 gives
  // 50, then 66, then 64, while an exact 32 would become 48.
  m_nTextBoxHeight = (2 * one.cy + 16) / 16 * 16;
  SetTextColor(hdc, RGB(0, 0, 0));
  // Black copies above, left, right and below the white text at (1, 1) form its outline. White
  // must come last or the black would cover it.
  const POINT outline[4] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
  for (const POINT& p : outline) TextOutW(hdc, p.x, p.y, text, text.GetLength());
  SetTextColor(hdc, RGB(255, 255, 255));
  TextOutW(hdc, 1, 1, text, text.GetLength());
  // Without this reset, the clip of an earlier size would still limit later drawings, since
  // IntersectClipRect can only shrink the region.
  SelectClipRgn(hdc, nullptr);
  SelectObject(hdc, oldFont);
  DeleteObject(key);
  // The text reaches at most two pixels below its cell; the box is twice the cell's height.
  m_nDrawnRows = std::min<int>(m_nOverlayHeight, std::max<int>(m_nTextBoxHeight, one.cy + 2));
  // Lets the ticks within the same second return early; at 50 ms that is about 19 of 20.
  m_strDrawnText = text;
}

void CLenswatchDlg::UpdateOverlay() {
  // The picture is kept between ticks; a new one only for a new size.
  if (!m_hMemBitmap || m_nBitmapWidth != m_nOverlayWidth || m_nBitmapHeight != m_nOverlayHeight) {
    CreateOverlayBitmap(m_nOverlayWidth, m_nOverlayHeight);
    // CreateOverlayBitmap has already deselected any earlier bitmap, so what comes back here is
    // the DC's original one, needed for the next swap and for the close.
    if (m_hMemBitmap) m_hOldBitmap = static_cast<HBITMAP>(SelectObject(m_hMemDC, m_hMemBitmap));
    m_nBitmapWidth = m_nOverlayWidth;
    m_nBitmapHeight = m_nOverlayHeight;
    m_nDrawnRows = -1;
  }
  DrawTimeStamp(m_hMemDC);
  // A pixel address travels in the record as this process's 32-bit token for it.
  m_Overlay.pixels = platform::board::PixelToken(m_pOverlayPixels, m_pOverlayPixels ? m_dwOverlaySize : 0);
  m_Overlay.width = 800;
  m_Overlay.height = 480;
  // Read after DrawTimeStamp, which computes the box; when it returns early, the values of the
  // last drawing still hold.
  m_Overlay.textWidth = static_cast<DWORD>(m_nTextBoxWidth);
  m_Overlay.textHeight = static_cast<DWORD>(m_nTextBoxHeight);
  m_Overlay.format = 18;
  DWORD got = 0;
  if (m_hCod != INVALID_HANDLE_VALUE)
    DeviceIoControl(m_hCod, IOCTL_COD_SET_OVERLAY, &m_Overlay, sizeof m_Overlay, nullptr, 0, &got, nullptr);
}

void CLenswatchDlg::ShowRecordTime() {
  if (m_nRecordState == 1) {
    // For 3725 seconds: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, shown as 01:02:05.
    int s = static_cast<int>(CTime::GetCurrentTime().GetTime() - m_tRecordStart);
    m_strTime.Format(u"%2.2d:%2.2d:%2.2d", s / 3600, s / 60 % 60, s % 60);
  } else {
    m_strTime = kNoTime;
  }
  SetDlgItemText(1008, m_strTime);
}

void CLenswatchDlg::OnTimer(UINT_PTR id) {
  if (id == 1006) UpdateOverlay();
  if (id == 1002) ShowRecordTime();
}

void CLenswatchDlg::OnBnClickedExit() { SendMessage(WM_CLOSE); }
// Sends the value that DestroyWindow also leaves behind; OnInitDialog had set 1.
void CLenswatchDlg::OnBnClickedRearCam() { DwordCall(u"VDC1:", IOCTL_VDC_SET_INPUT, 0); }
void CLenswatchDlg::OnBnClickedAvIn() { DwordCall(u"QBI1:", IOCTL_QBI_SET_VIDEO_INPUT, 0); }
void CLenswatchDlg::OnBnClickedBVoyra() { SetBVoyraInput(1); }
void CLenswatchDlg::OnBnClickedBlackBox() {}
void CLenswatchDlg::OnBnClickedFrontCam() { DwordCall(u"QBI1:", IOCTL_QBI_SET_FRONT_CAMERA, 1); }

void CLenswatchDlg::OnPaint() {
  // Constructing CPaintDC marks the window as painted; without it WM_PAINT would keep coming.
  CPaintDC dc(this);
  HBRUSH key = CreateSolidBrush(RGB(16, 0, 16));
  ::FillRect(dc.m_hDC, &m_rcPreview, key);
  DeleteObject(key);
}

void CLenswatchDlg::OnMove(int x, int y) {
  CDialog::OnMove(x, y);
  // Once the scaler path is loaded, moving the dialog no longer changes the display rectangle.
  if (!m_bInitialized || g_LenswatchFilterControl.m_bScalerPathLoaded) return;
  RECT r;
  m_Preview.GetWindowRect(&r);
  g_LenswatchFilterControl.SetDisplayRect(r.left, r.top, r.right, r.bottom);
}

void CLenswatchDlg::OnLButtonDown(UINT flags, CPoint point) {
  if (!m_DeviceSelectDlg.m_bSmallSize) {
    // The layouts cycle 0, 1, 0, or 0, 1, 2, 0 with multi-display. Invalidate then repaints the
    // key colour at the preview's new place.
    int last = g_LenswatchFilterControl.m_bMultiDisplay ? 2 : 1;
    m_nLayout = m_nLayout >= last ? 0 : m_nLayout + 1;
    LayoutControls();
    Invalidate();
  }
  CDialog::OnLButtonDown(flags, point);
}

LRESULT CLenswatchDlg::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  if (m_nLayout == 2) {
    // The numbers are fetched at the first message seen in layout 2. The flag is set before
    // LayoutControls can send nested messages back into this method.
    if (!m_bResizeRegistered) {
      m_uResizeMsg = RegisterWindowMessageW(u"QVX_MULTIMEDIA_RESIZE_MSG");
      m_uCloseMsg = RegisterWindowMessageW(u"QVX_MULTIMEDIA_CLOSE_MSG");
      m_bResizeRegistered = true;
    }
    if (message == m_uResizeMsg && g_LenswatchFilterControl.m_bMultiDisplay) {
      // 0 and 1 select renderer mode 0 and lay the dialog out again, 2 selects mode 1, and other
      // values do nothing. The message still goes on to CDialog.
      if (wp == 0 || wp == 1) {
        g_LenswatchFilterControl.SetRendererMode(0);
        m_nLayout = 2;
        LayoutControls();
      } else if (wp == 2) {
        g_LenswatchFilterControl.SetRendererMode(1);
      }
    }
  }
  return CDialog::WindowProc(message, wp, lp);
}

BOOL CLenswatchDlg::DestroyWindow() {
  // Makes a repeated call harmless once the window is gone.
  if (!m_hWnd) return FALSE;
  DwordCall(u"VDC1:", IOCTL_VDC_SET_INPUT, 0);
  g_LenswatchFilterControl.StopGraph();
  if (m_nRecordState == 1 || m_nRecordState == 2) g_LenswatchFilterControl.RemoveRecordFilters();
  g_LenswatchFilterControl.ReleasePreviewFilters();
  g_LenswatchFilterControl.ReleaseFilterGraph();
  // The timers stop before the DC, bitmap and font are freed, so no tick can draw with them.
  if (m_nRecordTimer) KillTimer(1002);
  if (m_nOverlayTimer) KillTimer(1006);
  m_nRecordTimer = m_nOverlayTimer = 0;
  if (m_hCod != INVALID_HANDLE_VALUE) CloseHandle(m_hCod);
  m_hCod = INVALID_HANDLE_VALUE;
  if (m_hMemDC) {
    if (m_hMemBitmap) {
      SelectObject(m_hMemDC, m_hOldBitmap);
      DeleteObject(m_hMemBitmap);
    }
    DeleteDC(m_hMemDC);
  }
  m_hMemDC = nullptr;
  m_hMemBitmap = m_hOldBitmap = nullptr;
  m_pOverlayPixels = nullptr;
  if (m_hOverlayFont) DeleteObject(m_hOverlayFont);
  m_hOverlayFont = nullptr;
  m_nDrawnRows = -1;
  SetDirectShowPriorities(0);
  if (HWND bar = ::FindWindowW(u"HHTaskBar", nullptr)) ::ShowWindow(bar, SW_SHOW);
  CoUninitialize();
  ::PostMessageW(HWND_BROADCAST, g_uQvSuspendAckMsg, 4, 0);
  // Last, because KillTimer above still needs the window handle.
  return CDialog::DestroyWindow();
}
