// Every standard control in its states on one 800x480 dialog, written as a
// PNG for people to look over (build/tests/platform/user/controls_sheet.png;
// a copy is kept in docs/controls/). The checks pin what each state must show.
#include "device_test.h"
#include "gdi/screen.h"
#include "user/controls.h"
#include "user/dialogs.h"
#include "user/input.h"
#include "user/resources.h"
#include "user/screen.h"
#include "user_test_support.h"
#include "windows.h"

namespace {

constexpr UINT kSheet = 960;
// The two radio ids must stay next to each other, with kRadioOff first, because CheckRadioButton
// takes them as a range.
enum : int {
  kStLeft = 200, kStCentre, kStBorder, kStEdge, kStFrame, kStBitmap,
  kPush = 220, kPushed, kDefault, kDisabled, kMultiline,
  kGroup = 240, kRadioOff, kRadioOn, kCheckOff, kCheckOn, kCheckGrey,
  kEdit = 260, kEditFocus, kEditOff, kEditRo, kBuddy, kSpin,
  kList = 280, kProgress0, kProgress40, kProgress100, kProgressBlocks,
};

// The initialiser runs before main, so the template is registered when the test asks for it. The
// bool exists just to make that happen.
const bool kTemplates = [] {
  platform::user::ResourceTable t;
  platform::user::DialogTemplate d{u"Controls", WS_POPUP | WS_VISIBLE, 0, 0, 320, 202, {}};
  // Order matters: UDS_AUTOBUDDY ties the up-down to the item before it, so kSpin must directly
  // follow kBuddy. WS_GROUP on the first radio button and on the first check box marks where the
  // radio group begins and ends.
  d.items = {
      {u"static", kStLeft, u"Static, left", SS_LEFT, 4, 4, 48, 17},
      {u"static", kStCentre, u"Centred", SS_CENTER, 56, 4, 48, 17},
      {u"static", kStBorder, u"Border", SS_CENTER | WS_BORDER, 108, 4, 48, 17},
      {u"static", kStEdge, u"Static edge", SS_CENTER, 160, 4, 48, 17, WS_EX_STATICEDGE},
      {u"static", kStFrame, u"Modal frame", SS_CENTER, 212, 4, 48, 17, WS_EX_DLGMODALFRAME},
      {u"static", kStBitmap, u"", SS_BITMAP, 264, 4, 48, 17},
      {u"button", kPush, u"Push", BS_PUSHBUTTON, 4, 29, 56, 22},
      {u"button", kPushed, u"Pushed", BS_PUSHBUTTON, 64, 29, 56, 22},
      {u"button", kDefault, u"Default", BS_DEFPUSHBUTTON, 124, 29, 56, 22},
      {u"button", kDisabled, u"Disabled", BS_PUSHBUTTON | WS_DISABLED, 184, 29, 56, 22},
      {u"button", kMultiline, u"TW9900\nNTSC", BS_PUSHBUTTON | BS_MULTILINE, 244, 29, 56, 22},
      {u"button", kGroup, u"Group box", BS_GROUPBOX, 4, 55, 312, 29},
      {u"button", kRadioOff, u"Radio", BS_AUTORADIOBUTTON | WS_GROUP, 8, 65, 56, 13},
      {u"button", kRadioOn, u"Radio, on", BS_AUTORADIOBUTTON, 68, 65, 56, 13},
      {u"button", kCheckOff, u"Check", BS_AUTOCHECKBOX | WS_GROUP, 128, 65, 56, 13},
      {u"button", kCheckOn, u"Check, on", BS_AUTOCHECKBOX, 188, 65, 56, 13},
      {u"button", kCheckGrey, u"Off, on", BS_AUTOCHECKBOX | WS_DISABLED, 248, 65, 56, 13},
      {u"edit", kEdit, u"Edit text", WS_BORDER, 4, 91, 56, 11},
      {u"edit", kEditFocus, u"-42", WS_BORDER, 64, 91, 56, 11},
      {u"edit", kEditOff, u"Disabled", WS_BORDER | WS_DISABLED, 124, 91, 56, 11},
      {u"edit", kEditRo, u"Read-only", WS_BORDER | ES_READONLY, 184, 91, 56, 11},
      {u"edit", kBuddy, u"128", WS_BORDER, 244, 91, 56, 11},
      {UPDOWN_CLASS, kSpin, u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 10, 12},
      {u"listbox", kList, u"", WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY, 4, 109, 120, 89},
      {PROGRESS_CLASS, kProgress0, u"", PBS_SMOOTH | WS_BORDER, 132, 114, 176, 12},
      {PROGRESS_CLASS, kProgress40, u"", PBS_SMOOTH | WS_BORDER, 132, 135, 176, 12},
      {PROGRESS_CLASS, kProgress100, u"", PBS_SMOOTH | WS_BORDER, 132, 156, 176, 12},
      {PROGRESS_CLASS, kProgressBlocks, u"", WS_BORDER, 132, 177, 176, 12},
  };
  t.dialogs.push_back({kSheet, d});
  platform::user::AddResources(t);
  return true;
}();

// TRUE for WM_INITDIALOG leaves the first focus to the dialog manager; FALSE leaves other messages
// to its default handling.
INT_PTR CALLBACK SheetProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

class ContactSheet : public hutest::DeviceTest {};

TEST_F(ContactSheet, EveryControlInItsStates) {
  // A modeless dialog returns at once, so the test can put the controls into their states before
  // anything is measured.
  HWND d = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kSheet), nullptr, SheetProc, 0);
  ASSERT_NE(d, nullptr);
  // A 120x40 bitmap: a red and a blue half.
  std::vector<uint32_t> bits(120 * 40);
  // Columns 0 to 59 are red and 60 to 119 blue, as 0x00RRGGBB values.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) bits[size_t(y) * 120 + x] = x < 60 ? 0x00FF0000 : 0x000000FF;
  HBITMAP bmp = CreateBitmap(120, 40, 1, 32, bits.data());
  SendDlgItemMessageW(d, kStBitmap, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp));
  // Draws the button as pressed without a click, so it stays down for the picture.
  SendDlgItemMessageW(d, kPushed, BM_SETSTATE, TRUE, 0);
  CheckRadioButton(d, kRadioOff, kRadioOn, kRadioOn);
  CheckDlgButton(d, kCheckOn, BST_CHECKED);
  // Checked and disabled at once; this is not the third, indeterminate state.
  CheckDlgButton(d, kCheckGrey, BST_CHECKED);
  SendDlgItemMessageW(d, kSpin, UDM_SETRANGE32, 0, 256);
  for (const char16_t* n : {u"Zeta", u"가나다", u"alpha", u"Beta", u"10.mp4", u"나비", u"Gamma", u"delta", u"Epsilon",
                            u"가", u"omega", u"Kappa"})
    SendDlgItemMessageW(d, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
  // Follows the inserts, because in a sorted list a later string could move in front of the
  // selected row. Index 2 counts in sorted order and not in the order above.
  SendDlgItemMessageW(d, kList, LB_SETCURSEL, 2, 0);
  // Pairs of control id and position. With the range 0 to 100 the position is also the percentage
  // filled.
  int progress[][2] = {{kProgress0, 0}, {kProgress40, 40}, {kProgress100, 100}, {kProgressBlocks, 60}};
  for (auto& p : progress) {
    SendDlgItemMessageW(d, p[0], PBM_SETRANGE32, 0, 100);
    SendDlgItemMessageW(d, p[0], PBM_SETPOS, p[1], 0);
  }
  SetFocus(GetDlgItem(d, kEditFocus));
  // Lets the pending paint messages run; the pixels read below would otherwise show the controls
  // before their states were set.
  usertest::Pump();

  auto surface = platform::user::TopLevelSurface(d);
  ASSERT_TRUE(surface);
  // GetWindowRect gives screen coordinates, and they serve directly as surface coordinates because
  // the dialog sits at 0,0. The mask drops the top byte, so colours compare as 0xRRGGBB.
  auto px = [&](int id, int dx, int dy) {
    RECT r;
    GetWindowRect(GetDlgItem(d, id), &r);
    return surface->pixels[size_t(r.top + dy) * surface->width + size_t(r.left + dx)] & 0xFFFFFF;
  };
  // Offsets across a control, as a share of its width (the layout is in dialog units of the font).
  auto across = [&](int id, int percent) {
    RECT r;
    GetWindowRect(GetDlgItem(d, id), &r);
    return static_cast<int>((r.right - r.left) * percent / 100);
  };
  // Adds the three channels, at most 765. Black gives 0 and counts as dark; the face colour gives
  // 3 * 216 = 648 and the selection 32 + 80 + 160 = 272, so neither does.
  auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 200; };
  const uint32_t face = 0xD8D8D8, selection = 0x2050A0;  // pixels are 0xRRGGBB
  EXPECT_EQ(px(kStBitmap, 10, 10), 0xFF0000u);
  EXPECT_EQ(px(kStBitmap, across(kStBitmap, 95), 10), 0x0000FFu);  // the bitmap's right half, cut at the control
  EXPECT_TRUE(dark(px(kStBorder, 0, 20)));     // the border
  EXPECT_FALSE(dark(px(kStLeft, 0, 20)));      // none
  bool sunk = false;  // the pushed button's frame differs from the raised one's
  // Compares the top four rows across the width and the left four columns, and stops at the first
  // pixel that differs.
  for (int i = 0; i < 4 && !sunk; ++i)
    for (int x = 0; x < 140 && !sunk; ++x) sunk = px(kPushed, x, i) != px(kPush, x, i) || px(kPushed, i, x % 50) != px(kPush, i, x % 50);
  EXPECT_TRUE(sunk);
  // The controls inside the group box show through it, checked unlike unchecked.
  auto marks = [&](int id) {
    // Counts dark pixels in a 20 by 20 area at the left of the control, where the mark is drawn.
    // An empty check box still counts above zero through its outline.
    int n = 0;
    for (int y = 5; y < 25; ++y)
      for (int x = 0; x < 20; ++x) n += dark(px(id, x, y));
    return n;
  };
  EXPECT_GT(marks(kRadioOn), marks(kRadioOff));
  EXPECT_GT(marks(kCheckOn), marks(kCheckOff));
  EXPECT_GT(marks(kCheckOff), 0);
  EXPECT_EQ(px(kPush, 70, 5), face);
  // The list's selected row, the third in sorted order.
  int itemHeight = static_cast<int>(SendDlgItemMessageW(d, kList, LB_GETITEMHEIGHT, 0, 0));
  // One pixel of border, two whole rows and half a row lead to the middle of the third row: with
  // rows of 20 pixels, y = 1 + 40 + 10 = 51. The x of 150 keeps clear of the short names.
  EXPECT_EQ(px(kList, 150, 1 + 2 * itemHeight + itemHeight / 2) , selection);
  EXPECT_NE(px(kList, 150, 1 + itemHeight / 2), selection);
  // Progress: empty, 40 %, full.
  const int early = across(kProgress0, 20), late = across(kProgress0, 90), last = across(kProgress0, 98);
  EXPECT_EQ(px(kProgress0, early, 8), px(kProgress0, late, 8));
  EXPECT_NE(px(kProgress40, early, 8), px(kProgress40, late, 8));
  EXPECT_EQ(px(kProgress100, early, 8), px(kProgress100, last, 8));
  EXPECT_EQ(px(kProgress100, early, 8), px(kProgress40, early, 8));

  std::string out = hutest::BinaryDir() + "/tests/platform/user/controls_sheet.png";
  // Failed EXPECT checks do not end the test, so the picture is still written when a pixel is
  // wrong and can be used to find out why.
  ASSERT_TRUE(platform::gdi::WritePng(*surface, out)) << out;
  std::cout << "contact sheet: " << out << "\n";
  DestroyWindow(d);
  // The static control only borrows the bitmap, so it is deleted after the dialog that draws it is
  // gone.
  DeleteObject(bmp);
}

}  // namespace
