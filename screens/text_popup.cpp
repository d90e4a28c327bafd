// The paged-text popup: a long text in 400x200 pages, with arrows, OK and a
// page indicator; OK puts back the screen beneath by running its steps.
#include <cstring>

#include "framework/skin.h"
#include "gdi/text.h"
#include "mfc/wnd.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/paged_text.h"
#include "screens/popups.h"
#include "screens/settings.h"
#include "shell/click_sound.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/views.h"
#include "tdmb/dmb.h"
#include "user/timers.h"
#include "user/windows.h"

namespace {

// The popup's window reports a press and a release with the button index in wParam. OnMessage only
// repaints on the press and acts on the release.
constexpr UINT kButtonDown = 9751, kButtonUp = 9752;
constexpr UINT TID_TEXTPOPUP_INPUT_LOCK = 5200;
constexpr UINT TID_MOVIE_TEXTPOPUP = 5210;  // armed by the movie screen, only killed here
// 602-202 = 400 by 340-140 = 200: the same rectangle as label 1 and the literals in Paint, so all
// three must change together.
constexpr RECT kTextArea{202, 140, 602, 340};

// Step ids of the screens put back beneath the popup.
constexpr UINT kStepSettingTab1 = 3, kStepMovieMain = 8, kStepMoviePip = 9, kStepMovieFull = 10,
               kStepMusicMain = 22, kStepMusicPip = 23, kStepDmbPip = 29, kStepNavoShowNoClick = 70,
               kStepNavoUpdate = 75;

// Timers are set and killed through this handle, so both calls must get the same window; the main
// window stands in while the shell manager has no frame handle.
HWND Frame() {
  if (g_ShellManager.m_hwndFrame) return g_ShellManager.m_hwndFrame;
  return UL2DGetMainWindow();
}

void FrameFull() {
  if (HWND f = Frame()) MoveWindow(f, 0, 0, 800, 480, TRUE);
}

void Refresh() {
  if (!g_TextPopupWnd.m_hWnd) return;
  InvalidateRect(g_TextPopupWnd.m_hWnd, nullptr, TRUE);
  UpdateWindow(g_TextPopupWnd.m_hWnd);
}

// SetText measures and draws with this one font: with two different ones the wrapped text would no
// longer fit the bitmap made from the measured height.
LOGFONTW TextFont() {
  LOGFONTW lf{};
  lf.lfHeight = 20;
  lf.lfWeight = 400;
  lf.lfCharSet = 130;
  const char16_t face[] = u"DIR540";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  return lf;
}

}  // namespace

// Buttons and labels are set up before Create and the paint callback after it; a failed Create
// returns without attaching one. The callback holds this, so the controller must outlive the
// window's painting.
void TextPopupController::Init(HWND parent) {
  CUL2DWindow& w = g_TextPopupWnd;
  w.SetButtonDownMsg(kButtonDown);
  w.SetButtonUpMsg(kButtonUp);
  w.SetDrawer(&g_Skin);
  w.SetButtonCount(4);
  // The row number is the button index OnCommand switches on: 0 panel, 1 next, 2 previous, 3 OK.
  // The panel spans x 114..687 and y 61..419 and so lies beneath the other three.
  struct Row {
    int x, y, w, h, normal, pressed;
  } rows[4] = {{114, 61, 573, 358, 292, 292},
               {639, 208, 27, 49, 293, 294},
               {134, 208, 27, 49, 295, 296},
               {313, 361, 174, 45, 297, 298}};
  for (int i = 0; i < 4; ++i) {
    CUL2DButton& b = w.m_buttons[i];
    b.SetPos(rows[i].x, rows[i].y);
    b.SetSize(rows[i].w, rows[i].h);
    b.SetTouchPos(rows[i].x, rows[i].y);
    b.SetTouchSize(rows[i].w, rows[i].h);
    b.SetImageSetCount(1);
    b.SetImageSet(0, rows[i].normal, rows[i].pressed, rows[i].normal);
  }
  w.m_buttons[0].SetDisabled(1);
  w.SetLabelCount(2);
  w.m_labels[0].SetRect(570, 74, 100, 29);
  w.m_labels[1].SetRect(202, 140, 400, 200);
  for (UINT i = 0; i < 2; ++i) {
    w.SetLabelDrawer(i);
    w.SetLabelFont(i, u"DIR540", RGB(0x30, 0x30, 0x30), 400, 26, i == 0 ? DT_CENTER : DT_WORDBREAK);
    w.SetLabelTransparent(i, 1);
  }
  w.m_labels[0].SetText(CString(u"[0/0]"));
  w.m_labels[1].SetText(CString(u" "));
  w.m_labels[1].SetMultiLine(1);
  // The label stays blank and hidden because Paint copies the page text from a bitmap itself.
  w.m_labels[1].SetVisible(0);
  if (!w.Create(parent, 0, 0, 800, 480, ID_EWS_POPUP_MODE)) return;
  w.SetPaintCallback([this](CDC& dc) { return Paint(dc); });
  w.EnablePaintCallback(1);
  if (!m_view.pWnd) m_view.pWnd = &w;
  Refresh();
}

// Lays out and draws the whole text once into one tall bitmap; turning a page then only changes
// which strip of it Paint copies.
void TextPopupController::SetText(const CString& text) {
  CUL2DWindow& w = g_TextPopupWnd;
  if (!m_view.pWnd) m_view.pWnd = &w;
  CClientDC dc(&w);
  rcText = kTextArea;
  LOGFONTW lf = TextFont();
  CFont measure;
  measure.CreateFontIndirect(&lf);
  CFont* old = dc.SelectObject(&measure);
  RECT r = rcText;
  // DT_CALCRECT draws nothing and moves r.bottom to the end of the wrapped text: 450 pixels of
  // text give bottom 590 and, with top 140, height 450.
  dc.DrawText(text, -1, &r, DT_CALCRECT | DT_WORDBREAK);
  // The old font goes back first, because GDI cannot delete a font that is still selected into a
  // device context.
  dc.SelectObject(old);
  rcText.bottom = r.bottom;
  const int height = r.bottom - r.top > 0 ? int(r.bottom - r.top) : 0;

  nCurPage = 1;
  nPageCount = PagedTextPageCount(height);
  UpdatePageText(1, nPageCount);

  m_picture = std::make_unique<CUL2DMemDC>();
  rcPicture = RECT{0, 0, kPagedTextPageWidth, height};
  // With no height or a failed Create the picture stays uncreated, and Paint then leaves the page
  // white.
  if (height > 0 && m_picture->Create(dc, kPagedTextPageWidth, height)) {
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* prev = m_picture->SelectObject(&font);
    m_picture->SetBkMode(TRANSPARENT);
    m_picture->FillSolidRect(0, 0, kPagedTextPageWidth, height, RGB(255, 255, 255));
    m_picture->SetTextColor(RGB(0, 0, 0));
    RECT area = rcPicture;
    m_picture->DrawText(text, -1, &area, DT_WORDBREAK);
    m_picture->SelectObject(prev);
  }
  Refresh();
}

int TextPopupController::Paint(CDC& dc) {
  dc.FillSolidRect(202, 140, 400, 200, RGB(255, 255, 255));
  // Pages count from 1: page 1 copies from row 0, page 3 from two page heights down.
  if (m_picture && m_picture->IsCreated() && nCurPage >= 1)
    dc.BitBlt(202, 140, 400, 200, m_picture.get(), 0, (nCurPage - 1) * kPagedTextPageHeight, SRCCOPY);
  const COLORREF black = RGB(0, 0, 0);
  dc.FillSolidRect(0, 0, 400, 61, black);
  dc.FillSolidRect(0, 419, 400, 61, black);
  dc.FillSolidRect(0, 0, 114, 480, black);
  dc.FillSolidRect(400, 0, 400, 61, black);
  dc.FillSolidRect(400, 419, 400, 61, black);
  dc.FillSolidRect(686, 0, 114, 480, black);
  return 0;
}

void TextPopupController::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message == kButtonDown) {
    if (wParam <= 2) Refresh();
  } else if (message == kButtonUp) {
    OnCommand(UINT(wParam));
  }
}

void TextPopupController::OnCommand(UINT index) {
  g_ClickSound.Play();
  switch (index) {
    case 0: Refresh(); break;
    case 1: NextPage(); break;
    case 2: PrevPage(); break;
    case 3: CloseAndGoBack(); break;
    default: break;
  }
}

// A second call before the timer fires restarts it, so input stays off for ms counted from the
// latest call; OnTimer ends the lock.
void TextPopupController::LockInput(UINT ms) {
  g_TextPopupWnd.SetInputDisabled(1);
  SetTimer(Frame(), TID_TEXTPOPUP_INPUT_LOCK, ms, nullptr);
}

void TextPopupController::OnTimer(UINT_PTR id) {
  if (id == TID_TEXTPOPUP_INPUT_LOCK) {
    KillTimer(Frame(), TID_TEXTPOPUP_INPUT_LOCK);
    g_TextPopupWnd.SetInputDisabled(0);
  } else if (id == TID_MOVIE_TEXTPOPUP) {
    KillTimer(Frame(), TID_MOVIE_TEXTPOPUP);
  }
}

namespace {
void ReturnBeneath(UINT mode) {
  ScenarioController& sc = g_ScenarioController;
  switch (mode) {
    case 0:
    case 1: sc.RunStep(SCSTEP_MAINAPP_SHOW); break;
    case 2:
      // Pages 0 to 4 map to steps 3 to 7, so page 2 runs step 5; a higher page runs nothing.
      if (g_SettingController.m_nPage <= 4) sc.RunStep(kStepSettingTab1 + g_SettingController.m_nPage);
      break;
    case 4: {
      const UINT layout = g_DMBController.m_nLayout;
      if (layout == 2) {
        sc.RunStep(kStepDmbPip);
        sc.RunStep(kStepNavoUpdate);
      } else {
        FrameFull();
        g_ShellManager.ShowViewOnTop(ID_DMB_VIEW);
      }
      if (g_DMBController.IsVideoShown()) {
        g_ShellManager.EnableLayer();
        g_DMBController.SetVideoScreen(layout);
        g_DMBView.UpdateGUIForPlayingMode();
      }
      break;
    }
    case 8:
      switch (g_MovieData.m_nScreenMode) {
        case 0: sc.RunStep(kStepMovieMain); break;
        case 1:
          g_ShellManager.ShowViewOnTop(ID_MOVIE_VIEW);
          g_MovieView.ShowOptionView();
          break;
        case 2: sc.RunStep(kStepMovieFull); break;
        case 3:
          g_ShellManager.ShowViewOnTop(ID_MOVIE_VIEW);
          g_MovieView.ShowDeleteView();
          break;
        case 4:
          sc.RunStep(kStepMoviePip);
          sc.RunStep(kStepNavoUpdate);
          break;
        default: break;
      }
      break;
    case 16:
      if (g_MusicData.m_nLayout == 1) {
        sc.RunStep(kStepMusicPip);
        sc.RunStep(kStepNavoUpdate);
      } else {
        sc.RunStep(kStepMusicMain);
      }
      break;
    case 32:
      FrameFull();
      g_ShellManager.ShowViewOnTop(ID_PHOTO_VIEW);
      break;
    case 64:
      g_ShellManager.ShowViewOnTop(ID_AVIN_VIEW);
      FrameFull();
      break;
    case 256:
      FrameFull();
      g_ShellManager.ShowViewOnTop(ID_POPUP_VIEW);
      break;
    case 512: sc.RunStep(kStepNavoShowNoClick); break;
    default: break;
  }
}
}  // namespace

// In the blocked state no scenario will redraw the screen, so after unblocking ReturnBeneath
// rebuilds it from nReturnMode. In the suspended state a scenario waits on the popup and Resume
// lets it go on; only navigation (512) has its window shown first. Other states leave everything
// as it is.
void TextPopupController::CloseAndGoBack() {
  ScenarioController& sc = g_ScenarioController;
  if (sc.GetState() == SCSTATE_BLOCKED) {
    sc.Unblock();
    ReturnBeneath(nReturnMode);
  } else if (sc.GetState() == SCSTATE_SUSPENDED) {
    if (nReturnMode == 512) sc.RunStep(kStepNavoShowNoClick);
    sc.Resume();
  }
}
