// The T-DMB screen's window g_DMBWnd: its elements, the update operations,
// the four layouts and the paint callback.
#include "dmb_internal.h"
#include "kernel/text.h"
#include "shell/general_config.h"
#include "shell/module_trace.h"
#include "shell/records.h"
#include "shell/shell_manager.h"
#include "shell/views.h"
#include "tdmb/dmb.h"
#include "user/windows.h"

using namespace dmbscreen;
using omnideck::TraceModuleCall;

namespace {
constexpr LPCWSTR kFace = u"DIR540";
constexpr COLORREF kKey = RGB(255, 0, 255);

struct ButtonRow {
  int x, y, w, h;
  int tx, ty, tw, th;
  int sets;
  int set0[3], set1[3];
  int disabled;  // -1 none
  bool keyed, hidden;
};
// Buttons 0 to 11 belong to the main layout, 12 to 19 to the half layout.
const ButtonRow kButtons[20] = {
    {0, 404, 199, 76, 0, 404, 199, 76, 2, {119, 120, 119}, {121, 122, 121}, 121, false, false},
    {201, 404, 198, 76, 201, 404, 198, 76, 1, {126, 127, 126}, {}, 126, false, false},
    {401, 404, 198, 76, 401, 404, 198, 76, 1, {124, 125, 124}, {123, 125, 123}, 123, false, false},
    {601, 404, 198, 76, 601, 404, 198, 76, 1, {47, 48, 47}, {}, 47, false, false},
    {18, 73, 47, 48, 0, 67, 80, 64, 1, {98, 99, 98}, {}, 98, true, false},
    {18, 139, 47, 48, 0, 132, 80, 64, 1, {102, 103, 102}, {}, 102, true, false},
    {18, 205, 47, 48, 0, 197, 80, 64, 1, {100, 101, 100}, {}, 100, true, false},
    {18, 271, 47, 48, 0, 262, 80, 64, 1, {106, 107, 106}, {}, 106, true, false},
    {18, 337, 47, 48, 0, 327, 80, 64, 1, {104, 105, 104}, {}, 104, true, false},
    {734, 77, 44, 93, 734, 77, 44, 93, 1, {116, 117, 116}, {}, 116, false, false},
    {734, 281, 44, 93, 734, 281, 44, 93, 1, {114, 115, 114}, {}, 114, false, false},
    {740, 0, 47, 42, 740, 0, 50, 42, 1, {37, 38, 37}, {}, 37, false, false},
    {0, 0, 104, 50, 0, 0, 104, 50, 1, {128, 129, 128}, {}, -1, false, true},
    {299, 0, 104, 50, 299, 0, 104, 50, 1, {135, 136, 135}, {}, -1, false, true},
    {9, 58, 52, 43, 5, 54, 60, 50, 1, {133, 134, 133}, {}, -1, true, true},
    {338, 58, 52, 43, 334, 54, 60, 50, 1, {131, 132, 131}, {}, -1, true, true},
    {0, 404, 88, 76, 0, 404, 88, 76, 2, {144, 145, 144}, {142, 143, 142}, 142, false, true},
    {102, 404, 58, 77, 102, 404, 58, 80, 1, {146, 147, 146}, {}, 146, false, true},
    {240, 404, 58, 77, 239, 404, 58, 77, 1, {148, 149, 148}, {}, 148, false, true},
    {312, 404, 88, 77, 312, 404, 88, 77, 2, {137, 138, 137}, {139, 140, 139}, -1, false, true},
};

const CUL2DImageRow kImages[6] = {{407, 12, 23, 25, 7, 35, true},  {433, 11, 23, 25, 2, 63, true},
                                  {456, 11, 23, 25, 2, 64, true},  {0, 0, 0, 0, 0, -1, false},
                                  {479, 11, 23, 25, 2, 62, true},  {152, 0, 99, 50, 2, 141, false}};
const int kHiddenImage = 5;  // the TV/radio mark, shown only in the half layout

struct LabelRow {
  int x, y, w, h;
  COLORREF colour;
  int weight, height;
  UINT align;
  bool hidden;
  const WCHAR* text;
};

CUL2DWindow& W() { return g_DMBWnd; }

void SetFrameLeft(int x) {
  if (HWND frame = Frame()) SetWindowPos(frame, nullptr, x, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

void DMBView::Init(HWND parent) {
  CUL2DWindow& w = W();
  w.SetButtonDownMsg(WM_DMB_BUTTON_DOWN);
  w.SetButtonUpMsg(WM_DMB_BUTTON_UP);
  w.SetDownMsg(WM_DMB_TOUCH_DOWN);
  w.SetUpMsg(WM_DMB_TOUCH_UP);
  w.SetBackgroundImage(118);
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 4)) return;

  w.SetButtonCount(20);
  for (int i = 0; i < 20; ++i) {
    const ButtonRow& r = kButtons[i];
    CUL2DButton& b = w.m_buttons[i];
    b.SetPos(r.x, r.y);
    b.SetSize(r.w, r.h);
    b.SetTouchPos(r.tx, r.ty);
    b.SetTouchSize(r.tw, r.th);
    b.SetImageSetCount(r.sets);
    b.SetImageSet(0, r.set0[0], r.set0[1], r.set0[2]);
    // The mute buttons keep their second set while counting one (button 2).
    if (r.set1[0]) {
      if (r.sets < 2) b.SetImageSetCount(2);
      b.SetImageSet(1, r.set1[0], r.set1[1], r.set1[2]);
      if (r.sets < 2) b.SetImageSetCount(r.sets);
    }
    if (r.disabled >= 0) b.SetDisabledImage(r.disabled);
    if (r.keyed) {
      b.SetKeyColor(kKey);
      b.SetTransparent(1);
    }
    b.SetVisible(r.hidden ? 0 : 1);
  }

  w.SetImageCount(6);
  for (int i = 0; i < 6; ++i) {
    if (kImages[i].frames == 0) continue;
    PlaceImage(w.m_images[i], kImages[i], kKey);
    w.m_images[i].SetVisible(i == kHiddenImage ? 0 : 1);
  }

  const UINT theme = g_MainThemeConfig.GetTheme();
  const COLORREF timeColour = theme == 2 ? COLORREF(0xBFAC9A) : theme == 3 ? COLORREF(0x9C9CB8) : COLORREF(0xA2E9C9);
  const LabelRow labels[9] = {
      {551, 14, 133, 22, 0xDFDFDF, 400, 20, 5, false, u""},
      {685, 14, 43, 22, timeColour, 400, 20, 5, false, u""},
      {502, 14, 20, 22, 0xDFDFDF, 400, 20, 5, false, u""},
      {735, 219, 40, 28, 0x31E291, 400, 22, 5, false, u""},
      {73, 61, 253, 35, 0xD2D2D2, 700, 18, 5, true, u" "},
      {199, 429, 38, 30, 0x2EE291, 700, 20, 5, true, u"0"},
      {94, 79, 367, 290, 0x0000FF, 700, 22, 5, true, u"채널 탐색 중입니다."},
      {94, 275, 366, 84, 0x31E291, 400, 22, 17, true, u""},
      {0, 0, 350, 60, 0x0000FF, 400, 14, 0, true, u""},
  };
  w.SetLabelCount(9);
  for (UINT i : {0u, 1u, 2u, 3u, 8u, 4u, 5u, 6u, 7u}) {
    const LabelRow& r = labels[i];
    CUL2DLabel& l = w.m_labels[i];
    l.SetRect(r.x, r.y, r.w, r.h);
    w.SetLabelDrawer(i);
    w.SetLabelFont(i, kFace, r.colour, r.weight, r.height, r.align);
    l.SetTransparent(1);
    l.SetOwner(w.m_hWnd);
    if (i == 6 || i == 7) l.SetMultiLine(1);
    l.SetText(CString(r.text));
    l.SetVisible(r.hidden ? 0 : 1);
  }

  CDListCtrl& list = w.m_list;
  list.SetRect(501, 113, 217, 262);
  list.m_nBackImage = 153;
  list.SetDrawer(&g_Skin);
  list.SetItemClickMsg(WM_DMB_LIST_ITEM);
  list.SetOwner(&w);
  list.m_nKind = LIST_KIND_VIDEO;  // the file-kind word 2
  list.m_bShowExtra = 0;
  list.SetScrollMode(0);
  list.m_layout.m_nPerPage = 6;
  list.m_layout.m_nColumns = 1;
  list.m_layout.m_rcCell = CRect(501, 120, 501 + 179, 120 + 46);
  list.m_layout.CreateTextFields(1);
  CDListTextField& t = list.m_layout.m_textFields[0];
  t.m_rect = CRect(509, 126, 509 + 172, 126 + 24);
  t.SetColors(0xD2D2D2, 0x31E291, 0x31E291);
  t.m_font.Set(kFace, 0xD2D2D2, 700, 18, 4);
  CDListScrollBar& bar = list.m_scrollBar;
  bar.m_rect = CRect(691, 113, 691 + 27, 113 + 262);
  bar.m_barImage = 109;
  bar.m_thumbRect = CRect(691, 113, 691 + 27, 113 + 55);
  bar.m_thumbImages.Set(110, 110, 0);
  bar.m_thumbImageRect = CRect(0, 0, 51, 51);
  bar.m_trackRect = CRect(691, 113, 691 + 27, 113 + 262);
  bar.m_touchRect = CRect(691 - 10, 113 - 10, 691 + 27 + 10, 113 + 262 + 10);
  list.SetMediaList(&g_DMBController.m_dmbList);

  CUL2DAnimation& pic = w.m_animation;
  pic.SetRect(94, 79, 367, 290);
  pic.SetDrawer(&g_Skin);
  pic.SetOwner(w.m_hWnd);
  pic.SetupColorArea(g_DMBController.GetKeyColor(), RGB(0, 0, 0), RECT{94, 79, 461, 369});
  pic.SetMode(ANIM_MODE_IMAGE, 0);
  pic.SetClickMsg(WM_DMB_PICTURE_TAP);
  pic.SetVisible(0);
  if (pic.GetMemDC()->IsCreated()) pic.GetMemDC()->FillSolidRect(0, 0, 367, 290, RGB(0, 0, 0));

  w.SetWholeWindowColor(RGB(0, 0, 0));
  w.SetWholeWindowUpMsg(WM_DMB_PICTURE_TAP);
  w.SetPaintCallback([this](CDC& dc) { return PaintCallback(dc); });

  {
    CClientDC dc(CWnd::FromHandle(parent));
    g_DMBScreenState.m_slideSurface.Create(dc, 800, 480);
    g_DMBScreenState.m_slideSurface.FillSolidRect(0, 0, 800, 480, RGB(0, 0, 0));
  }
  w.EnablePaintCallback(1);
  SetVolumeLevel(int(g_GeneralConfigData.GetDmbVolume()));
  // The stored kind is shown without saving: nothing is written at start-up.
  ShowListKind(g_DMBScreenState.Record().m_nListKind);
  Redraw();
}

void DMBView::Redraw() {
  if (!g_DMBWnd.m_hWnd) return;
  InvalidateRect(g_DMBWnd.m_hWnd, nullptr, TRUE);
  UpdateWindow(g_DMBWnd.m_hWnd);
}

void DMBView::RedrawList() {
  if (g_DMBWnd.m_hWnd) g_DMBWnd.RedrawList();
}

void DMBView::ShowStatusLabel(const CString& text) {
  W().SetLabelText(6, text);
  W().m_labels[6].SetVisible(1);
}

void DMBView::SetStatusText(UINT status) {
  TraceModuleCall("DMBView::SetStatusText", long(status));
  switch (status) {
    case DMBSCREEN_SEARCHING:
      W().m_animation.SetMode(ANIM_MODE_IMAGE, 0);
      ShowStatusLabel(DmbStatusText(DMBSCREEN_SEARCHING));
      SetChannelName(CString(u" "));
      break;
    case DMBSCREEN_SEARCH_COMPLETE: ShowStatusLabel(DmbStatusText(DMBSCREEN_SEARCH_COMPLETE)); break;
    case DMBSCREEN_NO_CHANNEL: ShowStatusLabel(DmbStatusText(DMBSCREEN_NO_CHANNEL)); break;
    default: break;
  }
  Redraw();
}

void DMBView::ShowScanProgress(int dmb, int dab) {
  CString text;
  text.Format(u"채널 탐색 중... DMB (%d) DAB (%d)", dmb, dab);
  ShowStatusLabel(text);
  W().m_animation.SetMode(ANIM_MODE_IMAGE, 0);
  Redraw();
}

void DMBView::ShowStatusPicture(int mode) {
  TraceModuleCall("DMBView::ShowStatusPicture", mode);
  W().m_animation.SetMode(mode, 1);
}

void DMBView::UpdateGUIForPlayingMode() {
  TraceModuleCall("DMBView::UpdateGUIForPlayingMode");
  W().m_animation.SetVisible(1);
  W().m_animation.SetMode(ANIM_MODE_VIDEO, 1);
  W().m_labels[6].SetVisible(0);
  Redraw();
}

void DMBView::SetChannelName(const CString& text) { W().SetLabelText(4, text); }
void DMBView::SetChannelNameRedraw(const CString& text) {
  SetChannelName(text);
  Redraw();
}

void DMBView::SetVolumeLevel(int level) {
  CString text(std::u16string_view(platform::FormatWide(u"%d", level)));
  W().SetLabelText(3, text);
  W().SetLabelText(5, text);
  W().m_buttons[9].SetDisabled(level == 10);
  W().m_buttons[10].SetDisabled(level == 0);
}

void DMBView::SetVolumeLevelRedraw(int level) {
  SetVolumeLevel(level);
  Redraw();
}

void DMBView::SetMuteButtons(int volume, BYTE mute) {
  W().m_buttons[10].SetDisabled(volume == 0);
  W().m_buttons[2].SetDisabled(volume == 0);
  W().m_buttons[16].SetDisabled(volume == 0);
  // Button 2 counts one set: its second is placed directly.
  W().m_buttons[16].SetImageSetIndex(mute ? 1 : 0);
  W().m_buttons[2].m_imageSetIndex = mute ? 1 : 0;
}

void DMBView::UpdateMuteButtons(int volume, BYTE mute) {
  SetMuteButtons(volume, mute);
  if (!g_DMBWnd.m_hWnd) return;
  W().RedrawButton(16);
  W().RedrawButton(2);
}

void DMBView::SetVolumeText(BYTE mute, int volume) {
  const int shown = mute == 1 ? 0 : volume;
  m_volumeText = CString(std::u16string_view(platform::FormatWide(u"%d", shown)));
  W().SetLabelText(2, m_volumeText);
  W().m_images[4].SetFrame(mute != 1 && volume > 0 ? 1 : 0);
}

void DMBView::SetClockText(const CString& date, const CString& time) {
  m_clockText = date + CString(u" ") + time;
  W().SetLabelText(0, date);
  W().SetLabelText(1, time);
}

void DMBView::RefreshStatus() {
  TraceModuleCall("DMBView::RefreshStatus");
  SetSDIconFrame(g_StorageStatus.m_bSDPresent);
  SetUSBIconFrame(g_StorageStatus.GetUSBStatus(1));
  SetVolumeText(BYTE(g_GeneralConfigData.IsMute()), int(g_GeneralConfigData.GetVolume()));
  SetClockText(g_ShellManager.GetDateText(), g_ShellManager.GetTimeText());
  SetMuteButtons(int(g_GeneralConfigData.GetDmbVolume()), BYTE(g_GeneralConfigData.IsDmbMute()));
}

void DMBView::RefreshStatusRedraw() {
  RefreshStatus();
  Redraw();
}

void DMBView::SetSDIconFrame(BYTE in) { W().m_images[1].SetFrame(in ? 0 : 1); }
void DMBView::SetUSBIconFrame(BYTE connected) { W().m_images[2].SetFrame(connected ? 0 : 1); }
void DMBView::SetSDIcon(BYTE in) {
  SetSDIconFrame(in);
  if (g_DMBWnd.m_hWnd) W().RedrawImage(1);
}
void DMBView::SetUSBIcon(BYTE connected) {
  SetUSBIconFrame(connected);
  if (g_DMBWnd.m_hWnd) W().RedrawImage(2);
}

void DMBView::SetSignalLevel(int level) { W().m_images[0].SetFrame(level); }
void DMBView::SetSignalLevelFull(int level) { W().m_images[0].SetFrame(level); }
void DMBView::RedrawSignalIcon() {
  if (g_DMBWnd.m_hWnd) W().RedrawImage(0);
}
void DMBView::SetMuteIconFrame(int level) { W().m_images[4].SetFrame(level > 0 ? 1 : 0); }
void DMBView::SetMuteIcon(int level) {
  SetMuteIconFrame(level);
  if (g_DMBWnd.m_hWnd) W().RedrawImage(4);
}

void DMBView::ShowListKind(UINT kind) {
  W().SetLabelText(7, CString());
  W().m_animation.SetMode(ANIM_MODE_IMAGE, 0);
  if (CUL2DMemDC* pic = W().m_animation.GetMemDC(); pic->IsCreated()) pic->FillSolidRect(0, 0, 367, 290, RGB(0, 0, 0));
  if (g_DMBScreenState.m_slideSurface.IsCreated())
    g_DMBScreenState.m_slideSurface.FillSolidRect(0, 0, 800, 480, RGB(0, 0, 0));
  W().m_buttons[0].SetImageSetIndex(int(kind));
  W().m_buttons[19].SetImageSetIndex(int(kind));
  W().m_images[5].SetFrame(int(kind));
}

void DMBView::SetListKind(UINT kind) {
  ShowListKind(kind);
  g_ShellManager.SaveDmbConfig();
}

void DMBView::SetListKindRedraw(UINT kind) {
  SetListKind(kind);
  Redraw();
}

void DMBView::ShowSignalReadout() {
  W().m_labels[8].SetVisible(1);
  if (g_DMBWnd.m_hWnd) W().RedrawLabel(8);
}

void DMBView::ShowSlideText(const CString& text) {
  W().m_labels[6].SetVisible(0);
  W().SetLabelText(7, text);
}

void DMBView::ScrollListTo(int n) { W().m_list.ScrollCurrentIntoView(n, TRUE); }

void DMBView::ApplyLayout(int background, int frameX, BYTE mainShown, BYTE halfShown, int label2, RECT status,
                          int statusHeight, RECT picture) {
  CUL2DWindow& w = W();
  w.SetBackgroundImage(background);
  SetFrameLeft(frameX);
  for (int i = 0; i <= 11; ++i) w.m_buttons[i].SetVisible(mainShown);
  w.m_list.SetVisible(mainShown);
  for (int i : {0, 1, 2, 4}) w.m_images[i].SetVisible(mainShown);
  for (int i : {0, 1, 3}) w.m_labels[i].SetVisible(mainShown);
  for (int i = 12; i <= 19; ++i) w.m_buttons[i].SetVisible(halfShown);
  w.m_labels[4].SetVisible(halfShown);
  w.m_labels[5].SetVisible(halfShown);
  w.m_images[5].SetVisible(halfShown);
  if (label2 >= 0) w.m_labels[2].SetVisible(BYTE(label2));
  w.m_labels[6].SetRect(status.left, status.top, status.right, status.bottom);
  w.SetLabelFont(6, kFace, 0x0000FF, 700, statusHeight, 5);
  w.m_animation.SetupColorArea(g_DMBController.GetKeyColor(), RGB(0, 0, 0), picture);
  Redraw();
}

void DMBView::ShowMainLayout() {
  ApplyLayout(118, 0, 1, 0, 1, RECT{94, 79, 367, 290}, 22, RECT{94, 79, 461, 369});
}

void DMBView::ShowHalfLayout() {
  W().ReleaseButton(11);
  ApplyLayout(130, 400, 0, 1, -1, RECT{4, 107, 392, 300}, 24, RECT{4, 107, 396, 394});
}

void DMBView::ShowFullLayout() {
  TraceModuleCall("DMBView::ShowFullLayout");
  ApplyLayout(130, 0, 0, 0, 0, RECT{0, 0, 800, 480}, 30, RECT{0, 0, 800, 480});
}

void DMBView::ShowWideLayout() {
  ApplyLayout(130, 200, 0, 0, -1, RECT{0, 0, 600, 480}, 40, RECT{0, 0, 600, 480});
}

int DMBView::PaintCallback(CDC& dc) {
  const UINT layout = g_DMBController.m_nLayout;
  const UINT kind = g_DMBScreenState.Record().m_nListKind;
  const bool video = W().m_animation.GetMode() == ANIM_MODE_VIDEO;
  auto blackWithStatus = [&] {
    dc.FillSolidRect(0, 0, 800, 480, RGB(0, 0, 0));
    const UINT status = g_DMBScreenState.m_nStatus;
    CString text;
    if (status == DMBSCREEN_FOUND_COUNT)
      W().m_labels[6].GetText(text);
    else
      text = DmbStatusText(status);
    RECT all{0, 0, 800, 480};
    g_Skin.DrawText(&dc, &all, 36, 0x0000FF, 21, text);
  };
  if (layout == DMB_FULL_VIEW) {
    if (kind == DMB_LIST_DMB) {
      if (video)
        dc.FillSolidRect(0, 0, 800, 480, g_DMBController.GetKeyColor());
      else
        blackWithStatus();
      return 0;
    }
    if (kind == DMB_LIST_DAB) {
      if (!video) {
        blackWithStatus();
        return 0;
      }
      dc.FillSolidRect(0, 0, 800, 480, g_DMBController.GetKeyColor());
    } else {
      return 0;
    }
  } else if (layout == DMB_MAIN_VIEW || layout == DMB_HALF_VIEW) {
    if (kind != DMB_LIST_DAB || g_DMBScreenState.m_nStatus == DMBSCREEN_WEAK_SIGNAL) return 0;
  } else {
    return 0;
  }
  g_DMBController.PaintDLS(dc);
  return 0;
}
