// AlertPane's frame, popup, layout, paint and OK.
#include "alertpane.h"

#include <algorithm>
#include <cstdio>

#include "kernel/debug.h"
#include <new>

#include "framework/progress.h"
#include "kernel/devroot.h"
#include "kernel/library.h"
#include "user/messages.h"
#include "user/resources.h"

// Turns a WM_COPYDATA message into a topmost popup and pages through its text. The frame checks
// the sender and passes the text to the view, which draws it whole into an off-screen picture;
// each paint then copies the current page's slice of that picture. g_bAlertShown decides whether a
// new text is shown or queued: ShowAlert sets it, OnOk clears it, and the frame then takes the
// next text from its queue. The popup's buttons report to the frame, so the view has to be created
// after the frame's window exists.
CImageController g_ImageController;
CAlertPaneView g_AlertPaneView;
CUL2DWindow g_AlertPaneWnd;
BYTE g_bAlertShown = 0;

namespace {

void EndProcess(UINT exitCode) { TerminateProcess(GetCurrentProcess(), exitCode); }

// Right and bottom are edges, not sizes: 602 - 202 = 400 wide and 340 - 140 = 200 high, the
// rectangle that label 1 gets in Create.
constexpr RECT kTextArea{202, 140, 602, 340};
struct Area {
  int x, y, w, h;
};
// Each set is a top band, a bottom band and a side strip. They end at the screen's edges: 419 + 61
// = 480 and, on the right, 686 + 114 = 800. Strip and bands overlap in the corners, which does not
// show because one set is filled with one colour.
constexpr Area kLeftAreas[3] = {{0, 0, 400, 61}, {0, 419, 400, 61}, {0, 0, 114, 480}};
constexpr Area kRightAreas[3] = {{400, 0, 400, 61}, {400, 419, 400, 61}, {686, 0, 114, 480}};

// The caller owns the font and must delete it once no device context has it selected.
HFONT CreateTextFont() {
  LOGFONTW lf{};
  lf.lfHeight = 20;
  lf.lfWeight = 400;
  lf.lfCharSet = 130;  // JOHAB_CHARSET
  const char16_t face[] = u"DIR540";
  // The range covers the whole array, so the closing NUL is copied too.
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

}  // namespace

void (*g_AlertPaneEndProcess)(UINT exitCode) = EndProcess;

// ---- images

int CImageController::LoadImages() {
  if (m_imagesLoaded) return 0;
  for (int i = 0; i < kAlertPaneImageRows - 1; ++i) {
    std::u16string full = u"\\ResidentFlash\\System\\Images\\";
    full += g_AlertPaneImages[i].path;
    g_AlertPaneImages[i].bitmap = SHLoadDIBitmap(full.c_str());
  }
  m_imagesLoaded = 1;
  return 1;
}

void CImageController::UnloadImages() {
  printf("FILE: %s\nFunction: %s\nLine: %d\n", "ImageControl", "CImageController::UnloadImages", 537);
  if (!m_imagesLoaded) return;
  // The blank last row is walked as well; its null handle is skipped. Clearing each handle keeps a
  // deleted bitmap from being used or deleted again.
  for (SKIN_IMAGE& r : g_AlertPaneImages) {
    if (r.bitmap) DeleteObject(r.bitmap);
    r.bitmap = nullptr;
  }
  m_imagesLoaded = 0;
}

// ---- application and frame

BOOL CAlertPaneApp::InitInstance() {
  SetRegistryKey(u"Local AppWizard-Generated Applications");
  // The platform process call of Omnideck's and Satlink's start-up (current
  // process, 2; the device's third argument 0 has no place in the stand-in's form).
  using ProcessCall = BOOL (*)(HANDLE, DWORD);
  // When the library or the ordinal is not found, start-up goes on without the call.
  if (HMODULE core = LoadLibraryW(u"coredll.dll")) {
    if (auto call = reinterpret_cast<ProcessCall>(GetProcAddressW(core, MAKEINTRESOURCEW(2527))))
      call(GetCurrentProcess(), 2);
  }
  platform::user::ResourceTable table;
  // LoadFrame below asks for this id, so the table is registered first.
  table.frames.push_back(kAlertPaneFrameResource);
  platform::user::AddResources(table);
  CMainFrame* frame = new (std::nothrow) CMainFrame;
  if (!frame) return FALSE;
  m_pMainWnd = frame;
  frame->LoadFrame(kAlertPaneFrameResource, kAlertPaneFrameStyle, nullptr, nullptr);
  // LoadFrame has already created the window and, through OnCreate, the popup. The frame stays
  // hidden until ShowAlert.
  frame->ShowWindow(SW_HIDE);
  frame->UpdateWindow();
  return TRUE;
}

// Needs a non-null lpData, which OnCopyData checks. The text need not end in a NUL, and an odd
// last byte is dropped: a cbData of 7 gives at most 3 units, and 0 gives an empty string.
std::u16string AlertText(const COPYDATASTRUCT& data) {
  const char16_t* p = static_cast<const char16_t*>(data.lpData);
  size_t n = 0, most = data.cbData / 2;
  while (n < most && p[n]) ++n;
  return std::u16string(p, n);
}

namespace alertpane {

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_COPYDATA()
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  // Loaded before the view, because Create ends by painting the popup.
  g_ImageController.LoadImages();
  SetWindowText(kAlertPaneTitle);
  UL2DSetMainWindow(m_hWnd);  // the popup's button messages come here
  g_AlertPaneView.Create(this);
  return 0;
}

void CMainFrame::OnDestroy() {
  printf("\nEWS going to destroy");
  // The default hook ends the process here; the base call is reached only when a replacement
  // returns.
  g_AlertPaneEndProcess(1);
  CFrameWnd::OnDestroy();
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // wParam is the index of the released button, as numbered by the rows in CAlertPaneView::Create.
  if (message == kAlertPaneButtonUp) {
    PagedTextView view = g_AlertPaneView.View();
    if (wParam == 1) TextPopupController::NextPage(g_AlertPaneView, view);
    else if (wParam == 2) TextPopupController::PrevPage(g_AlertPaneView, view);
    else if (wParam == 3) {
      // OnOk has to come first: while g_bAlertShown is set, ShowNextAlert returns at once.
      g_AlertPaneView.OnOk();
      ShowNextAlert();
    }
  }
  return CFrameWnd::WindowProc(message, wParam, lParam);
}


BOOL CMainFrame::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* data) {
  // Only Omnideck's frame may raise an alert.
  HWND sender = ::FindWindowW(nullptr, kAlertSenderTitle);
  DWORD senderPid = 0;
  if (sender) GetWindowThreadProcessId(sender, &senderPid);
  // The process that sent the message is compared with the one owning the titled window. An id of
  // 0 means that no such window was found, and the message is then left to the base class.
  if (!senderPid || GetMessageSenderProcessId() != senderPid || !data || !data->lpData)
    return CFrameWnd::OnCopyData(pWnd, data);
  // The text is copied because the sender's data is valid only while this message is handled.
  std::u16string text = AlertText(*data);
  int32_t mode = int32_t(data->dwData);
  if (g_bAlertShown) {
    // Kept in order, shown after OK.
    m_waiting.push_back({std::move(text), mode});
    return CFrameWnd::OnCopyData(pWnd, data);
  }
  ShowAlert(text, mode);
  return CFrameWnd::OnCopyData(pWnd, data);
}

void CMainFrame::ShowAlert(const std::u16string& text, int32_t mode) {
  // Set before LayoutText, which repaints at once and needs the new mode for the frame areas.
  g_AlertPaneView.nDisplayMode = mode;
  printf("\n\n\n\n\n -------------- EWS Received Msg =%s", platform::ToUtf8(text).c_str());
  g_AlertPaneView.LayoutText(text);
  ShowWindow(SW_SHOW);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  ::SetForegroundWindow(m_hWnd);
  g_bAlertShown = 1;
}

void CMainFrame::ShowNextAlert() {
  // Shows one alert for each OK: if B and C arrive while A is on screen, the first OK shows B and
  // leaves C waiting.
  if (g_bAlertShown || m_waiting.empty()) return;
  Alert next = std::move(m_waiting.front());
  m_waiting.pop_front();
  ShowAlert(next.text, next.mode);
}

}  // namespace alertpane

// ---- view

PagedTextView CAlertPaneView::View() {
  PagedTextView view;
  view.pWnd = &g_AlertPaneWnd;
  view.nLabel = 0;
  view.setPageLabel = [this](int32_t page, int32_t count) { SetPageLabel(page, count); };
  return view;
}

void CAlertPaneView::Create(CWnd* parent) {
  CUL2DWindow& w = g_AlertPaneWnd;
  w.SetDrawer(&g_ImageController);
  w.Create(parent, 0, 0, 800, 480, kAlertPaneViewId);
  w.SetButtonDownMsg(kAlertPaneButtonDown);
  w.SetButtonUpMsg(kAlertPaneButtonUp);
  w.SetButtonCount(4);
  // The row index is the button number that WindowProc tests: 1 next, 2 back, 3 OK. normal and
  // pressed are ids in g_AlertPaneImages. Row 0 spans the whole screen but is disabled and has a
  // touch size of 0 x 0.
  struct Row {
    int x, y, cx, cy, tw, th;
    int normal, pressed;
    bool visible, keyed;
  } const rows[4] = {
      {0, 0, 800, 480, 0, 0, 0, 0, false, false},
      {639, 208, 27, 49, 27, 49, 1, 2, true, true},
      {134, 208, 27, 49, 27, 49, 3, 4, true, true},
      {313, 361, 174, 45, 174, 45, 5, 6, true, false},
  };
  for (UINT i = 0; i < 4; ++i) {
    const Row& r = rows[i];
    CUL2DButton& b = w.m_buttons[i];
    b.SetVisible(r.visible ? 1 : 0);
    b.SetRect(r.x, r.y, r.cx, r.cy);
    b.SetTouchPos(r.x, r.y);
    b.SetTouchSize(r.tw, r.th);
    b.SetImageSetCount(1);
    b.SetImageSet(0, r.normal, r.pressed, r.normal);
    if (i == 0) {
      b.SetDisabledImage(0);
      b.SetDisabled(1);
    }
    if (r.keyed) {
      b.SetKeyColor(SKIN_KEY_COLOUR);
      b.SetTransparent(1);
    }
  }
  w.SetLabelCount(2);
  CUL2DLabel& page = w.m_labels[0];
  page.SetVisible(1);
  page.SetRect(570, 74, 100, 29);
  page.SetText(u"[0/0]");
  page.SetFont(u"VNR", RGB(48, 48, 48), 400, 26, 5);
  page.SetTransparent(1);
  CUL2DLabel& body = w.m_labels[1];
  // Stays hidden, since OnPaint puts the text in this rectangle from the picture.
  body.SetVisible(0);
  body.SetRect(202, 140, 400, 200);
  body.SetText(u" ");
  body.SetFont(u"VNR", RGB(48, 48, 48), 400, 26, 16);
  body.SetTransparent(1);
  body.SetMultiLine(1);
  w.SetLabelDrawer(0);
  w.SetLabelDrawer(1);
  w.SetPaintCallback([this](CDC& dc) { return OnPaint(dc); });
  w.EnablePaintCallback(1);
  w.Invalidate(TRUE);
  w.UpdateWindow();
  pParent = parent;
}

// Needs Create to have run, because it measures with the popup's own device context. It starts
// again at page 1 and replaces the previous picture.
void CAlertPaneView::LayoutText(const std::u16string& text) {
  CUL2DWindow& w = g_AlertPaneWnd;
  CDC* dc = w.GetDC();
  HFONT font = CreateTextFont();
  HGDIOBJ oldFont = SelectObject(dc->m_hDC, font);
  rcText = kTextArea;
  // DT_CALCRECT draws nothing; it moves rcText.bottom to fit the wrapped text. The drawing below
  // uses the same font and width, so its lines break at the same places.
  DrawTextW(dc->m_hDC, text.c_str(), -1, &rcText, DT_CALCRECT | DT_WORDBREAK);
  int height = rcText.bottom - rcText.top;
  nCurPage = 1;
  nPageCount = PagedTextPageCount(height);
  SetPageLabel(1, nPageCount);
  m_picture.reset();
  m_picture = std::make_unique<CUL2DMemDC>();
  // An empty text may measure 0 high, so the surface gets at least one row. rcPicture keeps the
  // real height, and OnPaint then copies nothing.
  m_picture->Create(*dc, kPagedTextPageWidth, height > 0 ? height : 1);
  rcPicture = RECT{0, 0, kPagedTextPageWidth, height};
  HGDIOBJ oldSurfaceFont = SelectObject(m_picture->m_hDC, font);
  m_picture->FillSolidRect(0, 0, kPagedTextPageWidth, height > 0 ? height : 1, kAlertTextBackground);
  SetBkMode(m_picture->m_hDC, TRANSPARENT);
  SetTextColor(m_picture->m_hDC, RGB(0, 0, 0));
  RECT area = rcPicture;
  DrawTextW(m_picture->m_hDC, text.c_str(), -1, &area, DT_WORDBREAK);
  // The font is taken out of both device contexts before it is deleted.
  SelectObject(m_picture->m_hDC, oldSurfaceFont);
  SelectObject(dc->m_hDC, oldFont);
  DeleteObject(font);
  w.Invalidate(TRUE);
  w.UpdateWindow();
  w.ReleaseDC(dc);
}

int CAlertPaneView::OnPaint(CDC& dc) {
  // Filled first, so a short last page has plain background below its text and not rows of the
  // page before.
  dc.FillSolidRect(202, 140, kPagedTextPageWidth, kPagedTextPageHeight, kAlertTextBackground);
  if (m_picture && nCurPage >= 1) {
    int top = (nCurPage - 1) * kPagedTextPageHeight;
    // With pages of 200 rows and a text 450 high, page 3 starts at row 400 and copies min(200, 50)
    // = 50 rows.
    int rows = std::min<int>(kPagedTextPageHeight, rcPicture.bottom - top);
    if (rows > 0) dc.BitBlt(202, 140, kPagedTextPageWidth, rows, m_picture.get(), 0, top, SRCCOPY);
  }
  COLORREF left, right;
  switch (nDisplayMode) {
    case EWS_DISPLAY_KEY_LEFT: left = kAlertKeyColour, right = RGB(0, 0, 0); break;
    case EWS_DISPLAY_BLACK: left = right = RGB(0, 0, 0); break;
    case EWS_DISPLAY_KEY_BOTH: left = right = kAlertKeyColour; break;
    // Returns before the fills, so left and right are not read without a value.
    default: return 0;
  }
  for (const Area& a : kLeftAreas) dc.FillSolidRect(a.x, a.y, a.w, a.h, left);
  for (const Area& a : kRightAreas) dc.FillSolidRect(a.x, a.y, a.w, a.h, right);
  return 0;
}

void CAlertPaneView::SetPageLabel(int32_t page, int32_t count) {
  g_AlertPaneWnd.SetLabelText(0, PagedTextPageText(page, count));
}

void CAlertPaneView::OnOk() {
  HWND frame = pParent ? pParent->m_hWnd : nullptr;
  if (frame) {
    ::SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_HIDEWINDOW);
    ::ShowWindow(frame, SW_HIDE);
  }
  // Sent only when the window exists. The flag is still set during this call, so an alert that
  // arrives while it waits is queued and not laid out halfway through the closing.
  if (::FindWindowW(nullptr, u"Navo")) SendNavoCommand(NAVO_CMD_UPDATE, 0, nullptr);
  g_bAlertShown = 0;
}

LRESULT CAlertPaneView::SendNavoCommand(DWORD code, DWORD size, void* data) {
  HWND navo = ::FindWindowW(nullptr, u"Navo");
  COPYDATASTRUCT copy{};
  copy.dwData = code;
  copy.cbData = size;
  copy.lpData = data;
  // SendMessageW returns only after the receiver has handled the message, so copy can live on the
  // stack.
  return SendMessageW(navo, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

void CAlertPaneView::OnButton(UINT index) {
  PagedTextView view = View();
  if (index == 1) TextPopupController::NextPage(*this, view);
  else if (index == 2) TextPopupController::PrevPage(*this, view);
  else if (index == 3) OnOk();
}
