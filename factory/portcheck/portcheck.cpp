// Portcheck's window, its About dialog and the port family.
#include "portcheck.h"

#include <cstring>

// Four serial ports are opened, fed digits and listened to, with the traffic shown in list boxes.
// The window procedure builds the lists first, since the port threads write to them through
// handles in the port record. Opening a port makes its events, configures the device and then
// starts a reading and a writing thread, which loop until they are terminated. The events also
// serve as the in-use mark: an open is refused while they exist, and stopping a port clears them
// so that it can be opened again.
PORTCHECK_PORT g_Com2Port = {u"COM2", u"COM2:", INVALID_HANDLE_VALUE};
PORTCHECK_PORT g_Com3Port = {u"COM3", u"COM3:", INVALID_HANDLE_VALUE};
PORTCHECK_PORT g_Com4Port = {u"COM4", u"COM4:", INVALID_HANDLE_VALUE};
PORTCHECK_PORT g_Com5Port = {u"COM5", u"COM5:", INVALID_HANDLE_VALUE};
// Set before the window is created, because the controls made during WM_CREATE need it.
HINSTANCE g_hPortcheckInstance;
HWND g_hStartButton, g_hExitButton;

namespace {

// kPorts, kOpens and the rows of kLists run in parallel: index 1 is COM3 in all three. Keep their
// order the same.
PORTCHECK_PORT* const kPorts[] = {&g_Com2Port, &g_Com3Port, &g_Com4Port, &g_Com5Port};
BOOL (*const kOpens[])() = {OpenCom2Port, OpenCom3Port, OpenCom4Port, OpenCom5Port};

// Client rectangles of each port's title, left and right lists.
struct ListPlace {
  int x, y, cx, cy;
};
const ListPlace kLists[4][3] = {
    {{15, 20, 200, 20}, {15, 50, 140, 150}, {170, 50, 140, 150}},
    {{375, 20, 200, 20}, {375, 50, 140, 150}, {530, 50, 140, 150}},
    {{15, 260, 200, 20}, {15, 290, 140, 150}, {170, 290, 140, 150}},
    {{375, 260, 200, 20}, {375, 290, 140, 150}, {530, 290, 140, 150}},
};

// The port threads call this too. SendMessageW then waits until the window's thread has handled
// the line, so that thread must keep taking messages.
void AddLine(HWND list, const WCHAR* text) { SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

// "<port><rest>", such as "COM2 Open success!".
void AddPortLine(PORTCHECK_PORT* port, HWND list, const WCHAR* rest) {
  // Room for 63 characters and the terminator; "COM2 SERIAL TEST!" takes 17.
  WCHAR line[64];
  swprintf(line, 64, u"%s%s", port->name, rest);
  AddLine(list, line);
}

// The array's size is part of the parameter type, so a shorter buffer does not compile. The
// reading and writing threads pass different buffers of the record and so do not overwrite each
// other's text.
void AddCharacter(HWND list, WCHAR (&text)[4], WCHAR c) {
  swprintf(text, 4, u"%c", c);
  AddLine(list, text);
}

// The four ports' lists share the same three ids, so a list has to be reached through the handle
// in its port record. LBS_SORT orders the lines by text, not by arrival.
HWND MakeList(HWND parent, const ListPlace& p, int id) {
  return CreateWindowExW(0, u"listbox", nullptr,
                         WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT, p.x, p.y, p.cx,
                         p.cy, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), g_hPortcheckInstance,
                         nullptr);
}

HWND MakeButton(HWND parent, const WCHAR* caption, int x, int y, int id) {
  return CreateWindowExW(0, u"button", caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, y, 140, 30, parent,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), g_hPortcheckInstance, nullptr);
}

void CreatePortcheckControls(HWND hWnd) {
  for (int i = 0; i < 4; ++i) {
    PORTCHECK_PORT* port = kPorts[i];
    port->hTitleList = MakeList(hWnd, kLists[i][0], IDC_TITLE_LIST);
    port->hLeftList = MakeList(hWnd, kLists[i][1], IDC_LEFT_LIST);
    port->hRightList = MakeList(hWnd, kLists[i][2], IDC_RIGHT_LIST);
    AddPortLine(port, port->hTitleList, u" SERIAL TEST!");
  }
  // The buttons stand directly below the COM2 lists, whose lower edge is at 50 + 150 = 200, and
  // use the same x positions.
  g_hStartButton = MakeButton(hWnd, u"START", 15, 200, IDC_START);
  g_hExitButton = MakeButton(hWnd, u"EXIT", 170, 200, IDC_EXIT);
}

// Clearing the slots matters as much as closing the handles: CreatePortEvents takes a non-null
// slot as a port in use.
void CloseEvents(PORTCHECK_PORT* port) {
  for (HANDLE& e : port->hEvents) {
    if (e) CloseHandle(e);
    e = nullptr;
  }
}

// The thread loops have no exit of their own, so they are ended from outside. A null handle is
// skipped, which lets the caller use this after only one thread was created.
void EndThread(HANDLE& thread) {
  if (!thread) return;
  TerminateThread(thread, 0);
  CloseHandle(thread);
  thread = nullptr;
}

}  // namespace

int PortcheckWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nCmdShow) {
  g_hPortcheckInstance = hInstance;
  WCHAR title[64] = {}, className[64] = {};
  LoadStringW(hInstance, IDS_TITLE, title, 64);
  LoadStringW(hInstance, IDS_CLASS, className, 64);

  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = PortcheckWndProc;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_PORTCHECK));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = className;
  RegisterClassW(&wc);

  HWND hWnd = CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
  if (!hWnd) return FALSE;
  ShowWindow(hWnd, nCmdShow);
  UpdateWindow(hWnd);

  HACCEL accelerators = LoadAcceleratorsW(hInstance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
  MSG msg{};
  // The test for > 0 ends the loop both on WM_QUIT, which gives 0, and on an error, which gives
  // -1.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The table's commands go to the main window whichever control has the focus.
    if (!IsWindow(hWnd) || !TranslateAcceleratorW(hWnd, accelerators, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

LRESULT CALLBACK PortcheckWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreatePortcheckControls(hWnd);
      SetTimer(hWnd, kPortcheckTimer, 500, nullptr);
      return 0;
    case WM_TIMER:
      return 0;  // the write threads pace the sending
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_START:
        case IDM_START:
          // A port that is already open reports "Open fail!" and goes on running, since
          // OpenPortcheckPort refuses it before touching anything.
          for (int i = 0; i < 4; ++i)
            AddPortLine(kPorts[i], kPorts[i]->hLeftList, kOpens[i]() ? u" Open success!" : u" Open fail!");
          return 0;
        case IDM_GPS_OPEN:
          // Opens COM2 by itself; a later START then reports a failure for COM2 and opens the
          // others as usual.
          AddLine(g_Com2Port.hLeftList, OpenCom2Port() ? u"GPS port Open success!" : u"GPS port Open fail!");
          return 0;
        case IDC_EXIT:
          // The ports are stopped while the window still exists, because closing a port adds a
          // line to its list.
          for (PORTCHECK_PORT* port : kPorts) StopPortcheckPort(port);
          DestroyWindow(hWnd);
          break;
        case IDM_EXIT:
          DestroyWindow(hWnd);
          return 0;
        case IDM_ABOUT:
          DialogBoxW(g_hPortcheckInstance, MAKEINTRESOURCEW(IDD_ABOUT), hWnd, AboutDlgProc);
          return 0;
      }
      break;
    case WM_DESTROY:
      KillTimer(hWnd, kPortcheckTimer);
      // Ends the loop in PortcheckWinMain, which returns this 0 as its exit code.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      RECT parent{}, dialog{};
      GetClientRect(GetParent(hDlg), &parent);
      GetWindowRect(hDlg, &dialog);
      // Half of the space left over: a client width of 800 and a dialog width of 300 give 250. A
      // dialog larger than the client area gives a negative value, which is replaced by 0 below.
      int x = ((parent.right - parent.left) - (dialog.right - dialog.left)) / 2;
      int y = ((parent.bottom - parent.top) - (dialog.bottom - dialog.top)) / 2;
      SetWindowPos(hDlg, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, LOWORD(wParam));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// ---- the port family -------------------------------------------------------

BOOL CreatePortEvents(PORTCHECK_PORT* port) {
  // One existing event is enough to refuse. The caller must not clean up after this refusal, as
  // the events belong to the earlier open.
  if (port->hEvents[0] || port->hEvents[1]) {
    NKDbgPrintfW(u"%s::CreateEvent() FAILED!\r\n", port->name);
    return FALSE;
  }
  // Manual-reset events, not signalled at the start.
  for (HANDLE& e : port->hEvents) e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!port->hEvents[0] || !port->hEvents[1]) {
    // If just one event was made it is closed again; left behind, it would block later opens of
    // this port.
    CloseEvents(port);
    NKDbgPrintfW(u"%s::CreateEvent() FAILED!\r\n", port->name);
    return FALSE;
  }
  return TRUE;
}

// These wrappers take no argument so that they fit the kOpens table.
BOOL OpenCom2Port() { return OpenPortcheckPort(&g_Com2Port); }
BOOL OpenCom3Port() { return OpenPortcheckPort(&g_Com3Port); }
BOOL OpenCom4Port() { return OpenPortcheckPort(&g_Com4Port); }
BOOL OpenCom5Port() { return OpenPortcheckPort(&g_Com5Port); }

BOOL OpenPortcheckPort(PORTCHECK_PORT* port) {
  // Events that exist mean the port is in use: this open made nothing to release.
  if (!CreatePortEvents(port)) return FALSE;

  // A share mode of 0 asks for the port exclusively.
  HANDLE h = CreateFileW(port->device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The error code is read before CloseEvents, whose own calls could change it.
    NKDbgPrintfW(u"%s::CreateFile Failed --> %d\r\n", port->name, static_cast<int>(GetLastError()));
    CloseEvents(port);
    return FALSE;
  }

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // The current settings are read first, so fields not named below keep the driver's values. The
  // line runs at 9600 baud with 8 data bits, no parity and one stop bit.
  BOOL stateOk = GetCommState(h, &dcb);
  if (stateOk) {
    dcb.BaudRate = CBR_9600;
    dcb.fBinary = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    stateOk = SetCommState(h, &dcb);
  }
  if (!stateOk) {
    NKDbgPrintfW(u"%s Port SetCommState() FAILED!\r\n", port->name);
    CloseHandle(h);
    CloseEvents(port);
    return FALSE;
  }

  SetCommMask(h, EV_RXCHAR | EV_TXEMPTY);
  SetupComm(h, 4096, 4096);
  // Drops bytes left in the queues, so the test starts with empty buffers.
  PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  // The two zeros after the 3 mean that reads have no total limit. A write of n bytes may take 0 x
  // n + 1000 milliseconds, so a blocked line holds the writing thread for one second a digit.
  COMMTIMEOUTS timeouts = {3, 0, 0, 0, 1000};
  SetCommTimeouts(h, &timeouts);

  // The handle must be stored before the threads are created, as both use it straight away.
  port->hPort = h;
  port->bOpen = TRUE;
  port->hReadThread = CreateThread(nullptr, 0, ComPortReadThread, port, 0, &port->dwReadThreadId);
  port->hWriteThread = CreateThread(nullptr, 0, ComPortWriteThread, port, 0, &port->dwWriteThreadId);
  if (port->hReadThread && port->hWriteThread) {
    NKDbgPrintfW(u"%s Port Open Success!\r\n", port->name);
    return TRUE;
  }
  // Undoes the open in order: the threads go first, so that neither is still using the handle when
  // it is closed. Clearing the events last frees the port for another try.
  EndThread(port->hReadThread);
  EndThread(port->hWriteThread);
  NKDbgPrintfW(u"Create %s ReadThread FAILED!!\r\n", port->name);
  port->bOpen = FALSE;
  CloseHandle(h);
  port->hPort = INVALID_HANDLE_VALUE;
  CloseEvents(port);
  return FALSE;
}

DWORD WINAPI ComPortReadThread(LPVOID param) {
  auto* port = static_cast<PORTCHECK_PORT*>(param);
  for (;;) {
    BYTE c = 0;
    // Starts at 0, so a read that fails or ends without a byte takes the sleeping branch instead
    // of adding a line.
    DWORD got = 0;
    ReadFile(port->hPort, &c, 1, &got, nullptr);
    if (got == 1) {
      NKDbgPrintfW(u"%c\r\n", c);
      AddCharacter(port->hRightList, port->szRead, c);
      Sleep(10);
    } else {
      // The pause keeps the loop from spinning when reads return at once without data.
      Sleep(5);
    }
  }
}

DWORD WINAPI ComPortWriteThread(LPVOID param) {
  auto* port = static_cast<PORTCHECK_PORT*>(param);
  for (;;) {
    for (char c = '0'; c <= '9'; ++c) {
      // The zero fill ends the text after its one digit, so ComPortWrite finds a length of 1.
      char buffer[1024] = {};
      buffer[0] = c;
      ComPortWrite(port, buffer);
      // Two digits a second at most; a full round from 0 to 9 takes at least five seconds.
      Sleep(500);
    }
  }
}

BOOL ComPortWrite(PORTCHECK_PORT* port, const char* buffer) {
  DWORD size = static_cast<DWORD>(std::strlen(buffer));
  DWORD written = 0;
  WriteFile(port->hPort, buffer, size, &written, nullptr);
  // The character is listed whether or not it was sent. The cast to BYTE keeps values of 0x80 and
  // above from being sign-extended to a wrong character.
  AddCharacter(port->hLeftList, port->szWritten, static_cast<BYTE>(buffer[0]));
  if (written < size) NKDbgPrintfW(u"\r\ndwWriteBytes=%d, dwWritten=%d\r\n", static_cast<int>(size),
                                   static_cast<int>(written));
  // True only for a complete write; a timeout part of the way through gives FALSE and a debug
  // line.
  return written == size;
}

BOOL ClosePortcheckPort(PORTCHECK_PORT* port) {
  // Cleared before the close is tried, so StopPortcheckPort does not repeat the work even if
  // CloseHandle fails.
  port->bOpen = FALSE;
  SetCommMask(port->hPort, 0);
  EscapeCommFunction(port->hPort, CLRDTR);
  // Aborts transfers that are still waiting, so they do not hold on to the port when it is closed.
  PurgeComm(port->hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  if (CloseHandle(port->hPort)) {
    port->hPort = INVALID_HANDLE_VALUE;
    AddPortLine(port, port->hLeftList, u" port close success!");
    return TRUE;
  }
  AddPortLine(port, port->hLeftList, u" port close fail!");
  return FALSE;
}

BOOL StopPortcheckPort(PORTCHECK_PORT* port) {
  // A port that was never opened, or is already stopped, is left alone, and the call still returns
  // TRUE.
  if (port->bOpen) {
    // The port is closed while its threads still run; they are terminated only after the close has
    // aborted their transfers. Clearing events and thread handles returns the record to a state
    // that can be opened again.
    ClosePortcheckPort(port);
    CloseEvents(port);
    EndThread(port->hReadThread);
    EndThread(port->hWriteThread);
  }
  return TRUE;
}
