// A program's resources: tables compiled into the program (strings, icons and
// bitmaps from image files of the source tree, accelerators, menus, frames).
// A resource the program does not carry fails as on the device.
#pragma once

#include <string>
#include <vector>

#include "kernel/types.h"
#include "user/messages.h"

#include "kernel/library.h"  // MAKEINTRESOURCE, IS_INTRESOURCE

#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

typedef struct tagACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName);
// A WM_KEYDOWN matching an entry becomes WM_COMMAND (HIWORD(wParam) 1) to hWnd.
int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
// Draws an icon of the program's resources with its top left corner at (X, Y).
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
BOOL DestroyMenu(HMENU hMenu);
#define LoadString LoadStringW
#define LoadIcon LoadIconW
#define LoadBitmap LoadBitmapW
#define LoadAccelerators LoadAcceleratorsW
#define TranslateAccelerator TranslateAcceleratorW
#define LoadMenu LoadMenuW

namespace platform::user {

struct MenuItem {
  UINT id;  // 0: separator
  std::u16string text;
};

// A dialog template, written in code (there is no resource compiler): the
// dialog's caption, style and client size, and each control's class, id,
// text, style and rectangle, all in dialog units (dialogs.h). A bitmap or
// icon static names its picture as "#131".
struct DialogItem {
  std::u16string cls;  // "static", "button", "edit", "listbox", UPDOWN_CLASS, PROGRESS_CLASS
  int id;
  std::u16string text;
  DWORD style;  // WS_CHILD and WS_VISIBLE are added unless the item is hidden
  int x, y, cx, cy;
  DWORD exStyle = 0;
  bool hidden = false;
};
struct DialogTemplate {
  std::u16string caption;
  DWORD style;
  int x, y, cx, cy;
  std::vector<DialogItem> items;
  DWORD exStyle = 0;
};

// What a program carries; programs add their table during static
// initialisation (each id of a kind once; a later entry replaces an earlier).
struct ResourceTable {
  std::vector<std::pair<UINT, std::u16string>> strings;
  std::vector<std::pair<UINT, std::string>> bitmaps;  // image file, host path
  std::vector<std::pair<UINT, std::string>> icons;
  std::vector<std::pair<UINT, std::vector<ACCEL>>> accelerators;
  std::vector<std::pair<UINT, std::vector<MenuItem>>> menus;
  std::vector<UINT> frames;  // ids LoadFrame may name
  std::vector<std::pair<UINT, DialogTemplate>> dialogs;
};
void AddResources(const ResourceTable& table);
bool HasFrameResource(UINT id);
bool FindDialogTemplate(UINT id, DialogTemplate* out);
// Bitmaps are decoded by the drawing area, which sets the loader.
using BitmapLoader = HBITMAP (*)(const std::string& path);
void SetBitmapLoader(BitmapLoader loader);
// The picture of an icon of the program's resources, decoded once and kept for
// the process; null for a handle that is not one.
HBITMAP IconPicture(HICON icon);
// The menu items of a loaded menu (empty for an unknown handle).
std::vector<MenuItem> MenuItems(HMENU menu);

}  // namespace platform::user
