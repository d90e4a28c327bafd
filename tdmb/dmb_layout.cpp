// The T-DMB screen's video layouts, the renderer rectangle and its hiding
// spot, the key colour, and the DAB text over the picture area.
#include <algorithm>

#include "dmb_internal.h"
#include "kernel/debug.h"
#include "shell/module_trace.h"
#include "shell/navigation.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "tdmb/dmb.h"
#include "tdmb/playctl.h"
#include "user/windows.h"

using namespace dmbscreen;
using omnideck::TraceModuleCall;

namespace {
constexpr UINT kNavoToBack = 1136;

void PlaceFrame(int x, int y, int w, int h) {
  if (HWND frame = Frame()) {
    SetWindowPos(frame, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(frame, nullptr, TRUE);
  }
}

// The navigation program is told to go behind, and the shell's frame comes up.
BOOL SendNavoToBack() {
  HWND navo = g_NavoController.FindNavoWindow();
  if (!navo) return 0;
  g_NavoController.SendCommand(kNavoToBack, 0, nullptr);
  if (HWND frame = Frame()) SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return 1;
}

// The shared steps of DrawDLS and PaintDLS on a DC: the area filled, the text
// drawn twice (white, then black one pixel up and left), standing on the area's bottom.
void DrawDabText(CDC& dc, bool fromPaint) {
  const UINT layout = g_DMBController.m_nLayout;
  RECT area;
  int height;
  if (layout == DMB_MAIN_VIEW)
    area = MakeRect(94, 79, 367, 290), height = 20;
  else if (layout == DMB_HALF_VIEW)
    area = MakeRect(4, 107, 392, fromPaint ? 287 : 288), height = 18;
  else if (layout == DMB_FULL_VIEW)
    area = MakeRect(0, 0, 800, 480), height = 26;
  else
    return;
  const bool video = g_DMBWnd.m_animation.GetMode() == ANIM_MODE_VIDEO;
  const bool keyFill = fromPaint ? video && g_DMBController.m_bSlideShown == 1 : video;
  dc.FillSolidRect(&area, keyFill ? g_DMBController.GetKeyColor() : RGB(0, 0, 0));

  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = 400;
  lf.lfCharSet = 1;
  lf.lfQuality = BYTE(video ? 3 : fromPaint ? 0 : 4);
  std::char_traits<WCHAR>::copy(lf.lfFaceName, u"DIR540", 7);
  CFont font;
  font.CreateFontIndirect(&lf);
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);

  // The player hands over up to 256 characters: read whole, then cut to 135.
  WCHAR stored[256] = {};
  g_DTDMBPlayCtl.GetDLSText(stored);
  WCHAR buffer[136] = {};
  std::char_traits<WCHAR>::copy(buffer, stored, 135);
  CString text(buffer);
  if (text.IsEmpty() && fromPaint) {
    CMediaListLock lock(g_DMBController.m_dabList);
    const CMediaItem* item = g_DMBController.m_dabList.GetAt(g_DMBScreenState.m_nCurrentChannel);
    if (!item) {
      dc.SelectObject(old);
      return;
    }
    text = CString(std::u16string_view(item->m_path));
  }
  RECT measured = area;
  dc.DrawText(text, text.GetLength(), &measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  RECT r = area;
  r.top = area.bottom - (measured.bottom - measured.top);
  dc.SetTextColor(RGB(255, 255, 255));
  dc.DrawText(text, text.GetLength(), &r, 17);
  OffsetRect(&r, -1, -1);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.DrawText(text, text.GetLength(), &r, 17);
  dc.SelectObject(old);
}

bool DabTextWanted() { return InMode4() && g_DMBModule.playing && g_DTDMBPlayCtl.GetPlayMode() == 1; }
}  // namespace

void DMBController::HideVideo() {
  TraceModuleCall("DMBController::HideVideo");
  m_bVideoShown = 0;
  g_DMBWnd.m_animation.SetVisible(1);
  g_DMBWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 1);
  g_ScenarioController.DmbSetRenderHide();
  g_DTDMBPlayCtl.StopPlaying();
}

void DMBController::SetRenderRect(int x, int y, int w, int h) {
  TraceModuleCall("DMBController::SetRenderRect", x, y);
  platform::DebugPrintf("\nBefore set screen dmb");
  if (m_bVideoShown != 1) x = 784, y = 471, w = 16, h = 9;  // only the key colour until the first frame
  g_DTDMBPlayCtl.SetRendererMode(x, y, w, h, 1);
  m_renderRect = RECT{x, y, w, h};
  platform::DebugPrintf("\nAfter set screen dmb");
}

void DMBController::SetVideoScreen(UINT layout) {
  TraceModuleCall("DMBController::SetVideoScreen", long(layout));
  switch (layout) {
    case DMB_FULL_VIEW:
      ApplyKeyColor();
      g_DMBWnd.SetWholeWindowMode(1);
      ShowFullLayout();
      SetRenderRect(0, 0, 800, 480);
      break;
    case DMB_MAIN_VIEW:
      SetRenderRect(94, 79, 367, 290);
      ApplyKeyColor();
      ShowMainLayout();
      break;
    case DMB_HALF_VIEW:
      SetRenderRect(404, 107, 392, 288);
      ApplyKeyColor();
      g_DMBWnd.SetWholeWindowColor(COLORREF(-1));
      ShowHalfLayout();
      break;
    default: break;
  }
}

void DMBController::ShowMainLayout() {
  TraceModuleCall("DMBController::ShowMainLayout");
  g_DMBView.ShowMainLayout();
  g_DMBWnd.SetWholeWindowMode(0);
  m_nLayout = DMB_MAIN_VIEW;
  PlaceFrame(0, 0, 800, 480);
}

void DMBController::ShowFullLayout() {
  TraceModuleCall("DMBController::ShowFullLayout");
  g_DMBView.ShowFullLayout();
  m_nLayout = DMB_FULL_VIEW;
  PlaceFrame(0, 0, 800, 480);
}

void DMBController::ShowHalfLayout() {
  TraceModuleCall("DMBController::ShowHalfLayout");
  g_DMBView.ShowHalfLayout();
  CString name;
  GetCurrentChannelName(name);
  g_DMBView.SetChannelName(name);
  g_DMBWnd.SetWholeWindowMode(0);
  m_nLayout = DMB_HALF_VIEW;
  // The navigation program beside the picture is refreshed sooner next time.
  g_NavoController.m_nChromakeyHideDelay = 1000;
  PlaceFrame(400, 0, 400, 480);
}

void DMBController::ApplyKeyColor() {
  m_keyColor = GetKeyColor();
  SetRendererKeyColor(m_keyColor);
}

void DMBController::SetRendererKeyColor(COLORREF colour) {
  g_DTDMBPlayCtl.SetChromaKey(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

void DMBController::NextLayout() {
  if (g_ScenarioController.GetState() != 0) return;
  switch (m_nLayout) {
    case DMB_MAIN_VIEW:
      m_nLayout = DMB_FULL_VIEW;
      LockInput(1000);
      SetVideoScreen(DMB_FULL_VIEW);
      ShowFullLayout();
      SendNavoToBack();
      break;
    case DMB_HALF_VIEW: Scenario(SCENARIO_DMB_LAYOUT, 0); break;
    case DMB_FULL_VIEW:
      if (g_NavoController.m_nState == 4) {
        Scenario(SCENARIO_DMB_PIP, 0);
        break;
      }
      m_nLayout = DMB_MAIN_VIEW;
      ShowMainLayout();
      if (IsVideoShown()) SetVideoScreen(DMB_MAIN_VIEW);
      break;
    default: break;
  }
}

void DMBController::PreviousLayout() {
  if (g_ScenarioController.GetState() != 0) return;
  if (m_nLayout == DMB_FULL_VIEW)
    NextLayout();
  else if (m_nLayout == DMB_MAIN_VIEW || m_nLayout == DMB_HALF_VIEW)
    Scenario(SCENARIO_DMB_LAYOUT, 0);
}

void DMBController::DrawDLS() {
  if (!DabTextWanted() || !g_DMBWnd.m_hWnd) return;
  HDC client = GetDC(g_DMBWnd.m_hWnd);
  if (!client) return;
  {
    CDC dc;
    dc.Attach(client);
    DrawDabText(dc, false);
    dc.Detach();
  }
  ReleaseDC(g_DMBWnd.m_hWnd, client);
}

void DMBController::PaintDLS(CDC& dc) {
  if (DabTextWanted()) DrawDabText(dc, true);
}
