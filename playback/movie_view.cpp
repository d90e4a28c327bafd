// The movie screen: g_MovieWnd's 34 buttons, 9 images, 6 labels, progress bar,
// video window and list, its five layouts, and the status it shows.
#include <cstdio>

#include "kernel/debug.h"
#include "kernel/text.h"
#include "playback/movie.h"
#include "shell/general_config.h"
#include "shell/records.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "shell/views.h"
#include "user/timers.h"
#include "user/windows.h"


// g_MovieView decides what the screen shows and g_MovieWnd holds the controls it changes. Both are
// globals that the controller's code also uses directly, so a control index changed here has to be
// changed in the controller's calls too.
MovieView g_MovieView;
CUL2DWindow g_MovieWnd;

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr WCHAR kFont[] = u"DIR540";
// These counts size the control arrays and bound the loops in Init. The layouts and setters
// address controls by literal index, so a row added anywhere but at the end shifts those numbers.
constexpr int kButtonCount = 34, kImageCount = 9, kLabelCount = 6;
// Left, top, right and bottom, not width and height: 464 - 94 = 370 and 333 - 73 = 260, the size
// Init gives the animation's own rectangle.
constexpr RECT kMainVideo{94, 73, 464, 333};
constexpr RECT kHalfVideo{8, 107, 396, 383};

struct ButtonRow {
  int x, y, w, h;
  int tx, ty, tw, th;  // a touch rectangle of 0 width: the picture's own
  int normal0, pressed0, normal1, pressed1;  // set 1 only where two sets
  int disabled;  // -1 none
  bool key;
};

// A row's position is its button index. ApplyLayout shows 0 to 14 and 25 in main, 15 to 22 in
// option, 23 and 24 in delete and 26 to 33 in half, so the order of the rows must not change.
const ButtonRow kButtons[kButtonCount] = {
    {0, 404, 99, 76, 0, 0, 0, 0, 178, 179, -1, -1, 178, false},
    {101, 404, 98, 76, 0, 0, 0, 0, 174, 175, 176, 177, 176, false},
    {201, 404, 98, 76, 0, 0, 0, 0, 180, 181, -1, -1, 180, false},
    {301, 404, 98, 76, 0, 0, 0, 0, 162, 163, -1, -1, 162, false},
    {401, 404, 98, 76, 0, 0, 0, 0, 160, 161, -1, -1, 160, false},
    {501, 404, 98, 76, 0, 0, 0, 0, 168, 172, -1, -1, 168, false},
    {601, 404, 198, 76, 0, 0, 0, 0, 47, 48, -1, -1, 47, false},
    {18, 73, 47, 48, 0, 67, 80, 64, 98, 99, -1, -1, 98, true},
    {18, 139, 47, 48, 0, 132, 80, 64, 102, 103, -1, -1, 102, true},
    {18, 205, 47, 48, 0, 197, 80, 64, 96, 97, -1, -1, 96, true},
    {18, 271, 47, 48, 0, 262, 80, 64, 100, 101, -1, -1, 100, true},
    {18, 337, 47, 48, 0, 327, 80, 64, 104, 105, -1, -1, 104, true},
    {734, 77, 44, 93, 0, 0, 0, 0, 116, 117, -1, -1, 116, false},
    {734, 281, 44, 93, 0, 0, 0, 0, 114, 115, -1, -1, 114, false},
    {740, 0, 47, 42, 740, 0, 50, 42, 37, 38, -1, -1, 37, false},
    {0, 404, 398, 76, 0, 0, 0, 0, 75, 76, -1, -1, -1, false},
    {401, 404, 398, 76, 0, 0, 0, 0, 73, 74, -1, -1, -1, false},
    {323, 192, 52, 43, 0, 0, 0, 0, 169, 170, -1, -1, -1, true},
    {650, 192, 52, 43, 0, 0, 0, 0, 166, 167, -1, -1, -1, true},
    {323, 246, 52, 43, 0, 0, 0, 0, 169, 170, -1, -1, -1, true},
    {650, 246, 52, 43, 0, 0, 0, 0, 166, 167, -1, -1, -1, true},
    {323, 299, 52, 43, 0, 0, 0, 0, 169, 170, -1, -1, -1, true},
    {650, 299, 52, 43, 0, 0, 0, 0, 166, 167, -1, -1, -1, true},
    {252, 297, 135, 46, 0, 0, 0, 0, 88, 89, -1, -1, -1, false},
    {420, 297, 135, 46, 0, 0, 0, 0, 78, 79, -1, -1, -1, false},
    {501, 68, 58, 34, 0, 0, 0, 0, 44, 45, -1, -1, 44, false},
    {0, 0, 104, 50, 0, 0, 0, 0, 128, 129, -1, -1, -1, false},
    {299, 0, 104, 50, 0, 0, 0, 0, 135, 136, -1, -1, -1, false},
    {9, 58, 52, 43, 5, 54, 60, 50, 133, 134, -1, -1, -1, true},
    {338, 58, 52, 43, 334, 54, 60, 50, 131, 132, -1, -1, -1, true},
    {0, 404, 88, 76, 0, 0, 0, 0, 144, 145, 142, 143, 142, false},
    {102, 404, 58, 77, 0, 0, 0, 0, 146, 147, -1, -1, 146, false},
    {240, 404, 58, 77, 0, 0, 0, 0, 148, 149, -1, -1, 148, false},
    {312, 404, 88, 77, 0, 0, 0, 0, 187, 188, 184, 185, 184, false},
};

// Row 3 only holds its place, so that the images after it keep their indexes; Init skips it.
const CUL2DImageRow kImages[kImageCount] = {
    {410, 11, 23, 25, 7, 35, false},   {433, 11, 23, 25, 2, 63, true},   {456, 11, 23, 25, 2, 64, true},
    {0, 0, 0, 0, 0, 0, false},         {479, 11, 23, 25, 2, 62, true},   {435, 203, 155, 20, 3, 165, false},
    {473, 258, 79, 20, 2, 171, false}, {473, 312, 79, 20, 2, 171, false}, {240, 152, 319, 135, 1, 237, false},
};

// A COLORREF is laid out as 0x00BBGGRR, so 0xBFAC9A is blue BF, green AC and red 9A. Any theme but
// 2 and 3 takes the last colour.
COLORREF TimeColour(UINT theme) {
  if (theme == 2) return 0xBFAC9A;
  if (theme == 3) return 0x9C9CB8;
  return 0xA2E9C9;
}

// The timers are set on this window. It can still be null when neither source has one, which is
// why the callers test it before SetTimer.
HWND Frame() {
  if (g_ShellManager.m_hwndFrame) return g_ShellManager.m_hwndFrame;
  return UL2DGetMainWindow();
}

// UpdateWindow paints before it returns, so visibility, texts and the video mode must be set
// before this call or the old state is painted.
void Invalidate(BOOL erase) {
  if (!g_MovieWnd.m_hWnd) return;
  InvalidateRect(g_MovieWnd.m_hWnd, nullptr, erase);
  UpdateWindow(g_MovieWnd.m_hWnd);
}

// What moves is the movie window's parent, not the window itself, so the controls keep their
// coordinates.
void MoveFrame(int x, int y, int w, int h) {
  HWND parent = g_MovieWnd.m_hWnd ? GetParent(g_MovieWnd.m_hWnd) : nullptr;
  if (parent) MoveWindow(parent, x, y, w, h, TRUE);
}

// Both ends are included: first 23 and last 24 change two buttons.
void ShowButtons(int first, int last, BYTE on) {
  for (int i = first; i <= last; ++i) g_MovieWnd.m_buttons[i].SetVisible(on);
}

// The layouts' table: what each of main (0), option (1), delete (3) and half (4) shows.
void ApplyLayout(UINT layout) {
  CUL2DWindow& w = g_MovieWnd;
  // Layout 2, the full screen, has no flag of its own: ShowFullView does not come through here. A
  // value outside the four would set every flag false and take background 183.
  const bool main = layout == 0, option = layout == 1, del = layout == 3, half = layout == 4;
  w.SetBackgroundImage(main ? 159 : option ? 164 : del ? 39 : 183);
  ShowButtons(0, 14, main);
  w.m_buttons[25].SetVisible(main);
  if (!half) {
    ShowButtons(15, 22, option);
    for (int i : {5, 6, 7}) w.m_images[i].SetVisible(option);
    ShowButtons(23, 24, del);
  }
  ShowButtons(26, 33, half);
  w.m_labels[4].SetVisible(half);
  w.m_labels[5].SetVisible(half);
  for (int i : {0, 1, 2, 3}) w.m_labels[i].SetVisible(main);
  for (int i : {1, 2, 4}) w.m_images[i].SetVisible(main);
  if (!half) w.m_images[3].SetVisible(main);
  // Images 0 and 8 go off in every layout, so a layout change also takes down the loading picture
  // that ShowLoading put up.
  w.m_images[0].SetVisible(0);
  w.m_images[8].SetVisible(0);
  // Main and half leave the bar alone here, since SetupMainProgressBar and SetupPipProgressBar
  // show it again with that layout's own geometry.
  if (!main && !half) w.m_progress.SetVisible(0);
  w.m_list.SetVisible(main);
  w.m_animation.SetVisible(main || half);
}

// A negative amount would shrink it. The main bar {94, 347, 463, 355} grown by 10 gives {84, 337,
// 473, 365}, a larger area around a bar only 8 pixels high.
RECT Grown(const RECT& r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

}  // namespace

// Builds the window first, then its buttons, images, labels, video area, progress bar and list,
// all in the state of the main layout. FinishInit and the first paint come last, when every
// control has its pictures and position.
void MovieView::Init(HWND parent) {
  CUL2DWindow& w = g_MovieWnd;
  w.SetButtonDownMsg(WM_MOVIE_BUTTON_DOWN);
  w.SetButtonUpMsg(WM_MOVIE_BUTTON_UP);
  w.SetBackgroundImage(159);
  // When the window can't be created, m_hWnd is not set and none of the controls below are built.
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 8)) return;
  m_hWnd = w.m_hWnd;

  w.SetButtonCount(kButtonCount);
  for (int i = 0; i < kButtonCount; ++i) {
    const ButtonRow& r = kButtons[i];
    CUL2DButton& b = w.m_buttons[i];
    // The same set that ApplyLayout(0) shows; the two must agree, or the first screen differs from
    // a later return to main.
    b.SetVisible((i <= 14 || i == 25) ? 1 : 0);
    b.SetPos(r.x, r.y);
    b.SetSize(r.w, r.h);
    // The touch width alone decides for position and size. Row 7 has width 80, so its touch area
    // is 80 by 64 at 0, 67; row 0 has width 0, so it uses its picture's 99 by 76 at 0, 404.
    b.SetTouchPos(r.tw ? r.tx : r.x, r.tw ? r.ty : r.y);
    b.SetTouchSize(r.tw ? r.tw : r.w, r.tw ? r.th : r.h);
    // Only rows 1, 30 and 33 have a second set. SetPlayState switches it on 1 and 33,
    // SetPipMuteButton on 30.
    b.SetImageSetCount(r.normal1 >= 0 ? 2 : 1);
    b.SetImageSet(0, r.normal0, r.pressed0, r.normal0);
    if (r.normal1 >= 0) b.SetImageSet(1, r.normal1, r.pressed1, r.normal1);
    if (r.key) {
      b.SetKeyColor(kKey);
      b.SetTransparent(1);
    }
    if (r.disabled >= 0) b.SetDisabledImage(r.disabled);
  }
  // Set 1 is the one ShowStopped selects through SetPlayState(1), so both play buttons start as
  // stopped.
  w.m_buttons[1].SetImageSetIndex(1);
  w.m_buttons[33].SetImageSetIndex(1);

  w.SetImageCount(kImageCount);
  for (int i = 0; i < kImageCount; ++i) {
    if (i == 3) continue;
    CUL2DImage& m = w.m_images[i];
    PlaceImage(m, kImages[i], kKey);
    m.SetVisible(i == 1 || i == 2 || i == 4);
    // Frame 1 on images 6 and 7 is the off picture, as in SetSubtitleImage and SetResumeImage; it
    // stands until RefreshStatus reads the settings.
    m.SetFrame(i == 0 ? 6 : (i == 6 || i == 7) ? 1 : 0);
  }

  w.SetLabelCount(kLabelCount);
  struct LabelRow {
    int x, y, w, h;
    COLORREF c;
    int weight, height;
  };
  // Rows 0 and 1 are the date and time, 2 the general volume, 3 the movie volume in main, 4 the
  // file name and 5 the movie volume in half. The table is local and not static, because the time
  // colour is read from the theme when Init runs.
  const LabelRow labels[kLabelCount] = {
      {551, 14, 133, 22, 0xDFDFDF, 400, 20},
      {685, 14, 43, 22, TimeColour(g_MainThemeConfig.GetTheme()), 400, 20},
      {502, 14, 20, 22, 0xDFDFDF, 400, 20},
      {735, 219, 40, 28, 0x31E291, 400, 22},
      {73, 61, 253, 35, 0xD2D2D2, 700, 18},
      {199, 429, 38, 30, 0x2EE291, 700, 20},
  };
  for (int i = 0; i < kLabelCount; ++i) {
    const LabelRow& r = labels[i];
    CUL2DLabel& l = w.m_labels[i];
    l.SetRect(r.x, r.y, r.w, r.h);
    w.SetLabelDrawer(UINT(i));
    l.SetTransparent(1);
    l.SetFont(kFont, r.c, r.weight, r.height, 5);
    l.SetVisible(i <= 3);
  }
  w.m_labels[4].SetEllipsis(1);
  w.m_labels[4].SetText(CString());
  w.m_labels[5].SetText(CString(u"0"));

  CUL2DAnimation& video = w.m_animation;
  video.SetRect(94, 73, 370, 260);
  video.SetDrawer(&g_Skin);
  video.SetOwner(w.m_hWnd);
  video.SetMode(ANIM_MODE_IMAGE, 0);
  // ShowMainView and ShowPipView set this area again with the shell's key colour and their own
  // rectangle.
  video.SetupColorArea(0x100010, 0, kMainVideo);
  video.SetClickMsg(WM_MOVIE_VIDEO_TOUCH);
  video.SetVisible(1);

  w.SetWholeWindowColor(0);
  // The same message as a touch on the small video area, so the receiver gets one message whether
  // the video is small or fills the window.
  w.SetWholeWindowUpMsg(WM_MOVIE_VIDEO_TOUCH);
  // The callback keeps this object's pointer, so the object must outlive its use by the window. It
  // stays off until ApplyVideoMode enters layout 2.
  w.SetPaintCallback([this](CDC& dc) { return PaintFullScreen(dc); });
  w.EnablePaintCallback(0);

  SetupMainProgressBar();

  CDListCtrl& list = w.m_list;
  // The control works on the browser's list by pointer. The list being played is a separate one,
  // m_playList, so browsing does not disturb playback.
  list.SetMediaList(&g_MovieData.m_folderList);
  list.SetRect(501, 113, 217, 262);
  list.SetVisible(TRUE);
  list.SetDrawer(&g_Skin);
  list.SetItemClickMsg(WM_MOVIE_FILE_ENTRY);
  list.SetFolderClickMsg(WM_MOVIE_FOLDER_ENTRY);
  list.SetOwner(&w);
  list.m_nBackImage = 154;
  list.m_nKind = LIST_KIND_VIDEO;
  list.m_bShowExtra = 0;
  list.SetScrollMode(0);
  // The same 6 is passed to SetListPageTop wherever an entry is brought into view; change them
  // together.
  list.m_layout.m_nPerPage = 6;
  list.m_layout.m_rcCell = CRect(501, 120, 501 + 179, 120 + 46);
  list.m_layout.m_bFlag = 0;
  list.m_layout.m_bNumberFiles = 1;
  list.m_layout.CreateTextFields(2);
  // The second rectangle starts at 531, to the right of the folder picture, which ends at 505 + 19
  // = 524.
  const CRect textRects[2] = {CRect(509, 126, 509 + 172, 126 + 24), CRect(531, 126, 531 + 152, 126 + 35)};
  for (int i = 0; i < 2; ++i) {
    CDListTextField& t = list.m_layout.m_textFields[i];
    t.m_rect = textRects[i];
    t.SetColors(0xD2D2D2, 0x31E291, 0x31E291);
    t.m_font.Set(kFont, 0xD2D2D2, 400, 18, 4);
  }
  list.m_layout.CreateImageFields(2);
  CDListImageField& dir = list.m_layout.m_imageFields[1];
  dir.m_rect = CRect(505, 130, 505 + 19, 130 + 15);
  // One picture serves all three states.
  dir.m_images[0] = dir.m_images[1] = dir.m_images[2] = 46;
  dir.m_fromEntry = 1;
  dir.m_transparent = 1;
  dir.m_key = kKey;
  CDListScrollBar& bar = list.m_scrollBar;
  bar.m_rect = CRect(691, 113, 691 + 27, 113 + 262);
  bar.m_barImage = 109;
  bar.m_trackRect = bar.m_rect;
  // Ten pixels wider on each side than the bar. The left edge is 681, just past the row cells'
  // right edge of 501 + 179 = 680, so the two areas don't overlap.
  bar.m_touchRect = CRect(691 - 10, 113 - 10, 691 + 27 + 10, 113 + 262 + 10);
  bar.m_thumbRect = CRect(691, 113, 691 + 27, 113 + 55);
  bar.m_thumbImages.Set(110, 110, 110);
  bar.m_thumbImageRect = CRect(0, 0, 51, 51);

  // A stored mode of 1 or 3 changes nothing here, since ApplyVideoMode returns for those.
  ApplyVideoMode(g_MovieData.m_nScreenMode);
  FinishInit();
  Invalidate(FALSE);
}

void MovieView::FinishInit() {
  g_ShellManager.SaveGeneralMovieConfig();
  // The converted text is a temporary that lives until the whole call ends, so its c_str() stays
  // valid while it is printed.
  platform::DebugPrintf("\nLast File Playing: %s at %i\n", WideToUtf8(g_GeneralMovieConfig.GetLastFile()).c_str(),
                        int(g_MovieTime.GetPosition()));
  g_MovieWnd.m_images[5].SetFrame(int(g_GeneralMovieConfig.GetRepeatMode()));
}

// Main and half share one bar object, so each layout must run its own setup on entry. Here the two
// time texts are 90 wide below the bar, flush with its ends: 94 to 184 and 373 to 463.
void MovieView::SetupMainProgressBar() {
  CUL2DProgressBar& p = g_MovieWnd.m_progress;
  const RECT bar{94, 347, 94 + 369, 347 + 8};
  p.SetVisible(1);
  p.SetRect(bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top);
  p.SetSeekMsg(WM_MOVIE_PROGRESS);
  p.SetDrawer(&g_Skin);
  p.SetKeyColor(kKey);
  p.SetTransparent(1);
  p.SetTimeLabels(1, 2, RECT{94, 364, 94 + 90, 364 + 22}, RECT{373, 364, 373 + 90, 364 + 22}, 0x545454, 0x545454, 5, 5,
                  kFont, 16, 400);
  p.SetBarImages(bar, Grown(bar, 10), 157, 182, 36);
}

void MovieView::SetupPipProgressBar() {
  CUL2DProgressBar& p = g_MovieWnd.m_progress;
  const RECT bar{56, 391, 56 + 289, 391 + 3};
  p.SetVisible(1);
  p.SetRect(bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top);
  p.SetSeekMsg(WM_MOVIE_PROGRESS);
  p.SetDrawer(&g_Skin);
  p.SetKeyColor(kKey);
  p.SetTransparent(1);
  p.SetTimeLabels(1, 2, RECT{10, 388, 10 + 41, 388 + 11}, RECT{350, 388, 350 + 41, 388 + 11}, 0xFFFFFF, 0xFFFFFF, 5, 5,
                  kFont, 13, 400);
  // Zeros replace the picture numbers that the main setup left in the shared bar, before the
  // colours for this layout are set.
  p.SetBarImages(bar, Grown(bar, 10), 0, 0, 0);
  p.SetBarColors(bar, Grown(bar, 10), 0xC3C3C3, 0x87DE24);
}

// Also the way back from full screen and half: the frame is moved to the origin, the video area
// gets its main rectangle and ApplyVideoMode(0) ends whole-window mode, all before the final
// repaint.
void MovieView::ShowMainView() {
  CUL2DWindow& w = g_MovieWnd;
  g_MovieData.m_nScreenMode = 0;
  // Undoes ShowPipView, which moves the same parent window to x = 400.
  MoveFrame(0, 0, 800, 480);
  ApplyLayout(0);
  SetupMainProgressBar();
  w.m_list.SetVisible(TRUE);
  w.m_animation.SetVisible(1);
  SetClockText(g_ShellManager.GetDateText(), g_ShellManager.GetTimeText());
  w.m_animation.SetupColorArea(g_ShellManager.GetKeyColor(), 0, kMainVideo);
  ApplyVideoMode(0);
  // With playback under way the video has to follow the layout too. The reveal timer is set on the
  // frame; setting it again with the same id restarts the 300 ms.
  if (g_MoviePlayCtl.GetPlayState() != 0) {
    g_MovieController.ApplyVideoRect(0);
    if (HWND frame = Frame()) SetTimer(frame, MOVIE_TIMER_REVEAL, 300, nullptr);
    g_MovieController.m_bShown = 1;
  }
  Invalidate(TRUE);
}

void MovieView::ShowOptionView() {
  g_MovieData.m_nScreenMode = 1;
  ApplyLayout(1);
  Invalidate(TRUE);
}

void MovieView::ShowDeleteView() {
  CString last(g_GeneralMovieConfig.GetLastFile());
  // Leaves before anything is changed, so the current layout stays when there is no last file to
  // delete.
  if (!PathExists(last.GetString())) return;
  g_MovieData.m_nScreenMode = 3;
  ApplyLayout(3);
  Invalidate(TRUE);
}

// Neither this nor ShowFullView writes m_nScreenMode, and UpdateProgress draws the half layout's
// band only while that value is 4.
void MovieView::ShowPipView() {
  CUL2DWindow& w = g_MovieWnd;
  w.SetBackgroundImage(183);
  // SWP_NOSIZE makes the two zero sizes ignored, so the parent only moves, to the right half of
  // the 800 wide screen.
  if (HWND parent = w.m_hWnd ? GetParent(w.m_hWnd) : nullptr)
    SetWindowPos(parent, nullptr, 400, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  if (HWND frame = Frame()) SetTimer(frame, MOVIE_TIMER_SCREEN_IDLE, 3000, nullptr);
  ApplyLayout(4);
  SetupPipProgressBar();
  w.m_list.SetVisible(FALSE);
  w.m_animation.SetVisible(1);
  w.m_animation.SetupColorArea(g_ShellManager.GetKeyColor(), 0, kHalfVideo);
  w.m_labels[5].SetRect(199, 429, 38, 30);
  // Init gave this label height 20; the half layout raises it to 26.
  w.m_labels[5].SetFont(kFont, 0x2EE291, 700, 26, 5);
  ApplyVideoMode(4);
  SetPipMuteButton(int(g_GeneralMovieConfig.GetVolume()), g_GeneralMovieConfig.IsMute());
  Redraw();
}

// The mode is switched before Invalidate, because that paints at once and PaintFullScreen fills
// only in whole-window mode.
void MovieView::ShowFullView() {
  g_MovieWnd.m_progress.SetVisible(0);
  g_MovieWnd.m_animation.SetVisible(0);
  ApplyVideoMode(2);
  Invalidate(TRUE);
  if (HWND frame = Frame()) SetTimer(frame, MOVIE_TIMER_SCREEN_IDLE, 3000, nullptr);
}

// The repaint is immediate, so the picture is on the screen before the caller goes on to start its
// worker.
void MovieView::ShowLoading() {
  CUL2DWindow& w = g_MovieWnd;
  w.SetBackgroundImage(159);
  for (int i : {1, 2, 3, 4, 8}) w.m_images[i].SetVisible(1);
  Invalidate(FALSE);
}

// Only flags change here. The loading picture leaves the screen at the next paint, which
// OnWorkerDone forces after the hold.
void MovieView::HideLoading() {
  CUL2DWindow& w = g_MovieWnd;
  w.SetBackgroundImage(159);
  w.m_images[0].SetVisible(0);
  for (int i : {1, 2, 3, 4}) w.m_images[i].SetVisible(1);
  w.m_images[8].SetVisible(0);
}

// Whole-window mode and the paint callback are switched together and must not drift apart. Layouts
// 1 and 3 return early and keep whatever mode is set.
void MovieView::ApplyVideoMode(UINT layout) {
  if (layout != 0 && layout != 2 && layout != 4) return;
  const BYTE full = layout == 2;
  g_MovieWnd.SetWholeWindowMode(full);
  g_MovieWnd.EnablePaintCallback(full);
}

int MovieView::PaintFullScreen(CDC& dc) {
  if (!g_MovieWnd.IsWholeWindowMode()) return 0;
  const bool video = g_MovieWnd.m_animation.GetMode() == ANIM_MODE_VIDEO;
  // The key colour is used only while the animation is in video mode; otherwise the full screen is
  // plain black.
  dc.FillSolidRect(0, 0, 800, 480, video ? g_ShellManager.GetKeyColor() : RGB(0, 0, 0));
  return 0;
}

// Two volumes are kept apart: label 2 and image 4 follow the general settings, labels 3 and 5 the
// movie's own.
void MovieView::RefreshStatus() {
  SetSDIcon(g_StorageStatus.IsSDCardPresent() ? 1 : 0);
  SetUSBIcon(g_StorageStatus.GetUSBStatus(1));
  SetVolumeText(g_GeneralConfigData.IsMute() ? 1 : 0, int(g_GeneralConfigData.GetVolume()));
  CString time = g_ShellManager.GetTimeText();
  CString date = g_ShellManager.GetDateText();
  SetDateTimeText(date, time);
  SetMovieVolumeText(int(g_GeneralMovieConfig.GetVolume()));
  SetResumeImage(g_GeneralMovieConfig.IsResumeOn());
  SetSubtitleImage(g_GeneralMovieConfig.IsSubtitleOn());
  SetRepeatImage(g_GeneralMovieConfig.GetRepeatMode());
}

// Only exactly 1 counts as present; any other value gives frame 1. The USB icon follows the same
// rule.
void MovieView::SetSDIcon(BYTE present) { g_MovieWnd.m_images[1].SetFrame(present == 1 ? 0 : 1); }
void MovieView::SetUSBIcon(BYTE attached) { g_MovieWnd.m_images[2].SetFrame(attached == 1 ? 0 : 1); }

// Mute wins over the number: volume 12 unmuted gives "12" and frame 1, while volume 12 muted gives
// "0" and frame 0, the same as volume 0.
void MovieView::SetVolumeText(BYTE mute, int volume) {
  CUL2DWindow& w = g_MovieWnd;
  if (mute) {
    w.m_labels[2].SetText(CString(u"0"));
    w.m_images[4].SetFrame(0);
    return;
  }
  w.m_labels[2].SetText(CString(IntToText(volume)));
  w.m_images[4].SetFrame(volume != 0 ? 1 : 0);
}

void MovieView::RedrawVolume() {
  g_MovieWnd.RedrawLabel(2);
  g_MovieWnd.RedrawImage(4);
}

// Both layouts' labels are written, visible or not, so a layout change shows the current number
// without another call.
void MovieView::SetMovieVolumeText(int volume) {
  CString text(IntToText(volume));
  g_MovieWnd.m_labels[3].SetText(text);
  g_MovieWnd.m_labels[5].SetText(text);
}

void MovieView::SetClockText(CString date, CString time) { SetDateTimeText(date, time); }

void MovieView::SetDateTimeText(const CString& date, const CString& time) {
  g_MovieWnd.m_labels[0].SetText(date);
  g_MovieWnd.m_labels[1].SetText(time);
  m_clockText = date + CString(u" ") + time;
}

// Buttons 1 and 33 are the same control in main and in half, so they are kept in step. Values
// other than 0 and 1 are ignored.
void MovieView::SetPlayState(int state) {
  if (state != 0 && state != 1) return;
  g_MovieWnd.m_buttons[1].SetImageSetIndex(state);
  g_MovieWnd.m_buttons[33].SetImageSetIndex(state);
}

void MovieView::RedrawPlayButtons() {
  g_MovieWnd.RedrawButton(1);
  g_MovieWnd.RedrawButton(33);
}

void MovieView::ShowStopped(BYTE repaint) {
  // In full screen the animation's mode is left alone, so PaintFullScreen goes on choosing its
  // fill by the mode that was set.
  if (!g_MovieWnd.IsWholeWindowMode()) g_MovieWnd.m_animation.SetMode(ANIM_MODE_IMAGE, repaint == 1);
  SetPlayState(1);
}

// A negative time means keep the old one. Times are stored even when nothing can be drawn, so the
// bar is right when it is next shown. The band is composed in memory and copied in one step, which
// avoids flicker.
void MovieView::UpdateProgress(int elapsed, int total) {
  CUL2DWindow& w = g_MovieWnd;
  CUL2DProgressBar& p = w.m_progress;
  if (elapsed >= 0) p.SetElapsedTime(elapsed);
  if (total >= 0) p.SetTotalTime(total);
  if (!p.IsVisible() || !w.m_hWnd) return;
  int x, y, width, height, background;
  switch (g_MovieData.m_nScreenMode) {
    // The band takes in the bar and both time texts, which end at 364 + 22 = 386 = 342 + 44. With
    // the bar at 94, 347 the draw offset is -9, -5.
    case 0: x = 85, y = 342, width = 387, height = 44, background = 159; break;
    case 4: x = 10, y = 388, width = 340, height = 11, background = 183; break;
    default: return;
  }
  HDC client = GetDC(w.m_hWnd);
  if (!client) return;
  {
    CDC window;
    window.Attach(client);
    CUL2DMemDC band;
    band.Create(window, width, height);
    g_Skin.DrawImagePart(&band, background, 0, 0, width, height, x, y, SRCCOPY);
    // The band's origin in the bar's own frame: only a local draw moves the time texts too.
    p.DrawOffset(&band, x - p.GetX(), y - p.GetY(), TRUE);
    g_Skin.BlitDC(&window, x, y, width, height, &band, 0, 0, SRCCOPY, 0);
    // The DC came from GetDC and must go back through ReleaseDC. Without the detach, the CDC's
    // destructor would delete it first.
    window.Detach();
  }
  ReleaseDC(w.m_hWnd, client);
}

// The repeat mode is used directly as the frame number, so the picture's frames must be in the
// order of the modes.
void MovieView::SetRepeatImage(UINT mode) { g_MovieWnd.m_images[5].SetFrame(int(mode)); }
void MovieView::SetSubtitleImage(BYTE on) { g_MovieWnd.m_images[6].SetFrame(on ? 0 : 1); }
void MovieView::SetResumeImage(BYTE on) { g_MovieWnd.m_images[7].SetFrame(on ? 0 : 1); }
void MovieView::RedrawRepeatImage() { g_MovieWnd.RedrawImage(5); }
void MovieView::RedrawSubtitleImage() { g_MovieWnd.RedrawImage(6); }
void MovieView::RedrawResumeImage() { g_MovieWnd.RedrawImage(7); }

// Volume 0 selects set 1 and disables the button. Volume 10 with mute on also selects set 1 but
// leaves it enabled, so mute can still be taken off.
void MovieView::SetPipMuteButton(int volume, BYTE mute) {
  CUL2DButton& b = g_MovieWnd.m_buttons[30];
  b.SetImageSetIndex(volume != 0 && mute != 1 ? 0 : 1);
  b.SetDisabled(volume == 0 ? 1 : 0);
}

void MovieView::Redraw() {
  if (!g_MovieWnd.m_hWnd) return;
  InvalidateRect(g_MovieWnd.m_hWnd, nullptr, TRUE);
  UpdateWindow(g_MovieWnd.m_hWnd);
}

void MovieView::RedrawList() { g_MovieWnd.RedrawList(); }

// The text is dropped, not kept for later, when no video is being shown.
void MovieView::ShowSubtitle(LPCWSTR text) {
  if (g_MovieWnd.m_animation.GetMode() != ANIM_MODE_VIDEO) return;
  SetSubtitleText(text);
}

void MovieView::SetSubtitleText(LPCWSTR text) {
  CString line(text ? text : u"");
  // The same line sent again costs no repaint of the video area.
  if (line == g_MovieData.m_subtitle) return;
  g_MovieData.m_subtitle = line;
  // The literal text "(null)" is stored but does not trigger a redraw.
  if (line != CString(u"(null)")) g_MovieWnd.RedrawAnimation();
}

// The reference is to the shared text, which the next SetSubtitleText changes; copy it to keep it.
const CString& MovieView::GetSubtitle() const { return g_MovieData.m_subtitle; }

CString MovieView::GetVolumeText() const {
  CString text;
  g_MovieWnd.m_labels[2].GetText(text);
  return text;
}

void MovieView::RedrawSDIcon() { g_MovieWnd.RedrawImage(1); }
void MovieView::RedrawUSBIcon() { g_MovieWnd.RedrawImage(2); }

void MovieView::RedrawMovieVolumeText() {
  if (g_MovieWnd.m_labels[3].IsVisible()) g_MovieWnd.RedrawLabel(3);
  if (g_MovieWnd.m_labels[5].IsVisible()) g_MovieWnd.RedrawLabel(5);
}

void MovieView::RedrawClock() {
  g_MovieWnd.RedrawLabel(0);
  g_MovieWnd.RedrawLabel(1);
}

void MovieView::RedrawLcdOffButton() { g_MovieWnd.RedrawButton(6); }
void MovieView::RedrawProgress() { g_MovieWnd.RedrawProgressBar(); }
void MovieView::RedrawPipMuteButton() { g_MovieWnd.RedrawButton(30); }

// Changes only the icon and does not look at mute, unlike SetVolumeText.
void MovieView::SetVolumeIcon(int volume, BYTE repaint) {
  g_MovieWnd.m_images[4].SetFrame(volume > 0 ? 1 : 0);
  if (repaint == 1) g_MovieWnd.RedrawImage(4);
}

void MovieView::HideVideoArea() {
  g_MovieWnd.m_animation.SetVisible(0);
  Redraw();
}

void MovieView::ShowVideoArea() {
  g_MovieWnd.m_animation.SetVisible(1);
  Redraw();
  // The mode can change what the window paints, hence a second redraw after it.
  ApplyVideoMode(g_MovieData.m_nScreenMode);
  Redraw();
}

// A null array changes nothing and indexes outside 0 to 33 are skipped, so a bad entry can't reach
// past the button array.
void MovieView::DisableButtons(const int* indexes, int count) {
  for (int i = 0; indexes && i < count; ++i)
    if (indexes[i] >= 0 && indexes[i] < kButtonCount) g_MovieWnd.m_buttons[indexes[i]].SetDisabled(1);
}

void MovieView::EnableButtons(const int* indexes, int count) {
  for (int i = 0; indexes && i < count; ++i)
    if (indexes[i] >= 0 && indexes[i] < kButtonCount) g_MovieWnd.m_buttons[indexes[i]].SetDisabled(0);
}

namespace {
constexpr int kQuickButtons[6] = {7, 8, 9, 10, 11, 14};
}

void MovieView::DisableQuickButtons() { DisableButtons(kQuickButtons, 6); }
void MovieView::EnableQuickButtons() { EnableButtons(kQuickButtons, 6); }

void MovieView::SetFmCaption(BYTE on) {
  if (on == 1) {
    g_MovieWnd.m_buttons[6].SetImageSetIndex(1);
    CString text;
    // "%.1f" takes a double and keeps one decimal: 98.5 becomes "98.5MHz".
    text.Format(u"%.1fMHz", double(g_GeneralConfigData.GetFmFrequency()));
    g_MovieWnd.SetButtonCaption(6, text);
  } else if (on == 0) {
    g_MovieWnd.m_buttons[6].SetImageSetIndex(0);
    g_MovieWnd.SetButtonCaption(6, CString());
  }
}

void MovieView::SetFileName(const CString& name) {
  g_MovieWnd.m_labels[4].SetText(name);
  if (g_MovieWnd.m_labels[4].IsVisible()) g_MovieWnd.RedrawLabel(4);
}
