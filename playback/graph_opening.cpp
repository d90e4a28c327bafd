/*
 * Runs one build at a time on a worker thread: Start stores the job and launches Main, which
 * builds, posts the message and ends. Until Finish closes the handle, another Start is refused.
 */
#include "graph_opening.h"

#include "com/com.h"
#include "kernel/object.h"
#include "kernel/sync.h"
#include "kernel/threads.h"
#include "user/messages.h"

GraphOpening::~GraphOpening() {
  if (!m_thread) return;
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
}

bool GraphOpening::Start(HWND window, UINT message, std::function<void()> build) {
  if (m_thread) return false;
  m_window = window;
  m_message = message;
  m_build = std::move(build);
  // The fields are filled first, because Main may read them before CreateThread returns.
  m_thread = CreateThread(nullptr, 0, &GraphOpening::Main, this, 0, nullptr);
  return m_thread != nullptr;
}

DWORD WINAPI GraphOpening::Main(LPVOID self) {
  auto* o = static_cast<GraphOpening*>(self);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  o->m_build();
  CoUninitialize();
  PostMessageW(o->m_window, o->m_message, 0, 0);
  return 0;
}

void GraphOpening::Finish() {
  if (!m_thread) return;
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  m_thread = nullptr;
  m_build = nullptr;
}
