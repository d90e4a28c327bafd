// AlertPane: the hidden program that shows an emergency-alert text as a
// topmost full-screen popup, paged 200 pixels at a time, until OK.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "afxwin.h"
#include "framework/skin.h"
#include "framework/window.h"
#include "images.h"
#include "screens/paged_text.h"

constexpr UINT kAlertPaneFrameResource = 128;
constexpr DWORD kAlertPaneFrameStyle = 0xCF8000;
constexpr UINT kAlertPaneViewId = 36865;
constexpr UINT kAlertPaneButtonDown = 4524, kAlertPaneButtonUp = 4525;
constexpr COLORREF kAlertTextBackground = RGB(246, 246, 246);
constexpr COLORREF kAlertKeyColour = RGB(248, 0, 248);
constexpr DWORD NAVO_CMD_UPDATE = 1326;
inline constexpr const WCHAR* kAlertPaneTitle = u"ALERTPANE";
// Omnideck's frame, the one sender whose alerts are shown.
inline constexpr const WCHAR* kAlertSenderTitle = u"TrkProcMgr";

// An alert arrives as WM_COPYDATA to the window "ALERTPANE": wParam the
// sender's "CONTROLLER_TO_EWS_MSG" number (not read), dwData an
// EWS_DISPLAY_MODE, cbData 2 x the UTF-16 units of the text (no NUL), lpData the text.
using EWS_ALERT_COPYDATA = COPYDATASTRUCT;

// The colours of the six frame areas around the popup's body.
enum EWS_DISPLAY_MODE : int32_t {
  EWS_DISPLAY_KEY_LEFT = 0,  // left areas the key colour, right black
  EWS_DISPLAY_BLACK = 1,     // all black
  EWS_DISPLAY_KEY_BOTH = 2,  // all the key colour; any other value paints none
};

class CImageController : public CUL2DSkin {
 public:
  CImageController() : CUL2DSkin(g_AlertPaneImages, kAlertPaneImageRows) {}
  ~CImageController() override { UnloadImages(); }
  // Loads ids 0 to 6 once: 1, or 0 when already loaded.
  int LoadImages();
  void UnloadImages();
};
extern CImageController g_ImageController;

// The view: the paged-text record's fields, then the alert's display mode and the parent.
class CAlertPaneView : public PagedTextRecord {
 public:
  int32_t nDisplayMode = 0;
  CWnd* pParent = nullptr;

  void Create(CWnd* parent);
  void LayoutText(const std::u16string& text);
  int OnPaint(CDC& dc);
  void SetPageLabel(int32_t page, int32_t count);
  void OnOk();
  LRESULT SendNavoCommand(DWORD code, DWORD size, void* data);
  void OnButton(UINT index);  // nothing calls it; the frame dispatches the same
  PagedTextView View();
  CUL2DMemDC* Picture() const { return m_picture.get(); }

 private:
  std::unique_ptr<CUL2DMemDC> m_picture;  // 400 x text height
};
extern CAlertPaneView g_AlertPaneView;
extern CUL2DWindow g_AlertPaneWnd;
// 1 while an alert is on screen.
extern BYTE g_bAlertShown;

class CAlertPaneApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};

// In a namespace of its own: the shell's frame has the same name.
namespace alertpane {
class CMainFrame : public CFrameWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* data);
  // Shows the next alert that arrived while another was shown.
  void ShowNextAlert();

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowAlert(const std::u16string& text, int32_t mode);
  struct Alert {
    std::u16string text;
    int32_t mode;
  };
  std::deque<Alert> m_waiting;
};
}  // namespace alertpane
using alertpane::CMainFrame;

// The text of an alert: at most cbData / 2 units, ending at a NUL.
std::u16string AlertText(const COPYDATASTRUCT& data);
// How the frame's end ends the process; replaceable for in-process tests.
extern void (*g_AlertPaneEndProcess)(UINT exitCode);
