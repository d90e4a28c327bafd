// The application object, threads of the class library, and the program entry.
#pragma once

#include <string>
#include <vector>

#include "windows.h"
#include "mfc/wnd.h"

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread();
  CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
  ~CWinThread() override;

  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
  BOOL SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }
  int GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
  DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
  operator HANDLE() const { return m_hThread; }

  virtual BOOL InitInstance() { return FALSE; }
  // The message pump: until WM_QUIT, then ExitInstance's code.
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual BOOL PumpMessage();
  virtual BOOL OnIdle(LONG lCount) { return FALSE; }
  virtual int ExitInstance();
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

  CWnd* m_pMainWnd = nullptr;
  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  MSG m_msgCur{};

  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;
};

// Worker threads: the device's priorities (THREAD_PRIORITY_*), started at
// once unless CREATE_SUSPENDED; the object deletes itself when the thread ends
// unless m_bAutoDelete is cleared first (create suspended to do that).
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitApplication() { return TRUE; }
  int Run() override;
  int ExitInstance() override;
  void SetRegistryKey(LPCTSTR lpszRegistryKey);

  HINSTANCE m_hInstance = nullptr;
  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszRegistryKey = nullptr;
  LPTSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;

 private:
  std::u16string m_appName;
  std::u16string m_registryKey;
  std::u16string m_cmdLine;
  friend int AfxWinMain(HINSTANCE, HINSTANCE, LPTSTR, int);
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
CWinThread* AfxGetThread();
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// The class library's WinMain: InitInstance, then the pump, then ExitInstance.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);

namespace platform::mfc {

// Static module objects are constructed in the link order of their source
// files, before the entry runs; a module object may note itself here so the
// order can be checked.
void NoteModuleConstructed(const char* name);
const std::vector<std::string>& ModuleConstructionOrder();

// Start-up work of static module objects. They are built before the entry
// joins the device root, so what needs the root (files, named objects,
// registered message numbers) is registered here and run after the join,
// before WinMain. Work runs by rank (a program's link order of its module
// files), then in registration order; each run is noted by name.
using StartupWork = void (*)();
void AddStartupWork(int rank, const char* name, StartupWork work);
// Runs every registered work once more, in order. The entry calls it once;
// a test calls it after it set up its own root.
void RunStartupWork();
// The names of the works the last run ran, in order.
const std::vector<std::string>& StartupWorkRun();

// Registers start-up work from a static object: `static StartupRegistration r(3, "main frame", &Work);`
struct StartupRegistration {
  StartupRegistration(int rank, const char* name, StartupWork work) { AddStartupWork(rank, name, work); }
};

}  // namespace platform::mfc
