// CWinThread, CWinApp, AfxBeginThread and AfxWinMain.
#include "mfc/app.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "kernel/clock.h"

namespace {

// Null is set at compile time, before static constructors run, so a static CWinApp can store
// itself here.
CWinApp* g_app = nullptr;
thread_local CWinThread* t_thread = nullptr;

// The thread's object is published in t_thread for AfxGetThread while the procedure runs. The exit
// code is kept in a local because the object may be deleted before the return.
DWORD WINAPI ThreadEntry(LPVOID param) {
  auto* thread = static_cast<CWinThread*>(param);
  t_thread = thread;
  UINT code = thread->m_pfnThreadProc ? thread->m_pfnThreadProc(thread->m_pThreadParams) : 0;
  t_thread = nullptr;
  if (thread->m_bAutoDelete) delete thread;
  return code;
}

}  // namespace

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfn, LPVOID param) : m_pfnThreadProc(pfn), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
  if (m_hThread) CloseHandle(m_hThread);
}

// Passes this to ThreadEntry, so the object must outlive the thread's use of it.
BOOL CWinThread::CreateThread(DWORD flags, UINT stack, LPSECURITY_ATTRIBUTES sa) {
  DWORD id = 0;
  m_hThread = ::CreateThread(sa, stack, ThreadEntry, this, flags, &id);
  m_nThreadID = id;
  return m_hThread != nullptr;
}

// Walks from the target window up through its parents; the first one to return TRUE consumes the
// message. Handles without a permanent CWnd are skipped, and a thread message with no window goes
// straight to FALSE.
BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  // The window, or one of its parents, may take the message first.
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    CWnd* w = CWnd::FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

// FALSE means WM_QUIT was fetched. It stays in m_msgCur, where ExitInstance reads the exit code
// from wParam.
BOOL CWinThread::PumpMessage() {
  if (!::GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

int CWinThread::Run() {
  for (;;) {
    MSG peek;
    LONG idle = 0;
    // While the queue is empty, OnIdle is called with 0, 1, 2 and so on until it returns FALSE.
    // PM_NOREMOVE leaves a waiting message for PumpMessage, which then blocks if there is none.
    while (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
    }
    if (!PumpMessage()) return ExitInstance();
  }
}

int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

CWinThread* AfxBeginThread(AFX_THREADPROC pfn, LPVOID param, int priority, UINT stack, DWORD flags,
                           LPSECURITY_ATTRIBUTES sa) {
  auto* thread = new CWinThread(pfn, param);
  // Always created suspended, so that the handle, ID and priority are stored before the thread can
  // run and delete its object.
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stack, sa)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  if (!(flags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}

void AfxEndThread(UINT code, BOOL bDelete) {
  // t_thread is null on the application's own thread, so the CWinApp is not deleted here.
  CWinThread* t = t_thread;
  if (t && bDelete && t->m_bAutoDelete) delete t;
  ExitThread(code);
}

CWinApp::CWinApp(LPCTSTR name) {
  if (name) {
    m_appName = name;
    // Points into the object's own copy of the name, so the caller's buffer may go away. Without a
    // name it stays null.
    m_pszAppName = m_appName.c_str();
  }
  g_app = this;
  m_nThreadID = GetCurrentThreadId();
  // The application object is normally static, so it must not be deleted as a heap object.
  m_bAutoDelete = FALSE;
}

CWinApp::~CWinApp() {
  // A later CWinApp may have taken the slot, and its registration must survive this destructor.
  if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() { return CWinThread::Run(); }

int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

void CWinApp::SetRegistryKey(LPCTSTR key) {
  m_registryKey = key ? key : u"";
  m_pszRegistryKey = m_registryKey.c_str();
}

CWinApp* AfxGetApp() { return g_app; }

CWinThread* AfxGetThread() {
  if (t_thread) return t_thread;
  // The application's own thread.
  if (g_app && g_app->m_nThreadID == GetCurrentThreadId()) return g_app;
  return nullptr;
}

CWnd* AfxGetMainWnd() {
  CWinThread* t = AfxGetThread();
  // A worker thread without a main window of its own gets the application's.
  if (t && t->m_pMainWnd) return t->m_pMainWnd;
  return g_app ? g_app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  CWnd* main = AfxGetMainWnd();
  return ::MessageBoxW(main ? main->m_hWnd : nullptr, text, g_app ? g_app->m_pszAppName : nullptr, type);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPTSTR cmdLine, int cmdShow) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->m_hInstance = instance;
  app->m_cmdLine = cmdLine ? cmdLine : u"";
  // The private copy gives a writable, non-null command line even when cmdLine is null.
  app->m_lpCmdLine = app->m_cmdLine.data();
  app->m_nCmdShow = cmdShow;
  app->m_nThreadID = GetCurrentThreadId();
  if (!app->InitApplication()) return -1;
  // A refused start skips the pump; ExitInstance then usually returns 0, as m_msgCur starts
  // zeroed.
  if (!app->InitInstance()) {
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}

namespace platform::mfc {

// Built on first use and never destroyed, so static objects may call in during start-up or
// shutdown in whatever order.
static std::vector<std::string>& Order() {
  static auto* v = new std::vector<std::string>;
  return *v;
}

void NoteModuleConstructed(const char* name) { Order().push_back(name ? name : ""); }
const std::vector<std::string>& ModuleConstructionOrder() { return Order(); }

namespace {
struct Work {
  int rank;
  size_t sequence;
  std::string name;
  StartupWork work;
};
// Built on first use: registrations come from other files' static initialisers.
std::vector<Work>& Works() {
  static auto* v = new std::vector<Work>;
  return *v;
}
std::vector<std::string>& Ran() {
  static auto* v = new std::vector<std::string>;
  return *v;
}
}  // namespace

void AddStartupWork(int rank, const char* name, StartupWork work) {
  Works().push_back({rank, Works().size(), name ? name : "", work});
}

void RunStartupWork() {
  // Iterates over a copy, so work that registers more work can't invalidate the loop; the addition
  // waits for the next run.
  std::vector<Work> works = Works();
  // The stable sort keeps registration order within a rank: A(3), B(1), C(1) run as B, C, A.
  std::stable_sort(works.begin(), works.end(), [](const Work& a, const Work& b) { return a.rank < b.rank; });
  Ran().clear();
  for (const Work& w : works) {
    Ran().push_back(w.name);
    if (w.work) {
      w.work();
      platform::clock::MarkPhase(("start-up work: " + w.name).c_str());
    }
  }
}

const std::vector<std::string>& StartupWorkRun() { return Ran(); }

}  // namespace platform::mfc
