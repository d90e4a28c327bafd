// The processes of one program the shell talks with: those it started from the
// program's path, and one it found running, each held by its handle while it
// runs. A message is the program's only from one of them, and a window with
// the program's title is its window only while one of them owns it.
#pragma once

#include <vector>

#include "kernel/types.h"

class PeerProcesses {
 public:
  PeerProcesses() = default;
  ~PeerProcesses();
  PeerProcesses(PeerProcesses&& other) noexcept;
  PeerProcesses& operator=(PeerProcesses&& other) noexcept;
  PeerProcesses(const PeerProcesses&) = delete;
  PeerProcesses& operator=(const PeerProcesses&) = delete;

  // Keeps a process the shell started; the handle is closed here.
  void Add(HANDLE process, DWORD processId);
  // Opens a running process of the root and keeps it; false when it cannot be opened.
  BOOL Adopt(DWORD processId);
  // True while the process is one of them and runs.
  BOOL Has(DWORD processId);
  // True when none of them runs.
  BOOL IsEmpty();
  // The topmost top-level window with the title (in any letter case) whose
  // process is one of them; windows of other processes with that title are passed over.
  HWND FindTitled(const WCHAR* title);
  // Ends the process, one of them, and forgets it; false when it is not one.
  BOOL End(DWORD processId);
  // Forgets them all (their handles closed, the processes left running).
  void Clear();

 private:
  struct Peer {
    HANDLE process;
    DWORD id;
  };
  // Ended processes are let go.
  void DropEnded();
  std::vector<Peer> m_peers;
};
