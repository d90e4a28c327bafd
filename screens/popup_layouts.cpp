// The popup window's elements and the layout of each popup kind.
#include "screens/popups.h"
#include "shell/views.h"
#include "user/windows.h"

namespace {
// popup.cpp holds the same three numbers, and PopupController::OnMessage switches on them, so a
// change here must be made there too.
constexpr UINT kTouchUp = 9701, kButtonDown = 9702, kButtonUp = 9703;
constexpr int kBackground = 77, kBackgroundHalf = 90;
constexpr COLORREF kWhiteKey = RGB(255, 255, 255);

struct ButtonRow {
  int x, normal, pressed, disabled;  // y is 304 for all; -1: no disabled picture
};
// By button index.
constexpr ButtonRow kButtons[29] = {
    {325, 80, 81, 80},  {267, 88, 89, -1},  {400, 78, 79, -1},  {325, 80, 81, -1},  {267, 88, 89, -1},
    {400, 78, 79, -1},  {325, 80, 81, -1},  {325, 80, 81, -1},  {325, 80, 81, 80},  {325, 80, 81, 80},
    {325, 80, 81, 80},  {325, 80, 81, 80},  {325, 80, 81, -1},  {325, 80, 81, -1},  {245, 80, 81, 80},
    {245, 80, 81, 80},  {440, 82, 83, 82},  {440, 82, 83, 82},  {483, 91, 92, 91},  {483, 91, 92, 91},
    {647, 93, 94, 93},  {647, 93, 94, 93},  {325, 80, 81, 80},  {325, 80, 81, 80},  {325, 80, 81, 80},
    {325, 80, 81, 80},  {325, 80, 81, 80},  {267, 88, 89, -1},  {400, 78, 79, -1},
};

struct PictureRow {
  int skin, frames, x, y, w, h;
  bool whiteKey;
};
// The row number is the picture number given to Apply. Rows 2, 4 and 5 use the same skin at
// different places.
constexpr PictureRow kPictures[14] = {
    {84, 1, 168, 200, 458, 100, false}, {111, 2, 175, 200, 343, 81, true}, {271, 4, 175, 200, 343, 81, true},
    {272, 2, 175, 200, 343, 81, true},  {271, 4, 175, 203, 343, 81, true}, {271, 4, 175, 220, 343, 81, true},
    {85, 1, 169, 200, 458, 100, true},  {86, 1, 169, 200, 458, 100, true}, {87, 1, 169, 200, 458, 100, true},
    {95, 1, 435, 200, 340, 100, true},  {31, 1, 176, 202, 279, 48, false}, {32, 1, 170, 202, 350, 42, false},
    {305, 1, 168, 195, 433, 73, false}, {291, 1, 168, 175, 458, 100, false},
};
}  // namespace

void PopupView::Init(HWND parent) {
  CUL2DWindow& w = g_PopupWnd;
  w.SetUpMsg(kTouchUp);
  w.SetButtonDownMsg(kButtonDown);
  w.SetButtonUpMsg(kButtonUp);
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 256)) return;
  w.SetBackgroundImage(kBackground);
  // Must match the size of kButtons, the loop in Apply and the one that releases the buttons when
  // PopupController's input lock ends.
  w.SetButtonCount(29);
  for (int i = 0; i < 29; ++i) {
    const ButtonRow& r = kButtons[i];
    CUL2DButton& b = w.m_buttons[i];
    b.SetPos(r.x, 304);
    b.SetSize(133, 46);
    b.SetTouchPos(r.x, 304);
    b.SetTouchSize(133, 46);
    b.SetImageSetCount(1);
    b.SetImageSet(0, r.normal, r.pressed, r.normal);
    // Rows with -1 get no disabled picture at all.
    if (r.disabled >= 0) b.SetDisabledImage(r.disabled);
    b.SetVisible(0);
  }
  w.SetImageCount(14);
  for (int i = 0; i < 14; ++i) {
    const PictureRow& r = kPictures[i];
    CUL2DImage& m = w.m_images[i];
    m.SetPos(r.x, r.y);
    m.SetSize(r.w, r.h);
    m.SetFrameCount(r.frames);
    m.SetImage(r.skin);
    m.SetFrame(0);
    if (r.whiteKey) {
      m.SetKeyColor(kWhiteKey);
      m.SetTransparent(1);
    }
    m.SetVisible(0);
  }
}

// The new place lasts until the next move, as Apply does not restore the one from the table.
// Layouts 6 and 12 share picture 5 at y 175 and y 200, so each moves it before it shows.
void PopupView::MovePicture(UINT i, int x, int y) { g_PopupWnd.m_images[i].SetPos(x, y); }

// Sets every button and picture anew, so nothing of the previous layout stays up except button 23
// when the caller asks to keep it. UpdateWindow paints before returning, so the new layout is on
// the screen even if the caller then sleeps or works on.
void PopupView::Apply(int background, int picture, std::initializer_list<int> buttons, bool keepButton23) {
  CUL2DWindow& w = g_PopupWnd;
  w.SetBackgroundImage(background);
  for (int i = 0; i < 29; ++i) {
    if (keepButton23 && i == 23) continue;
    bool show = false;
    for (int b : buttons) show = show || b == i;
    w.m_buttons[i].SetVisible(show ? 1 : 0);
  }
  for (int i = 0; i < 14; ++i) w.m_images[i].SetVisible(i == picture ? 1 : 0);
  // Without a window the visibility is still set, and only the repaint is left out.
  if (!w.m_hWnd) return;
  InvalidateRect(w.m_hWnd, nullptr, TRUE);
  UpdateWindow(w.m_hWnd);
}

void PopupView::ShowLayout0() { Apply(kBackground, 0, {0}); }
void PopupView::ShowLayout1() { Apply(kBackground, 3, {1, 2}); }
void PopupView::ShowLayout2() { Apply(kBackground, 3, {4, 5}); }
void PopupView::ShowLayout3() { Apply(kBackground, 3, {4, 5}); }
void PopupView::ShowLayout5() { Apply(kBackground, 4, {6}); }
void PopupView::ShowLayout6() {
  MovePicture(5, 170, 175);
  Apply(kBackground, 5, {7});
}
void PopupView::ShowLayout7() { Apply(kBackground, 6, {8}); }
void PopupView::ShowLayout8() { Apply(kBackground, 6, {9}); }
void PopupView::ShowLayout9() { Apply(kBackground, 6, {10}); }
void PopupView::ShowLayout10() { Apply(kBackground, 6, {11}); }
void PopupView::ShowLayout11() { Apply(kBackground, 7, {12}); }
void PopupView::ShowLayout12() {
  MovePicture(5, 170, 200);
  Apply(kBackground, 5, {13});
}
// Both directions show the same background and picture and differ only in their buttons. 14 and 16
// stand for forward, 15 and 17 for backward, which is how OnButton knows what to do next.
void PopupView::ShowLayout13(BYTE backward) {
  if (backward) Apply(kBackground, 8, {15, 17}, true);
  else Apply(kBackground, 8, {14, 16}, true);
}
void PopupView::ShowLayout15(BYTE backward) {
  if (backward) Apply(kBackgroundHalf, 9, {19, 21});
  else Apply(kBackgroundHalf, 9, {18, 20});
}
void PopupView::ShowLayout17(BYTE backward) { Apply(kBackground, 8, {backward ? 23 : 22}); }
void PopupView::ShowLayout19() { Apply(kBackground, 10, {24}); }
void PopupView::ShowLayout20() { Apply(kBackground, 11, {25}); }
void PopupView::ShowLayout21() { Apply(kBackground, 12, {26}); }
void PopupView::ShowLayout22() { Apply(kBackground, 13, {27, 28}); }
// Replaces the question of layout 1 once FactoryReset is through. The popup's kind is not changed,
// so OnOkKey tells the two apart by whether button 1 is visible.
void PopupView::ShowResetDoneLayout() {
  MovePicture(2, 170, 200);
  Apply(kBackground, 2, {3});
}
void PopupView::ShowCannotUpgradeLayout() {
  MovePicture(4, 170, 203);
  Apply(kBackground, 4, {6, 13});
}
