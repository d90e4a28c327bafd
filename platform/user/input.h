// Input: virtual keys, and the one injection interface through which touches
// and keys arrive as the hardware would deliver them (tests, viewer, devicectl).
#pragma once

#include "kernel/types.h"

#define VK_LBUTTON 0x01
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_INSERT 0x2D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA       // ';'
#define VK_OEM_PLUS 0xBB    // '='
#define VK_OEM_COMMA 0xBC   // ','
#define VK_OEM_MINUS 0xBD   // '-'
#define VK_OEM_PERIOD 0xBE  // '.'
#define VK_OEM_2 0xBF       // '/'

SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int vKey);

namespace platform::user {

enum class TouchKind { Down, Move, Up };

// A finger at screen point (x, y). It reaches the topmost visible, enabled
// window under the point, in client coordinates; the window that took the down
// gets the moves and the up (the capture window when one is set).
void InjectTouch(TouchKind kind, int x, int y);
// The same, to this process's windows only (a touch that another process routed here).
void InjectTouchHere(TouchKind kind, int x, int y);
// Routes injected touches to the process that owns the window under the point:
// returns true when the touch went to another process. Installed by the shared screen.
using TouchRouter = bool (*)(TouchKind kind, int x, int y);
void SetTouchRouter(TouchRouter router);
// A key of the remote or the keypad, to the focus window (else the active one).
// The platform keeps which keys are held (GetKeyState); a key pressed while
// Alt is held arrives as WM_SYSKEYDOWN with the context bit (29) set.
void InjectKey(UINT vk, bool down);
// Whether an injected key is held down now.
bool KeyDown(UINT vk);

}  // namespace platform::user
