// The photo window: its buttons, images, labels and list control, and the
// layouts of the photo screens.
#include "framework/skin.h"
#include "photo/photo.h"
#include "shell/general_config.h"
#include "shell/records.h"
#include "shell/shell_manager.h"
#include "shell/views.h"
#include "user/windows.h"
#include "shell/module_trace.h"

namespace {

// The colour key that Init gives to the buttons marked key and to the placed images, and
// SetupListLayout to the list's icon field.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr WCHAR kFont[] = u"DIR540";

// One button: where it is drawn, where it takes touches, its four picture ids, whether it is drawn
// with the colour key and whether it starts visible. The touch area can be larger than the
// picture: row 6 draws 47 by 48 at (18, 73) but answers in 80 by 64 from (0, 67).
struct ButtonRow {
  int x, y, w, h, tx, ty, tw, th, normal, pressed, selected, disabled;
  bool key, visible;
};

// -1 as the disabled picture: none.
const ButtonRow kButtons[25] = {
    {20, 186, 41, 72, 20, 186, 41, 72, 228, 229, 228, 228, true, true},
    {739, 186, 41, 72, 739, 186, 41, 72, 226, 227, 226, 226, true, true},
    {0, 404, 198, 76, 0, 404, 198, 76, 252, 253, 252, 251, false, true},
    {200, 404, 198, 76, 200, 404, 198, 76, 240, 241, 239, 239, false, true},
    {400, 404, 199, 76, 400, 404, 199, 76, 246, 247, 246, 246, false, true},
    {601, 404, 199, 76, 601, 404, 199, 76, 47, 48, 47, 47, false, true},
    {18, 73, 47, 48, 0, 67, 80, 64, 98, 99, 98, -1, true, false},
    {18, 139, 47, 48, 0, 132, 80, 64, 102, 103, 102, -1, true, false},
    {18, 205, 47, 48, 0, 197, 80, 64, 261, 262, 261, -1, true, false},
    {18, 271, 47, 48, 0, 262, 80, 64, 100, 101, 100, -1, true, false},
    {18, 337, 47, 48, 0, 327, 80, 64, 106, 107, 106, -1, true, false},
    {740, 0, 47, 42, 740, 0, 50, 42, 37, 38, 37, 37, false, true},
    {401, 404, 398, 76, 401, 404, 398, 76, 73, 74, 73, -1, false, false},
    {0, 404, 398, 76, 0, 404, 398, 76, 75, 76, 75, -1, false, false},
    {323, 192, 52, 43, 323, 192, 52, 43, 233, 234, 233, -1, false, false},
    {650, 192, 52, 43, 650, 192, 52, 43, 255, 256, 255, -1, false, false},
    {323, 246, 52, 43, 323, 246, 52, 43, 233, 234, 233, -1, false, false},
    {650, 246, 52, 43, 650, 246, 52, 43, 255, 256, 255, -1, false, false},
    {323, 299, 52, 43, 323, 299, 52, 43, 233, 234, 233, -1, false, false},
    {650, 299, 52, 43, 650, 299, 52, 43, 255, 256, 255, -1, false, false},
    {252, 297, 135, 46, 252, 297, 135, 46, 88, 89, 88, -1, false, false},
    {420, 297, 135, 46, 420, 297, 135, 46, 78, 79, 78, -1, false, false},
    {84, 170, 59, 109, 84, 170, 59, 109, 248, 249, 248, 248, false, false},
    {718, 170, 59, 109, 718, 170, 59, 109, 243, 244, 243, 243, false, false},
    {740, 0, 47, 42, 740, 0, 50, 42, 37, 38, 37, -1, false, false},
};

// Row 3 is all zeros: it keeps the numbering of the later images, and Init does not place it
// because its frames value is 0.
const CUL2DImageRow kImages[8] = {
    {410, 13, 23, 25, 7, 35, false}, {433, 11, 23, 25, 2, 63, true}, {456, 11, 23, 25, 2, 64, true},
    {0, 0, 0, 0, 0, 0, false},       {479, 11, 23, 25, 2, 62, true}, {456, 203, 113, 20, 3, 232, false},
    {473, 257, 79, 20, 4, 231, false}, {473, 311, 79, 20, 2, 230, false},
};

// True when the SD card or at least one of the USB ports 1 to 3 is there. Ports count from 1,
// unlike the arrays indexed by port - 1 in the workers.
bool StoragePresent() {
  if (g_StorageStatus.IsSDCardPresent()) return true;
  for (int port = 1; port <= 3; ++port)
    if (g_StorageStatus.GetUSBStatus(port)) return true;
  return false;
}

// Makes exactly the listed items visible by hiding all 25 buttons, 5 labels and 8 images first.
// The three loop bounds must match the counts set in Init. The indexes passed in are not checked,
// and the list control is not touched, so each layout sets that itself.
void ShowOnly(std::initializer_list<int> buttons, std::initializer_list<int> labels, std::initializer_list<int> images) {
  for (int i = 0; i < 25; ++i) g_PhotoWnd.m_buttons[i].SetVisible(0);
  for (int i = 0; i < 5; ++i) g_PhotoWnd.m_labels[i].SetVisible(0);
  for (int i = 0; i < 8; ++i) g_PhotoWnd.m_images[i].SetVisible(0);
  for (int b : buttons) g_PhotoWnd.m_buttons[b].SetVisible(1);
  for (int l : labels) g_PhotoWnd.m_labels[l].SetVisible(1);
  for (int m : images) g_PhotoWnd.m_images[m].SetVisible(1);
}

}  // namespace

// Sets the window's messages and background, creates it, then fills its buttons, images, labels
// and list from the tables. When the window cannot be created it returns at once, and none of the
// controls, nor the off-screen picture in m_memDC, is set up.
void PhotoView::Init(HWND parent) {
  CUL2DWindow& w = g_PhotoWnd;
  w.SetButtonDownMsg(WM_PHOTO_BUTTON_DOWN);
  w.SetButtonUpMsg(WM_PHOTO_BUTTON_UP);
  w.SetDownMsg(WM_PHOTO_RAW_DOWN);
  w.SetUpMsg(WM_PHOTO_RAW_UP);
  w.SetWholeWindowUpMsg(WM_PHOTO_WHOLE_UP);
  w.SetWholeWindowDownMsg(WM_PHOTO_WHOLE_DOWN);
  w.SetBackgroundImage(242);
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 32)) return;

  w.SetButtonCount(25);
  for (int i = 0; i < 25; ++i) {
    const ButtonRow& r = kButtons[i];
    CUL2DButton& b = w.m_buttons[i];
    b.SetPos(r.x, r.y);
    b.SetSize(r.w, r.h);
    b.SetTouchPos(r.tx, r.ty);
    b.SetTouchSize(r.tw, r.th);
    b.SetImageSetCount(1);
    b.SetImageSet(0, r.normal, r.pressed, r.selected);
    // With -1 no disabled picture is set at all, as for rows 6 to 10.
    if (r.disabled >= 0) b.SetDisabledImage(r.disabled);
    if (r.key) {
      b.SetKeyColor(kKey);
      b.SetTransparent(1);
    }
    b.SetVisible(r.visible ? 1 : 0);
  }
  // Buttons 2 and 3 start disabled. ShowThumbnailLayout enables them, and UpdateSlideButton and
  // UpdateDeleteButton decide on them afterwards.
  w.m_buttons[2].SetDisabled(1);
  w.m_buttons[3].SetDisabled(1);

  w.SetImageCount(8);
  for (int i = 0; i < 8; ++i) {
    if (kImages[i].frames != 0) PlaceImage(w.m_images[i], kImages[i], kKey);
  }

  w.SetLabelCount(5);
  // The colour of label 1 only, the time: themes 2 and 3 have their own, and every other theme
  // keeps this one.
  COLORREF timeColour = RGB(201, 233, 162);
  if (g_MainThemeConfig.GetTheme() == 2) timeColour = RGB(154, 172, 191);
  if (g_MainThemeConfig.GetTheme() == 3) timeColour = RGB(184, 156, 156);
  struct LabelRow {
    int x, y, w, h;
    COLORREF c;
    int weight, height;
  };
  const LabelRow labels[5] = {{551, 14, 133, 22, RGB(223, 223, 223), 400, 20},
                              {685, 14, 43, 22, timeColour, 400, 20},
                              {502, 14, 20, 22, RGB(223, 223, 223), 400, 20},
                              {718, 280, 44, 19, RGB(215, 229, 193), 700, 16},
                              {0, 430, 800, 50, RGB(210, 210, 210), 700, 22}};
  for (int i = 0; i < 5; ++i) {
    const LabelRow& r = labels[i];
    w.m_labels[i].SetRect(r.x, r.y, r.w, r.h);
    w.SetLabelDrawer(UINT(i));
    w.SetLabelFont(UINT(i), kFont, r.c, r.weight, r.height, 5);
    // Label 4, the wide one at the bottom, is left out here. It is the label OnPaint draws over a
    // full-screen picture.
    if (i < 4) w.m_labels[i].SetTransparent(1);
  }

  CDListCtrl& list = w.m_list;
  list.SetOwner(&w);
  list.SetDrawer(&g_Skin);
  list.m_nKind = LIST_KIND_PICTURE;
  list.SetScrollMode(0);
  list.SetFolderClickMsg(WM_PHOTO_FOLDER_ENTRY);
  list.SetItemClickMsg(WM_PHOTO_PICTURE_ENTRY);
  list.SetPhotoWindowMsg(WM_PHOTO_LIST_SELECTION);
  // An entry holds only a token for its thumbnail, and the controller looks up the surface when
  // the list asks. A token whose surface has been freed gives null.
  list.SetIconPictureSource([](UINT token) { return g_PhotoController.GetThumbnail(token); });
  list.m_layout.CreateTextFields(1);
  list.m_layout.CreateImageFields(1);
  list.m_layout.CreatePictureFields(1);
  // The layout writes to field 0 of each kind, so it can run only after the fields have been
  // created above.
  SetupListLayout();
  list.SetMediaList(&g_PhotoBrowseList);
  list.SetVisible(FALSE);

  // The callback keeps a pointer to this view, so the view must live as long as the window can
  // paint.
  w.SetPaintCallback([this](CDC& dc) { return OnPaint(dc); });
  w.EnablePaintCallback(1);

  // m_memDC holds the finished full-screen picture: FinishDecode copies into it and OnPaint copies
  // it to the window. It starts black, so a paint before the first picture shows no leftover
  // pixels.
  CClientDC dc(&w);
  g_ShellManager.m_memDC.Create(dc, 800, 480);
  g_ShellManager.m_memDC.FillSolidRect(0, 0, 800, 480, RGB(0, 0, 0));
}

// Sets the list up as five rows in one column with a scroll bar. It shares its fields with
// SetupThumbnailLayout, so whatever one of the two changes the other has to set back. Rectangles
// are written as left, top, left + width, top + height.
void PhotoView::SetupListLayout() {
  CDListCtrl& list = g_PhotoWnd.m_list;
  list.SetRect(192, 129, 415, 255);
  list.m_layout.m_nPerPage = 5;
  list.m_layout.m_nColumns = 1;
  list.SetItemGap(0, 0);
  list.m_nBackImage = 236;
  list.m_layout.m_rcCell = CRect(207, 136, 207 + 339, 136 + 50);
  CDListTextField& t = list.m_layout.m_textFields[0];
  t.m_rect = CRect(247, 132, 247 + 299, 132 + 50);
  t.m_font.Set(kFont, RGB(210, 210, 210), 700, 18, 4);
  t.SetColors(RGB(210, 210, 210), RGB(145, 226, 49), RGB(145, 226, 49));
  CDListImageField& icon = list.m_layout.m_imageFields[0];
  icon.m_rect = CRect(217, 150, 217 + 19, 150 + 12);
  icon.m_fromEntry = 1;
  // The same picture in all three states, and the same id that the scan gives to folder entries.
  icon.m_images[0] = icon.m_images[1] = icon.m_images[2] = 260;
  icon.m_transparent = 1;
  icon.m_key = kKey;
  // Folder rows have no thumbnail; SetupThumbnailLayout turns this field on again.
  list.m_layout.m_iconFields[0].m_visible = 0;
  list.m_scrollBar.m_rect = CRect(561, 129, 561 + 45, 129 + 255);
  list.m_scrollBar.m_barImage = 257;
  list.m_btnScrollUp.m_rect = CRect(571, 135, 571 + 25, 135 + 25);
}

// Sets the list up as two rows of four thumbnails. Four cells of 129 with three gaps of 13 take
// 555 of the 557 pixels across, and two rows of 109 + 45 take the full 308 down. The page size of
// 8 is also written out in UpdatePageButtons and in the thumbnail worker, so the three must change
// together.
void PhotoView::SetupThumbnailLayout() {
  CDListCtrl& list = g_PhotoWnd.m_list;
  list.SetRect(155, 78, 557, 308);
  list.m_layout.m_nPerPage = 8;
  list.m_layout.m_nColumns = 4;
  list.SetItemGap(13, 45);
  list.m_nBackImage = 254;
  list.m_layout.m_rcCell = CRect(155, 79, 155 + 129, 79 + 109);
  CDListTextField& t = list.m_layout.m_textFields[0];
  t.m_rect = CRect(157, 195, 157 + 127, 195 + 35);
  t.m_font.Set(kFont, RGB(210, 210, 210), 400, 15, 1);
  t.SetColors(RGB(210, 210, 210), RGB(145, 226, 49), RGB(145, 226, 49));
  list.m_layout.m_iconFields[0].m_rect = CRect(155, 79, 155 + 129, 79 + 109);
  list.m_layout.m_iconFields[0].m_visible = 1;
  // No scroll bar: placed outside the screen.
  list.m_scrollBar.m_rect = CRect(900, 78, 945, 386);
  list.m_btnScrollUp.m_rect = CRect(900, 0, 925, 25);
}

// Clears what the full-screen viewer leaves behind: buttons 0 and 1, which FinishDecode shows over
// a picture, and the text of label 4. The layouts call it after ShowOnly.
void PhotoView::CommonLayout() {
  for (UINT b : {0u, 1u}) {
    g_PhotoWnd.m_buttons[b].SetVisible(0);
    g_PhotoWnd.m_buttons[b].SetDisabled(0);
  }
  g_PhotoWnd.SetLabelText(4, CString());
  g_PhotoWnd.m_labels[4].SetVisible(0);
}

// Prepares the folder screen without a Redraw of its own, so a caller can change more before
// painting; ShowFolderListLayout is the variant that paints.
void PhotoView::ApplyFolderListLayout() {
  g_PhotoWnd.SetBackgroundImage(242);
  ShowOnly({2, 3, 4, 5, 11}, {0, 1, 2}, {1, 2, 4});
  CommonLayout();
  UpdateListVisibility();
  // This overrides the line before, which goes by the current screen: here the list shows whenever
  // storage is present, even if the current screen has not been switched yet.
  g_PhotoWnd.m_list.SetVisible(StoragePresent());
  // Mode 2 leaves both buttons disabled whatever the list holds, since a folder entry is not a
  // picture to show or delete.
  UpdateSlideButton(2);
  UpdateDeleteButton(2, FALSE);
  SetupListLayout();
}

void PhotoView::ShowFolderListLayout() {
  ApplyFolderListLayout();
  Redraw();
}

void PhotoView::ShowThumbnailLayout() {
  g_PhotoWnd.SetBackgroundImage(238);
  ShowOnly({2, 3, 4, 5, 6, 7, 8, 9, 10, 22, 23, 24}, {0, 1, 2, 3}, {1, 2, 4});
  CommonLayout();
  // The folder layout disables these two, so they have to be enabled again here.
  g_PhotoWnd.m_buttons[2].SetDisabled(0);
  g_PhotoWnd.m_buttons[3].SetDisabled(0);
  g_PhotoWnd.m_list.SetVisible(TRUE);
  // Works from the list's current top index, so the caller must have set the top before showing
  // this layout.
  UpdatePageButtons();
  SetupThumbnailLayout();
  Redraw();
}

void PhotoView::ShowOptionLayout() {
  g_PhotoWnd.SetBackgroundImage(245);
  ShowOnly({12, 13, 14, 15, 16, 17, 18, 19}, {}, {5, 6, 7});
  CommonLayout();
  g_PhotoWnd.m_list.SetVisible(FALSE);
  // The interval is turned into a frame number first, while the rotation and the file name setting
  // are used as frame numbers directly.
  SetOptionIcons(PhotoIntervalFrame(g_GeneralConfigData.m_nSlideInterval), int(g_GeneralConfigData.m_nPhotoRotation),
                 g_GeneralConfigData.m_bShowFileName);
  Redraw();
}

void PhotoView::ShowDeleteLayout() {
  g_PhotoWnd.SetBackgroundImage(39);
  ShowOnly({20, 21}, {}, {});
  CommonLayout();
  g_PhotoWnd.m_list.SetVisible(FALSE);
  Redraw();
}

// Switches to whole-window mode, in which OnPaint copies m_memDC to the window. The picture must
// therefore be in m_memDC before this call, because Redraw paints at once.
void PhotoView::ShowPictureLayout() {
  g_PhotoWnd.m_labels[4].SetVisible(1);
  g_PhotoWnd.SetWholeWindowColor(COLORREF(-1));
  g_PhotoWnd.SetWholeWindowMode(1);
  Redraw();
}

// The loading picture itself is drawn by OnPaint while m_bLoading is set, so BeginLoading sets
// that flag before calling this.
void PhotoView::ShowLoading() {
  g_PhotoWnd.SetWholeWindowColor(COLORREF(-1));
  g_PhotoWnd.SetWholeWindowMode(1);
  Redraw();
}

// Ends whole-window mode once the loading picture has been up for its least time. With redraw set,
// the caller must already have cleared m_bLoading, or the paint would draw the loading picture
// again.
void PhotoView::HideLoading(BOOL redraw) {
  // On the UI thread the least time has passed already (the workers wait it out).
  DWORD passed = GetTickCount() - g_PhotoController.m_dwLoadStartTick;
  // Sleeps only for the time still missing, and not at all while the list worker runs. The
  // unsigned difference of the tick counts stays right when the counter wraps.
  if (passed < kPhotoLoadingMinimumMs && !g_PhotoController.m_listWorker.IsRunning())
    Sleep(kPhotoLoadingMinimumMs - passed);
  g_PhotoWnd.SetWholeWindowMode(0);
  if (redraw) Redraw();
}

int PhotoView::OnPaint(CDC& dc) {
  int screen = g_PhotoData.m_iCurrentScreen;
  // Whole-window mode is also used for loading on the list screens, so the screen is checked too;
  // otherwise an old picture would be copied over the folder list.
  if (g_PhotoWnd.IsWholeWindowMode() && (screen == PHOTO_SCREEN_SLIDESHOW || screen == PHOTO_SCREEN_VIEWER)) {
    dc.BitBlt(0, 0, 800, 480, &g_ShellManager.m_memDC, 0, 0, SRCCOPY);
    g_PhotoWnd.m_labels[4].Draw(dc, 1);
  }
  // Drawn last, so that it lies over the picture when both apply.
  if (g_PhotoData.m_bLoading) g_Skin.DrawImagePart(&dc, 237, 240, 152, 319, 135, 0, 0, SRCCOPY);
  return 1;
}

void PhotoView::RefreshStatus() {
  SetAntennaLevel(int(g_GeneralConfigData.m_nDmbSignalLevel));
  SetVolumeText(g_GeneralConfigData.IsMute(), int(g_GeneralConfigData.GetVolume()));
  SetSDIcon(g_StorageStatus.IsSDCardPresent());
  bool usb = false;
  // The scan stops asking once one port has answered, since a single icon stands for all three.
  for (int port = 1; port <= 3; ++port) usb = usb || g_StorageStatus.GetUSBStatus(port);
  SetUSBIcon(usb);
  SetOptionIcons(PhotoIntervalFrame(g_GeneralConfigData.m_nSlideInterval), int(g_GeneralConfigData.m_nPhotoRotation),
                 g_GeneralConfigData.m_bShowFileName);
  int screen = g_PhotoData.m_iCurrentScreen;
  if (screen == PHOTO_SCREEN_FOLDERS || screen == PHOTO_SCREEN_THUMBNAILS) g_PhotoWnd.m_buttons[5].SetVisible(1);
  if (StoragePresent()) UpdateListVisibility();
}

void PhotoView::RefreshAndRedraw() {
  omnideck::TraceModuleCall("PhotoView::RefreshAndRedraw");
  RefreshStatus();
  Redraw();
}

// Paints before it returns: UpdateWindow sends the paint directly instead of leaving it in the
// queue. All state must be set before the call. Before the window exists it does nothing.
void PhotoView::Redraw() {
  omnideck::TraceModuleCall("PhotoView::Redraw");
  if (!g_PhotoWnd.m_hWnd) return;
  g_PhotoWnd.Invalidate(FALSE);
  g_PhotoWnd.UpdateWindow();
}

void PhotoView::SetSDIcon(BOOL present) { g_PhotoWnd.m_images[1].SetFrame(present ? 0 : 1); }
void PhotoView::SetUSBIcon(BOOL present) { g_PhotoWnd.m_images[2].SetFrame(present ? 0 : 1); }

void PhotoView::SetVolumeText(BOOL muted, int volume) { SetVolumeLabel(muted ? 0 : volume); }

// Zero or less shows frame 0 and the text 0, anything above shows frame 1 and the number.
// SetVolumeText passes 0 for mute, so a muted volume of 12 reads 0.
void PhotoView::SetVolumeLabel(int volume) {
  g_PhotoWnd.m_images[4].SetFrame(volume > 0 ? 1 : 0);
  WCHAR text[16];
  wsprintfW(text, u"%d", volume < 1 ? 0 : volume);
  g_PhotoWnd.SetLabelText(2, CString(text));
}

// Changes the icon only; the number in label 2 stays as it is.
void PhotoView::SetMuteIcon(int volume, BOOL redraw) {
  g_PhotoWnd.m_images[4].SetFrame(volume > 0 ? 1 : 0);
  if (redraw) g_PhotoWnd.RedrawImage(4);
}

// Frames run from 0 to 6. A level outside that range is ignored and the last frame stays.
void PhotoView::SetAntennaLevel(int frame) {
  if (frame >= 0 && frame < 7) g_PhotoWnd.m_images[0].SetFrame(frame);
}

void PhotoView::SetOptionIcons(int interval, int rotation, int caption) {
  g_PhotoWnd.m_images[5].SetFrame(interval);
  g_PhotoWnd.m_images[6].SetFrame(rotation);
  g_PhotoWnd.m_images[7].SetFrame(caption);
}

void PhotoView::SetClockLabels(const CString& date, const CString& time) {
  g_PhotoWnd.SetLabelText(0, date);
  g_PhotoWnd.SetLabelText(1, time);
  m_clockText = date + CString(u" ") + time;
}

// Keeps the joined text on every screen but touches the labels only on the folder and thumbnail
// screens, where they are visible.
void PhotoView::SetClockText(const CString& date, const CString& time) {
  m_clockText = date + CString(u" ") + time;
  int screen = g_PhotoData.m_iCurrentScreen;
  if (screen != PHOTO_SCREEN_FOLDERS && screen != PHOTO_SCREEN_THUMBNAILS) return;
  g_PhotoWnd.SetLabelText(0, date);
  g_PhotoWnd.SetLabelText(1, time);
  // While a picture or the loading screen covers the window, drawing the labels would put them on
  // top of it. Their text is already set, so the next full paint shows it.
  if (!g_PhotoWnd.m_hWnd || g_PhotoWnd.IsWholeWindowMode()) return;
  g_PhotoWnd.RedrawLabel(1);
  // Label 0 over the folder list's background, on the thumbnail screen too.
  g_PhotoWnd.RedrawLabelWithBackground(0, 242, 551, 14);
}

// Selects an item and scrolls to the start of its page. With 8 per page, item 11 is on page 1
// counted from 0, so the top becomes 8. If the selection fails, as it may on an empty list, index
// 0 still resets the top.
void PhotoView::SelectIndex(int i) {
  CDListCtrl& list = g_PhotoWnd.m_list;
  list.ClearSelection(FALSE);
  if (list.SelectItem(i, FALSE) && list.m_layout.m_nPerPage > 0)
    list.SetTopIndex(list.GetPageOfItem(i) * list.m_layout.m_nPerPage);
  else if (i == 0)
    list.SetTopIndex(0);
}

void PhotoView::UpdateListVisibility() {
  int screen = g_PhotoData.m_iCurrentScreen;
  // The folder list shows only while some storage is present.
  g_PhotoWnd.m_list.SetVisible((screen == PHOTO_SCREEN_FOLDERS && StoragePresent()) ||
                               screen == PHOTO_SCREEN_THUMBNAILS);
}

// Enabled only with entries in a visible list and a mode other than 2, so the list's visibility
// has to be settled before the call.
void PhotoView::UpdateSlideButton(int mode) {
  bool on = g_PhotoBrowseList.GetCount() > 0 && g_PhotoWnd.m_list.IsVisible() && mode != 2;
  g_PhotoWnd.m_buttons[2].SetDisabled(on ? 0 : 1);
}

// Repaints only when the list is visible and has entries; in the other case the button is disabled
// and redraw is ignored.
void PhotoView::UpdateDeleteButton(int mode, BOOL redraw) {
  if (g_PhotoBrowseList.GetCount() > 0 && g_PhotoWnd.m_list.IsVisible()) {
    g_PhotoWnd.m_buttons[3].SetDisabled(mode == 2 ? 1 : 0);
    if (redraw) Redraw();
  } else {
    g_PhotoWnd.m_buttons[3].SetDisabled(1);
  }
}

void PhotoView::UpdatePageButtons() {
  int n = g_PhotoBrowseList.GetCount();
  // Rounds up: 17 pictures give 2 + 1 = 3 pages. An empty list gives 0 pages, and both buttons are
  // then disabled.
  int pages = n / 8 + (n % 8 ? 1 : 0);
  // Counts from 1: a top index of 8 is page 2, where both buttons work if there are 3 pages, and
  // 16 is page 3, where the next button is disabled.
  int page = g_PhotoWnd.m_list.GetTopIndex() / 8 + 1;
  BYTE prevDisabled = 0, nextDisabled = 0;
  if (pages <= 1) prevDisabled = nextDisabled = 1;
  else if (page <= 1) prevDisabled = 1;
  else if (page >= pages) nextDisabled = 1;
  g_PhotoWnd.m_buttons[22].SetDisabled(prevDisabled);
  g_PhotoWnd.m_buttons[23].SetDisabled(nextDisabled);
}
