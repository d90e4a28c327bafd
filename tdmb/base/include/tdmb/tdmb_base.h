// The colour debug print and the T-DMB thread base, shared by the T-DMB
// classes, the scenario runner, the camera preview and Satlink.
#pragma once

#include "kernel/types.h"

// Formats one line (at most 255 characters) and prints it wrapped in an ANSI
// colour escape: "\033[<colour>m <text> \033[0m\r\n".
int DbgPrintColor(int colour, const WCHAR* format, ...);

// The abstract thread base of the channel scan and the play control.
class CTDMBThread {
 public:
  CTDMBThread();
  // Neither stops the thread nor closes the handle.
  virtual ~CTDMBThread();

  // Starts RunThread on a thread of its own; 0 when a handle is already kept
  // (even if that thread has ended) or the thread cannot be made.
  int Create(...);
  // 1 when the event is signalled now, without waiting.
  static int IsSignaled(HANDLE hEvent);

 protected:
  virtual DWORD RunThread() = 0;
  static DWORD WINAPI ThreadEntry(LPVOID param);

  HANDLE m_hThread;
  DWORD m_dwReserved;
};
