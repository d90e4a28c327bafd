// The music window: its buttons, images, labels, progress bar and list, the
// two layouts, the busy display and the cover picture.
#include "framework/progress.h"
#include "framework/skin.h"
#include "kernel/text.h"
#include "mfc/wnd.h"
#include "playback/music.h"
#include "shell/general_config.h"
#include "shell/module_trace.h"
#include "shell/records.h"
#include "shell/shell_manager.h"
#include "shell/views.h"
#include "user/windows.h"

using omnideck::TraceModuleCall;

// Builds the music window once from constant tables, then switches the same controls between a
// full-screen arrangement and a narrow one. Init creates the window and hooks the cover drawing
// into its paint callback; ShowMainLayout and ShowPipLayout store the choice in
// g_MusicData.m_nLayout, which the drawing methods read back to choose places and backgrounds.
// Title, volume level and play state exist once per layout, and their setters write both copies,
// so a switch finds them current. Init has to run before the other methods, because it sets the
// counts behind the button, image and label arrays.
CUL2DWindow g_MusicWnd;
MusicView g_MusicView;

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr WCHAR kFont[] = u"DIR540";

// The first four numbers place the picture and the next four the touch area, which may be larger:
// the first row draws 47x48 at 18,73 but takes touches in 80x64 at 0,67. Only the first sets pairs
// of pictures are read; full tells which layout shows the button.
struct ButtonRow {
  int x, y, w, h, tx, ty, tw, th;
  int sets;
  int pictures[5][2];  // normal, pressed of each set
  bool key, full;
};
// A row's index is the button's number in the window, and the methods below address buttons by it,
// such as 6 and 24 for the play state or 21 for mute. Rows therefore can't be reordered. Rows 0 to
// 16 belong to the full layout, 17 to 24 to the narrow one.
const ButtonRow kButtons[25] = {
    {18, 73, 47, 48, 0, 67, 80, 64, 1, {{98, 99}}, true, true},
    {18, 139, 47, 48, 0, 132, 80, 64, 1, {{102, 103}}, true, true},
    {18, 205, 47, 48, 0, 197, 80, 64, 1, {{261, 262}}, true, true},
    {18, 270, 47, 48, 0, 262, 80, 64, 1, {{106, 107}}, true, true},
    {18, 337, 47, 48, 0, 327, 80, 64, 1, {{104, 105}}, true, true},
    {0, 404, 83, 76, 0, 404, 83, 76, 1, {{213, 214}}, false, true},
    {85, 404, 84, 76, 85, 404, 84, 76, 2, {{205, 206}, {207, 208}}, false, true},
    {171, 404, 84, 76, 171, 404, 84, 76, 1, {{221, 222}}, false, true},
    {257, 404, 84, 76, 257, 404, 84, 76, 1, {{202, 203}}, false, true},
    {343, 404, 84, 76, 343, 404, 84, 76, 3, {{215, 216}, {217, 218}, {219, 220}}, false, true},
    {429, 404, 84, 76, 429, 404, 84, 76, 2, {{209, 210}, {211, 212}}, false, true},
    {515, 404, 84, 76, 515, 404, 84, 76, 5, {{192, 193}, {194, 195}, {196, 197}, {198, 199}, {200, 201}}, false, true},
    {601, 404, 198, 76, 601, 404, 198, 76, 1, {{47, 48}}, false, true},
    {740, 0, 47, 42, 740, 0, 50, 42, 1, {{37, 38}}, false, true},
    {734, 77, 44, 93, 734, 77, 44, 93, 1, {{116, 117}}, false, true},
    {734, 281, 44, 93, 734, 281, 44, 93, 1, {{112, 113}}, false, true},
    {324, 68, 58, 34, 324, 68, 58, 34, 1, {{44, 45}}, false, true},
    {0, 0, 104, 50, 0, 0, 104, 50, 1, {{128, 129}}, false, false},
    {299, 0, 104, 50, 299, 0, 104, 50, 1, {{135, 136}}, false, false},
    {9, 58, 52, 43, 5, 54, 60, 50, 1, {{133, 134}}, true, false},
    {338, 58, 52, 43, 334, 54, 60, 50, 1, {{131, 132}}, true, false},
    {0, 404, 88, 76, 0, 404, 88, 76, 2, {{144, 145}, {142, 143}}, false, false},
    {102, 404, 58, 77, 102, 404, 58, 77, 1, {{146, 147}}, false, false},
    {240, 404, 58, 77, 239, 404, 58, 77, 1, {{148, 149}}, false, false},
    {312, 404, 88, 77, 312, 404, 88, 77, 2, {{187, 188}, {184, 185}}, false, false},
};

// The row of zeros holds number 3 free so that 4 and 5 keep their indexes; Init skips it because
// it has no frames.
const CUL2DImageRow kImages[6] = {
    {410, 11, 23, 25, 7, 35, false}, {433, 11, 23, 20, 2, 63, true}, {456, 11, 23, 20, 2, 64, true},
    {0, 0, 0, 0, 0, 0, false},       {479, 11, 23, 20, 2, 62, true}, {240, 152, 319, 135, 1, 190, false},
};

struct LabelRow {
  int x, y, w, h;
  COLORREF colour;
  int weight, height, format;
};

// Themes other than 2 and 3 share the last colour. Init uses this in place of the 0 that the label
// table holds for label 1.
COLORREF TimeColour() {
  if (g_MainThemeConfig.GetTheme() == 2) return RGB(154, 172, 191);
  if (g_MainThemeConfig.GetTheme() == 3) return RGB(184, 156, 156);
  return RGB(201, 233, 162);
}

// Colours as COLORREF values (0x00BBGGRR).
const LabelRow kLabels[8] = {
    {551, 14, 133, 22, 0xDFDFDF, 400, 20, 5}, {685, 14, 43, 22, 0, 400, 20, 5},
    {99, 72, 196, 24, 0xD2D2D2, 400, 18, 4},  {99, 98, 196, 24, 0x737577, 400, 18, 4},
    {735, 219, 40, 28, 0x2EE291, 400, 22, 5}, {502, 14, 20, 22, 0xDFDFDF, 400, 20, 5},
    {73, 61, 253, 35, 0xD2D2D2, 700, 18, 5},  {199, 429, 38, 30, 0x2EE291, 700, 20, 5},
};

// RECT stores edges, not sizes: Rect(94, 342, 195, 8) ends at right 289 and bottom 350.
RECT Rect(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }
RECT Grown(RECT r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Both layouts share one progress bar object, so each switch has to set its place, look and time
// labels again. The second rectangle is the bar grown by 10 on each side, which turns a height of
// 8 into 28.
void FullProgress() {
  CUL2DProgressBar& p = g_MusicWnd.m_progress;
  RECT bar = Rect(94, 342, 195, 8);
  p.SetBarImages(bar, Grown(bar, 10), 223, 224, 36);
  p.SetTimeLabels(1, 2, Rect(94, 359, 90, 22), Rect(199, 359, 90, 22), 0x545454, 0x545454, 5, 6, kFont, 16, 400);
}

// The narrow layout's bar is drawn in plain colours instead of pictures and is 2 pixels high, 22
// once grown. The values are COLORREFs with blue in the high byte: 0x24DE87 is red 0x87, green
// 0xDE, blue 0x24.
void PipProgress() {
  CUL2DProgressBar& p = g_MusicWnd.m_progress;
  RECT bar = Rect(56, 388, 289, 2);
  p.SetBarColors(bar, Grown(bar, 10), 0xC3C3C3, 0x24DE87);
  p.SetTimeLabels(1, 2, Rect(10, 384, 41, 13), Rect(350, 384, 41, 13), 0xFFFFFF, 0xFFFFFF, 5, 5, kFont, 13, 400);
}

void SetupList() {
  CDListCtrl& list = g_MusicWnd.m_list;
  list.SetOwner(&g_MusicWnd);
  list.SetDrawer(&g_Skin);
  list.m_nKind = LIST_KIND_AUDIO;
  list.SetScrollMode(0);
  list.SetItemClickMsg(WM_MUSIC_FILE_ENTRY);
  list.SetFolderClickMsg(WM_MUSIC_FOLDER_ENTRY);
  // The text and image fields must be created before the code below indexes them.
  list.m_layout.CreateTextFields(2);
  list.m_layout.CreateImageFields(2);
  list.SetRect(324, 113, 394, 262);
  list.m_layout.m_nPerPage = 6;
  list.m_layout.m_nColumns = 1;
  list.m_nBackImage = 235;
  list.m_layout.m_rcCell = CRect(324, 120, 324 + 334, 120 + 46);
  const int textX[2] = {338, 380};
  for (int i = 0; i < 2; ++i) {
    CDListTextField& t = list.m_layout.m_textFields[i];
    t.m_rect = CRect(textX[i], 126, textX[i] + 334, 126 + 24);
    t.m_font.Set(kFont, 0xD2D2D2, 400, 18, 4);
    t.SetColors(0xD2D2D2, 0x31E291, 0x31E291);
  }
  CDListImageField& icon = list.m_layout.m_imageFields[1];
  icon.m_rect = CRect(340, 130, 340 + 19, 130 + 12);
  icon.m_fromEntry = 1;
  // All three slots hold the same picture, so the icon looks the same whichever one the list
  // picks.
  icon.m_images[0] = icon.m_images[1] = icon.m_images[2] = 46;
  icon.m_transparent = 1;
  icon.m_key = kKey;
  list.m_scrollBar.m_rect = CRect(691, 113, 691 + 27, 113 + 262);
  // Ten pixels wider than the bar on each side: the bar spans 691 to 718 across, this rectangle
  // 681 to 728.
  list.m_scrollBar.m_touchRect = CRect(681, 103, 691 + 27 + 10, 113 + 262 + 10);
  list.m_scrollBar.m_barImage = 109;
  list.SetRootDrives(1, 1);
  list.SetMediaList(&g_MusicData.m_folderList);
  list.SetVisible(TRUE);
}

// Shows one layout's controls and hides the other's in one pass. Labels 0 to 5 are full, 6 and 7
// narrow: for i = 7 and full false, (i < 6) == full holds and the label shows. Images 0, 3 and 5
// end up hidden in both layouts, so a switch also takes away the busy picture.
void ShowElements(bool full) {
  for (int i = 0; i < 25; ++i) g_MusicWnd.m_buttons[i].SetVisible(kButtons[i].full == full ? 1 : 0);
  for (int i = 0; i < 6; ++i) g_MusicWnd.m_images[i].SetVisible(full && (i == 1 || i == 2 || i == 4) ? 1 : 0);
  for (int i = 0; i < 8; ++i) g_MusicWnd.m_labels[i].SetVisible((i < 6) == full ? 1 : 0);
  g_MusicWnd.m_list.SetVisible(full ? TRUE : FALSE);
}

// Both ends of the range are included. A size of 0 by 0 leaves a button no area to be touched,
// which is how ShowBusy blocks input.
void SetTouch(int first, int last, int w, int h) {
  for (int i = first; i <= last; ++i) g_MusicWnd.m_buttons[i].SetTouchSize(w, h);
}

// UpdateWindow makes the window paint before this returns, so state the paint reads must be set
// first. The null check matters because InvalidateRect with a null handle would repaint every
// window on the desktop.
void DrawFrame(HWND w) {
  if (!w) return;
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
}

}  // namespace

MusicView::MusicView() {
  g_MusicData.m_bNeedsRescan = 1;
  g_MusicData.m_bHasAlbumArt = 0;
}

void MusicView::Init(HWND parent) {
  CUL2DWindow& w = g_MusicWnd;
  w.SetButtonDownMsg(WM_MUSIC_BUTTON_DOWN);
  w.SetButtonUpMsg(WM_MUSIC_BUTTON_UP);
  w.SetDrawer(&g_Skin);
  w.SetBackgroundImage(191);
  // On failure m_hWnd stays unset, and the redraw methods that test it then do nothing.
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 16)) return;
  m_hWnd = w.GetSafeHwnd();
  w.SetButtonCount(27);
  for (int i = 0; i < 25; ++i) {
    const ButtonRow& r = kButtons[i];
    CUL2DButton& b = w.m_buttons[i];
    b.SetPos(r.x, r.y);
    b.SetSize(r.w, r.h);
    b.SetTouchPos(r.tx, r.ty);
    b.SetTouchSize(r.tw, r.th);
    b.SetImageSetCount(r.sets);
    // The normal picture is passed again as the last one, so a disabled button looks normal unless
    // it gets its own picture, as button 21 does after the loop.
    for (int k = 0; k < r.sets; ++k) b.SetImageSet(k, r.pictures[k][0], r.pictures[k][1], r.pictures[k][0]);
    if (r.key) {
      b.SetKeyColor(kKey);
      b.SetTransparent(1);
    }
    b.SetVisible(r.full ? 1 : 0);
  }
  w.m_buttons[21].SetDisabledImage(142);
  // The same set that SetPlayState(1) selects, on both layouts' play buttons.
  w.SetButtonImageSetIndex(6, 1);
  w.SetButtonImageSetIndex(24, 1);

  w.SetImageCount(6);
  for (int i = 0; i < 6; ++i) {
    if (kImages[i].frames == 0) continue;
    PlaceImage(w.m_images[i], kImages[i], kKey);
    w.m_images[i].SetVisible(i == 1 || i == 2 || i == 4);
  }

  w.SetLabelCount(8);
  for (int i = 0; i < 8; ++i) {
    const LabelRow& r = kLabels[i];
    w.m_labels[i].SetRect(r.x, r.y, r.w, r.h);
    w.SetLabelDrawer(UINT(i));
    w.SetLabelFont(UINT(i), kFont, i == 1 ? TimeColour() : r.colour, r.weight, r.height, UINT(r.format));
    w.m_labels[i].SetTransparent(1);
    w.m_labels[i].SetVisible(i < 6);
  }
  w.SetLabelText(7, CString(u"0"));

  CUL2DProgressBar& p = w.m_progress;
  p.SetDrawer(&g_Skin);
  p.SetSeekMsg(WM_MUSIC_SEEK);
  p.SetTransparent(1);
  p.SetKeyColor(kKey);
  p.SetVisible(1);
  FullProgress();

  SetupList();
  // The lambda keeps this, so the view must live as long as the window can call it.
  w.SetPaintCallback([this](CDC& dc) {
    PaintAlbumArt(dc);
    return 0;
  });
  w.EnablePaintCallback(1);
}

void MusicView::ShowMainLayout() {
  TraceModuleCall("MusicView::ShowMainLayout");
  // Stored before the final DrawFrame, because the cover's place is chosen from it during that
  // paint.
  g_MusicData.m_nLayout = 0;
  g_MusicWnd.SetBackgroundImage(191);
  // Moved without repainting; the one DrawFrame at the end shows the finished layout instead of a
  // half-switched one.
  if (HWND frame = g_ShellManager.m_hwndFrame) MoveWindow(frame, 0, 0, 800, 480, FALSE);
  ShowElements(true);
  FullProgress();
  DrawFrame(m_hWnd);
}

void MusicView::ShowPipLayout() {
  TraceModuleCall("MusicView::ShowPipLayout");
  g_MusicData.m_nLayout = 1;
  g_MusicWnd.SetBackgroundImage(225);
  if (HWND frame = g_ShellManager.m_hwndFrame) {
    RECT r{};
    GetWindowRect(frame, &r);
    // The frame keeps its size and only moves right, so on an 800 pixel wide screen its left 400
    // pixels remain in view.
    MoveWindow(frame, 400, 0, r.right - r.left, r.bottom - r.top, FALSE);
  }
  ShowElements(false);
  PipProgress();
  CUL2DLabel& l = g_MusicWnd.m_labels[7];
  l.SetRect(199, 429, 38, 30);
  // The narrow layout uses a height of 26 here, not the 20 that Init took from the table.
  g_MusicWnd.SetLabelFont(7, kFont, 0x2EE291, 700, 26, 5);
  SetPipMuteButton(int(g_GeneralMusicConfig.GetVolume()), g_GeneralMusicConfig.IsMute());
  Redraw();
}

// Blocks the full layout's buttons, the bar and the list, and shows image 5 until HideBusy.
// m_bBusy is set before the draw so that the paint callback already leaves the cover out.
void MusicView::ShowBusy() {
  m_bBusy = 1;
  g_MusicWnd.SetBackgroundImage(191);
  SetTouch(0, 16, 0, 0);
  for (int i = 1; i <= 4; ++i) g_MusicWnd.m_images[i].SetVisible(1);
  g_MusicWnd.m_images[0].SetVisible(0);
  g_MusicWnd.m_images[5].SetVisible(1);
  g_MusicWnd.m_progress.SetInputDisabled(1);
  g_MusicWnd.m_list.SetInputDisabled(1);
  DrawFrame(m_hWnd);
}

void MusicView::HideBusy() {
  // m_bBusy has to be clear before the DrawFrame below, or the cover would stay missing after that
  // paint.
  m_bBusy = 0;
  SetTouch(5, 11, 84, 76);
  SetTouch(12, 12, 198, 76);
  SetTouch(0, 4, 52, 52);
  SetTouch(13, 13, 47, 42);
  SetTouch(14, 15, 44, 93);
  SetTouch(16, 16, 43, 34);
  for (int i = 1; i <= 4; ++i) g_MusicWnd.m_images[i].SetVisible(1);
  g_MusicWnd.m_images[0].SetVisible(0);
  g_MusicWnd.m_images[5].SetVisible(0);
  g_MusicWnd.m_progress.SetInputDisabled(0);
  g_MusicWnd.m_list.SetInputDisabled(0);
  DrawFrame(m_hWnd);
}

// Reloads the controls from the global status and settings. Two volumes are involved:
// SetVolumeText shows the general one, SetVolumeLevel the music one. A USB status other than 1
// counts as not attached.
void MusicView::RefreshStatus() {
  TraceModuleCall("MusicView::RefreshStatus");
  SetSDIcon(g_StorageStatus.IsSDCardPresent() ? 1 : 0);
  SetUSBIcon(g_StorageStatus.GetUSBStatus(1) == 1 ? 1 : 0);
  SetVolumeText(0, 0);
  g_MusicWnd.SetLabelText(0, g_ShellManager.GetDateText());
  g_MusicWnd.SetLabelText(1, g_ShellManager.GetTimeText());
  SetShuffleButton(g_GeneralMusicConfig.GetShuffle());
  SetEQButton(g_GeneralMusicConfig.GetEQ());
  SetRepeatButton(g_GeneralMusicConfig.GetRepeat());
  SetVolumeLevel(int(g_GeneralMusicConfig.GetVolume()));
}

void MusicView::SetPlayState(int showPlay) {
  TraceModuleCall("MusicView::SetPlayState", showPlay);
  int set = showPlay == 1 ? 1 : 0;
  g_MusicWnd.SetButtonImageSetIndex(6, set);
  g_MusicWnd.SetButtonImageSetIndex(24, set);
}

void MusicView::RedrawPlayButtons() {
  g_MusicWnd.RedrawButton(6);
  g_MusicWnd.RedrawButton(24);
}

// The mode is used directly as the picture set index. Button 9 has three sets, so 0 to 2 are the
// modes it can show.
void MusicView::SetRepeatButton(UINT mode) { g_MusicWnd.SetButtonImageSetIndex(9, int(mode)); }
void MusicView::SetShuffleButton(BYTE on) { g_MusicWnd.SetButtonImageSetIndex(10, on == 1 ? 1 : 0); }
// Button 11 has five picture sets, for presets 0 to 4.
void MusicView::SetEQButton(UINT preset) { g_MusicWnd.SetButtonImageSetIndex(11, int(preset)); }

void MusicView::SetTitle(const CString& text) {
  g_MusicWnd.SetLabelText(2, text);
  g_MusicWnd.SetLabelText(6, text);
}
void MusicView::SetArtist(const CString& text) { g_MusicWnd.SetLabelText(3, text); }

void MusicView::SetVolumeLevel(int level) {
  CString text(platform::FormatWide(u"%d", level));
  g_MusicWnd.SetLabelText(4, text);
  g_MusicWnd.SetLabelText(7, text);
}

void MusicView::RedrawVolumeLevel() {
  g_MusicWnd.RedrawLabel(g_MusicData.m_nLayout == 0 ? 4 : 7);
}

// Both arguments are ignored; the value comes from the general settings. Mute counts as 0, so a
// muted volume and a volume of 0 give the same text and icon frame.
void MusicView::SetVolumeText(BYTE, int) {
  int shown = g_GeneralConfigData.IsMute() ? 0 : int(g_GeneralConfigData.GetVolume());
  m_volumeText = CString(platform::FormatWide(u"%d", shown));
  g_MusicWnd.SetLabelText(5, m_volumeText);
  g_MusicWnd.SetImageFrame(4, shown != 0 ? 1 : 0);
}

// The frames run opposite to the flag: frame 0 is the present state, frame 1 the absent one.
// SetUSBIcon works the same way.
void MusicView::SetSDIcon(BYTE present) { g_MusicWnd.SetImageFrame(1, present == 1 ? 0 : 1); }
void MusicView::SetUSBIcon(BYTE attached) { g_MusicWnd.SetImageFrame(2, attached == 1 ? 0 : 1); }

void MusicView::SetClockText(const CString& date, const CString& time) {
  m_clockText = date + CString(u" ") + time;
  g_MusicWnd.SetLabelText(0, date);
  g_MusicWnd.SetLabelText(1, time);
}

void MusicView::RedrawClock() {
  g_MusicWnd.RedrawLabel(0);
  g_MusicWnd.RedrawLabel(1);
}

// A volume of 10 without mute gives set 0; 10 with mute gives set 1 and the button still works.
// Volume 0 gives set 1 and disables it, whatever the mute flag says.
void MusicView::SetPipMuteButton(int volume, BYTE mute) {
  g_MusicWnd.SetButtonImageSetIndex(21, volume != 0 && !mute ? 0 : 1);
  g_MusicWnd.m_buttons[21].SetDisabled(volume == 0 ? 1 : 0);
}

// A negative value leaves that time as it was, so a caller can update just one of the two. The
// times are stored even while the window is hidden; only the drawing is skipped.
void MusicView::UpdateProgress(int elapsed, int total) {
  TraceModuleCall("MusicView::UpdateProgress", elapsed, total);
  CUL2DProgressBar& p = g_MusicWnd.m_progress;
  if (elapsed >= 0) p.SetElapsedTime(elapsed);
  if (total >= 0) p.SetTotalTime(total);
  if (!m_hWnd || !IsWindowVisible(m_hWnd)) return;
  // Drawn straight onto the screen over its own part of the background.
  bool full = g_MusicData.m_nLayout == 0;
  RECT area = full ? Rect(85, 337, 213, 44) : Rect(10, 384, 340, 13);
  // Must be the same pictures that the layout methods set as the window's background, or the
  // redrawn strip would stand out from its surroundings.
  int background = full ? 191 : 225;
  CClientDC client(&g_MusicWnd);
  // Background and bar are put together in memory and copied over in one step, so the strip
  // doesn't flicker.
  CDC mem;
  mem.CreateCompatibleDC(&client);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&client, area.right - area.left, area.bottom - area.top);
  CBitmap* old = mem.SelectObject(&bmp);
  // The picture's top-left part up to the area's far corner, shifted so the area lands at 0,0.
  g_Skin.DrawImageRect(&mem, background, -area.left, -area.top, area.right, area.bottom);
  // The surface's origin in the bar's own frame, so its texts and bar both land inside.
  p.DrawOffset(&mem, area.left - p.GetX(), area.top - p.GetY(), TRUE);
  client.BitBlt(area.left, area.top, area.right - area.left, area.bottom - area.top, &mem, 0, 0, SRCCOPY);
  // GDI can't delete a bitmap that is still selected, so the old one goes back before bmp is
  // destroyed.
  mem.SelectObject(old);
}

// Picks the reader by the extension found in the path. The flag is rewritten on each call, so a
// song without a cover also clears the one before. Nothing is drawn here; RedrawAlbumArt or the
// next paint shows the result.
BYTE MusicView::LoadAlbumArt(const CString& path) {
  BYTE found = 0;
  CAlbumArt* art = g_MusicData.m_pAlbumArt;
  if (art) {
    if (path.Find(u".mp3") >= 0 || path.Find(u".MP3") >= 0) found = art->CheckAlbumArtMP3(path.GetString()) == 1;
    else if (path.Find(u".wma") >= 0 || path.Find(u".WMA") >= 0) found = art->CheckAlbumArtWMA(path.GetString()) == 1;
  }
  g_MusicData.m_bHasAlbumArt = found;
  return found;
}

void MusicView::DrawAlbumArt(CDC& dc) {
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&dc, 195, 194);
  CBitmap* old = mem.SelectObject(&bmp);
  // Drawn first, so this picture remains when the song has no cover.
  g_Skin.DrawImageRect(&mem, 204, 0, 0, 195, 194);
  if (g_MusicData.m_bHasAlbumArt && g_MusicData.m_pAlbumArt && g_MusicData.m_pAlbumArt->m_pImage) {
    RECT r{0, 0, 195, 194};
    g_MusicData.m_pAlbumArt->m_pImage->Draw(mem.GetSafeHdc(), &r);
  }
  bool full = g_MusicData.m_nLayout == 0;
  dc.BitBlt(full ? 98 : 102, full ? 129 : 148, 195, 194, &mem, 0, 0, SRCCOPY);
  mem.SelectObject(old);
}

void MusicView::RedrawAlbumArt() {
  if (!m_hWnd) return;
  CClientDC dc(&g_MusicWnd);
  DrawAlbumArt(dc);
}

// The busy picture spans 240 to 559 across and 152 to 287 down, while the full layout's cover
// spans 98 to 293 and 129 to 323. They overlap, so the cover is left out while busy.
void MusicView::PaintAlbumArt(CDC& dc) {
  if (m_bBusy) return;
  DrawAlbumArt(dc);
}

void MusicView::Redraw() { DrawFrame(m_hWnd); }
