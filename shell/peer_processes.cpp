/*
 * Keeps a list of processes as pairs of an open handle and an id, and owns each handle from the
 * moment it is listed until it is closed. Has and IsEmpty first sweep out processes that have
 * exited, and Adopt and FindTitled rely on them for that sweep. Moving the object hands the
 * handles over, and destroying it closes them without ending the processes; only End terminates
 * one.
 */
#include "shell/peer_processes.h"

#include <utility>

#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/strings.h"
#include "kernel/threads.h"
#include "user/windows.h"

namespace {
#ifndef PROCESS_QUERY_INFORMATION
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
#endif
}  // namespace

PeerProcesses::~PeerProcesses() { Clear(); }

// The source is emptied explicitly so that its destructor can't close handles that now belong
// here.
PeerProcesses::PeerProcesses(PeerProcesses&& other) noexcept : m_peers(std::move(other.m_peers)) {
  other.m_peers.clear();
}

PeerProcesses& PeerProcesses::operator=(PeerProcesses&& other) noexcept {
  // Without this test a self-move would close every handle in Clear and lose the list.
  if (this != &other) {
    Clear();
    m_peers = std::move(other.m_peers);
    other.m_peers.clear();
  }
  return *this;
}

// Takes ownership of the handle. A null handle is ignored, and the id is not compared with those
// already listed.
void PeerProcesses::Add(HANDLE process, DWORD processId) {
  if (!process) return;
  m_peers.push_back({process, processId});
}

BOOL PeerProcesses::Adopt(DWORD processId) {
  if (processId == 0) return FALSE;
  if (Has(processId)) return TRUE;
  // The terminate right serves End; the query right serves the exit code test in DropEnded.
  HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, processId);
  if (!process) return FALSE;
  m_peers.push_back({process, processId});
  return TRUE;
}

void PeerProcesses::DropEnded() {
  for (auto it = m_peers.begin(); it != m_peers.end();) {
    DWORD code = 0;
    // A failed query counts as ended too, so a handle that can't be read is closed and dropped.
    if (GetExitCodeProcess(it->process, &code) && code == STILL_ACTIVE) {
      ++it;
      continue;
    }
    CloseHandle(it->process);
    it = m_peers.erase(it);
  }
}

BOOL PeerProcesses::Has(DWORD processId) {
  if (processId == 0) return FALSE;
  DropEnded();
  for (const Peer& p : m_peers)
    if (p.id == processId) return TRUE;
  return FALSE;
}

BOOL PeerProcesses::IsEmpty() {
  DropEnded();
  return m_peers.empty();
}

HWND PeerProcesses::FindTitled(const WCHAR* title) {
  if (!title || IsEmpty()) return nullptr;
  struct Search {
    PeerProcesses* self;
    const WCHAR* title;
    HWND found;
  } search{this, title, nullptr};
  // The callback returns TRUE to go on and FALSE to stop at the first match. The title must match
  // in full, ignoring case, and the window must belong to a listed process, so another program's
  // window with the same title is passed over.
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        WCHAR text[128] = {};
        GetWindowTextW(window, text, 128);
        if (_wcsicmp(text, s->title) != 0) return TRUE;
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        for (const Peer& p : s->self->m_peers)
          if (p.id == owner) {
            s->found = window;
            return FALSE;
          }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL PeerProcesses::End(DWORD processId) {
  for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
    if (it->id != processId) continue;
    // The entry is closed and removed even when termination fails; the result tells the caller
    // which it was.
    BOOL ended = TerminateProcess(it->process, 1);
    CloseHandle(it->process);
    m_peers.erase(it);
    return ended;
  }
  return FALSE;
}

void PeerProcesses::Clear() {
  for (const Peer& p : m_peers) CloseHandle(p.process);
  m_peers.clear();
}
