// Portcheck: tests the serial ports COM2 to COM5 at once. Each port sends the
// digits "0" to "9" over and over, one every 500 ms, and lists what it sent
// and what came back. A plain window program: its own WinMain, window class
// and window procedure.
#pragma once

#include "windows.h"

// One port of the family: its device, texts, handles and list boxes.
struct PORTCHECK_PORT {
  const WCHAR* name;    // "COM2", inside every text of the port
  const WCHAR* device;  // "COM2:"
  HANDLE hPort;         // INVALID_HANDLE_VALUE while closed
  BOOL bOpen;           // set when fully open, cleared first on close
  HANDLE hEvents[2];    // unnamed manual-reset events; while they exist the port is in use
  HANDLE hReadThread, hWriteThread;
  DWORD dwReadThreadId, dwWriteThreadId;
  HWND hTitleList, hLeftList, hRightList;
  // The one-character entries the threads send to the lists. Not on their
  // stacks: a thread stopped during the send leaves its entry to be read later.
  WCHAR szRead[4], szWritten[4];
};

extern PORTCHECK_PORT g_Com2Port, g_Com3Port, g_Com4Port, g_Com5Port;
extern HINSTANCE g_hPortcheckInstance;
extern HWND g_hStartButton, g_hExitButton;

// Control ids (the same for every port's lists) and commands.
enum {
  IDC_TITLE_LIST = 10,
  IDC_LEFT_LIST = 20,
  IDC_RIGHT_LIST = 30,
  IDC_START = 40,
  IDC_EXIT = 50,
  IDM_EXIT = 40002,
  IDM_ABOUT = 40003,
  IDM_GPS_OPEN = 40004,
  IDM_START = 40005,
};
// Resources.
enum {
  IDS_TITLE = 1,
  IDS_CLASS = 3,
  IDI_PORTCHECK = 101,
  IDR_MENU = 102,
  IDD_ABOUT = 103,
  IDR_ACCELERATORS = 3,
};
constexpr UINT kPortcheckTimer = 2;

int PortcheckWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
LRESULT CALLBACK PortcheckWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// The family's operations, each written once for every port.
BOOL CreatePortEvents(PORTCHECK_PORT* port);
BOOL OpenCom2Port();
BOOL OpenCom3Port();
BOOL OpenCom4Port();
BOOL OpenCom5Port();
BOOL OpenPortcheckPort(PORTCHECK_PORT* port);
DWORD WINAPI ComPortReadThread(LPVOID port);
DWORD WINAPI ComPortWriteThread(LPVOID port);
BOOL ComPortWrite(PORTCHECK_PORT* port, const char* buffer);
BOOL ClosePortcheckPort(PORTCHECK_PORT* port);
BOOL StopPortcheckPort(PORTCHECK_PORT* port);

// Adds the program's resources (strings, icon, accelerators, menu, About dialog).
void AddPortcheckResources();
