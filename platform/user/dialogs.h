// Message boxes and beeps. A message box is a dialog on the screen, above the
// other windows and centred, with its text and the buttons of its type; the
// call waits (serving the thread's messages) until a button is pressed and
// gives its id. Its caption and text also go to the debug sink.
#pragma once

#include "kernel/types.h"

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
BOOL MessageBeep(UINT uType);
#define MessageBox MessageBoxW

// --- dialogs ---
// A dialog is made from a template of the program's resource tables
// (resources.h): a top-level or owned window of the dialog class whose
// controls are children made from the template's items. Template
// rectangles are in dialog units of the dialog font (a quarter of its
// average character width, an eighth of its height); the template's size is
// the client area's, and a caption and frame lie around it.
#include "user/controls.h"
#include "user/windows.h"

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define DS_MODALFRAME 0x80L
#define DS_SETFOREGROUND 0x200L
#define DS_CENTER 0x0800L
#define WC_DIALOG u"Dialog"
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTCHARS 0x0080
#define DLGC_BUTTON 0x2000
#define DLGC_STATIC 0x0100
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// Window longs of a dialog (after those of every window).
#define DWL_DLGPROC 4
#define DWL_USER 8

HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
#define CreateDialogW(i, t, p, f) CreateDialogParamW(i, t, p, f, 0)
// Runs the dialog modally: the owner is disabled, the calling thread's
// messages (timers, posts, sends) go on, and the call returns what the
// dialog passed to EndDialog; -1 when the dialog could not be made.
INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
#define DialogBoxW(i, t, p, f) DialogBoxParamW(i, t, p, f, 0)
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
// The dialog font's base units: average character width (low word) and height (high word).
LONG GetDialogBaseUnits();
// Dialog units of the dialog to its client pixels.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Checks nIDCheckButton and clears every other button whose id lies in the range.
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
#define CreateDialogParam CreateDialogParamW
#define CreateDialog CreateDialogW
#define DialogBoxParam DialogBoxParamW
#define DialogBox DialogBoxW
#define DefDlgProc DefDlgProcW
#define IsDialogMessage IsDialogMessageW
#define SendDlgItemMessage SendDlgItemMessageW
#define GetDlgItemText GetDlgItemTextW
#define SetDlgItemText SetDlgItemTextW

namespace platform::user {

// A top-level dialog's frame and caption lie outside its client area: the
// frame's width (WS_BORDER, WS_DLGFRAME, DS_MODALFRAME, and with a caption)
// and the caption's height below it.
constexpr int kDialogFrameWidth = 1;
constexpr int kDialogCaptionHeight = 24;

// Makes a dialog from a template found in the resource tables (the class
// library sets its creation hook first, so its object sees every message);
// shown at the end when `show` and the template is visible. Null when the
// template is missing (ERROR_RESOURCE_NAME_NOT_FOUND) or WM_INITDIALOG ended it.
HWND CreateDialogFromTemplate(UINT templateId, HWND parent, DLGPROC proc, LPARAM param, bool show);
// The modal loop of a dialog made hidden: shows it, disables the owner, pumps
// until EndDialog (pre-translate is asked first for every message), enables
// the owner again and destroys the dialog (through `destroy` when given, so a
// class library's own destruction runs). Gives the EndDialog result.
using PreTranslate = bool (*)(MSG* msg, void* context);
using DestroyDialog = void (*)(HWND dialog, void* context);
INT_PTR RunModalDialog(HWND dialog, HWND owner, PreTranslate pre = nullptr, void* context = nullptr,
                       DestroyDialog destroy = nullptr);
// Whether EndDialog was called on the dialog, and with what.
bool DialogEnded(HWND dialog, INT_PTR* result);

// The message box of MessageBoxW, owned by `owner` (disabled while it waits).
int RunMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// Called on the box's thread once a box is shown, before it waits for its
// answer; a test in the box's process answers it through the box's buttons.
using MessageBoxWatcher = void (*)(HWND box, LPCWSTR text, LPCWSTR caption, UINT type);
void SetMessageBoxWatcher(MessageBoxWatcher watcher);

}  // namespace platform::user
