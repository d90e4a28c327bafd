/*
 * Starts one thread per object; its entry casts the parameter back to the object and calls
 * RunThread, so the object must outlive the thread.
 */
#include "tdmb/tdmb_base.h"

#include "kernel/sync.h"
#include "kernel/threads.h"

CTDMBThread::CTDMBThread() : m_hThread(nullptr), m_dwReserved(0) {}

CTDMBThread::~CTDMBThread() = default;

int CTDMBThread::Create(...) {
  // A second call returns 0 and keeps the first thread.
  if (m_hThread != nullptr) return 0;
  m_hThread = CreateThread(nullptr, 0, &CTDMBThread::ThreadEntry, this, 0, nullptr);
  return m_hThread != nullptr ? 1 : 0;
}

DWORD WINAPI CTDMBThread::ThreadEntry(LPVOID param) {
  return static_cast<CTDMBThread*>(param)->RunThread();
}

int CTDMBThread::IsSignaled(HANDLE hEvent) {
  return WaitForSingleObject(hEvent, 0) == WAIT_OBJECT_0 ? 1 : 0;
}
