// The class library's object root, run-time classes, message maps, CWnd and CFrameWnd.
#pragma once

#include <string>

#include "windows.h"
#include "mfc/gdiobj.h"
#include "mfc/types.h"

// --- run-time class information ---

class CObject;

// One static record describes each class and points to its base's record, forming a chain that
// ends at CObject. Records are compared by address, so a class must have just one.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  const CRuntimeClass* m_pBaseClass;
  CObject* (*m_pfnCreateObject)();
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
  // Null for classes declared without DECLARE_DYNCREATE. Otherwise the object comes from new and
  // the caller must delete it.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

class CObject {
 public:
  virtual ~CObject() = default;
  // A class that does not override this reports its nearest base's record.
  virtual const CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  static const CRuntimeClass classCObject;

 protected:
  // Protected, so CObject serves only as a base.
  CObject() = default;
};

// Pastes the names together: RUNTIME_CLASS(CWnd) is &CWnd::classCWnd.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)
// Leaves the access at public, so members written after it are public unless another label
// follows.
#define DECLARE_DYNAMIC(class_name)                     \
 public:                                                \
  static const CRuntimeClass class##class_name;         \
  const CRuntimeClass* GetRuntimeClass() const override;
#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();
// Just the address of the base record is stored, so the records do not depend on the order in
// which source files are initialised.
#define IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, pfnNew)                                      \
  const CRuntimeClass class_name::class##class_name = {#class_name, (int)sizeof(class_name),            \
                                                       RUNTIME_CLASS(base_class_name), pfnNew};         \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }
#define IMPLEMENT_DYNAMIC(class_name, base_class_name) IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, nullptr)
// The class needs a default constructor that can be called without arguments.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)               \
  CObject* class_name::CreateObject() { return new class_name; }       \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, class_name::CreateObject)
// Gives null for a null object or one of another class. The object expression is evaluated up to
// three times, so pass a plain variable rather than a call.
#define DYNAMIC_DOWNCAST(class_name, object) \
  ((object) && (object)->IsKindOf(RUNTIME_CLASS(class_name)) ? static_cast<class_name*>(object) : nullptr)

// --- message maps ---

class CCmdTarget;
class CWnd;
// The common type in which map entries store their handlers. Most handlers have a different
// signature, so the pointer must be cast back to its true type, as told by nSig, before it is
// called.
typedef void (CCmdTarget::*AFX_PMSG)();

// How a map entry's handler is called.
enum AfxSig {
  // Marks the end of an entry table, so no real entry may use it.
  AfxSig_end = 0,
  AfxSig_vv,      // void ()
  AfxSig_is,      // int (LPCREATESTRUCT)
  AfxSig_vw,      // void (UINT_PTR)        OnTimer, ON_COMMAND_RANGE
  AfxSig_vwp,     // void (UINT, CPoint)     mouse
  AfxSig_lwl,     // LRESULT (WPARAM, LPARAM) ON_MESSAGE
  AfxSig_vwww,    // void (UINT, UINT, UINT) keys
  AfxSig_vwWb,    // void (UINT, CWnd*, BOOL) OnActivate
  AfxSig_vii,     // void (int, int)         OnMove
  AfxSig_vwii,    // void (UINT, int, int)   OnSize
  AfxSig_vW,      // void (CWnd*)            OnSetFocus, OnKillFocus
  AfxSig_vbw,     // void (BOOL, UINT)       OnShowWindow
  // Handled in OnCmdMsg; OnWndMsg has no case for it because commands leave that method earlier.
  AfxSig_cmd,     // void ()                 ON_COMMAND
  AfxSig_bD,      // BOOL (CDC*)             OnEraseBkgnd
  AfxSig_bWCDS,   // BOOL (CWnd*, COPYDATASTRUCT*) OnCopyData
  AfxSig_hDWw,    // HBRUSH (CDC*, CWnd*, UINT) OnCtlColor
};

// One row of a message map. The table must end with an AfxSig_end row, as FindEntry has no other
// limit.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  // The first and last id form an inclusive range, consulted for commands and notifications alone;
  // other entries hold zeros.
  UINT nID;
  UINT nLastID;
  int nSig;
  const UINT* pRegistered;  // ON_REGISTERED_MESSAGE: the variable holding the number
  AFX_PMSG pfn;
};

// The base is reached through a function because each map is a static inside its function and is
// set up on the first call.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Leaves the access at protected, so it is best placed at the end of a class, or followed by a new
// access label.
#define DECLARE_MESSAGE_MAP()                    \
 protected:                                      \
  static const AFX_MSGMAP* GetThisMessageMap();  \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens the class's entry table, which END_MESSAGE_MAP closes; nothing but ON_ entries may stand
// between the two. ThisClass is what those entries use to name their handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }     \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                     \
    typedef theClass ThisClass;                                                         \
    typedef baseClass TheBaseClass;                                                     \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the terminating row and links the map to the base. If baseClass has no map of its own, the
// name resolves to the nearest inherited one.
#define END_MESSAGE_MAP()                                                               \
  { 0, 0, 0, AfxSig_end, nullptr, nullptr }                                             \
  }                                                                                     \
  ;                                                                                     \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                   \
  }

// The static_cast makes the compiler check the handler against the signature that sig stands for,
// so a handler with wrong parameters fails to compile. The reinterpret_cast then hides that type,
// which is why type and sig must be changed together.
#define AFX_ENTRY_(msg, id, last, sig, reg, type, fn) \
  {msg, id, last, sig, reg, reinterpret_cast<AFX_PMSG>(static_cast<type>(fn))},

// The handler's return value becomes the message's result; -1 stops the window's creation.
#define ON_WM_CREATE() AFX_ENTRY_(WM_CREATE, 0, 0, AfxSig_is, nullptr, int (CWnd::*)(LPCREATESTRUCT), &ThisClass::OnCreate)
#define ON_WM_DESTROY() AFX_ENTRY_(WM_DESTROY, 0, 0, AfxSig_vv, nullptr, void (CWnd::*)(), &ThisClass::OnDestroy)
#define ON_WM_CLOSE() AFX_ENTRY_(WM_CLOSE, 0, 0, AfxSig_vv, nullptr, void (CWnd::*)(), &ThisClass::OnClose)
#define ON_WM_PAINT() AFX_ENTRY_(WM_PAINT, 0, 0, AfxSig_vv, nullptr, void (CWnd::*)(), &ThisClass::OnPaint)
#define ON_WM_TIMER() AFX_ENTRY_(WM_TIMER, 0, 0, AfxSig_vw, nullptr, void (CWnd::*)(UINT_PTR), &ThisClass::OnTimer)
#define ON_WM_LBUTTONDOWN() \
  AFX_ENTRY_(WM_LBUTTONDOWN, 0, 0, AfxSig_vwp, nullptr, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP() \
  AFX_ENTRY_(WM_LBUTTONUP, 0, 0, AfxSig_vwp, nullptr, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() \
  AFX_ENTRY_(WM_LBUTTONDBLCLK, 0, 0, AfxSig_vwp, nullptr, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonDblClk)
#define ON_WM_MOUSEMOVE() \
  AFX_ENTRY_(WM_MOUSEMOVE, 0, 0, AfxSig_vwp, nullptr, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMouseMove)
// The three arguments are the key code, the repeat count and the flags, the last two being the low
// and high words of lParam.
#define ON_WM_KEYDOWN() \
  AFX_ENTRY_(WM_KEYDOWN, 0, 0, AfxSig_vwww, nullptr, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnKeyDown)
#define ON_WM_KEYUP() AFX_ENTRY_(WM_KEYUP, 0, 0, AfxSig_vwww, nullptr, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnKeyUp)
#define ON_WM_CHAR() AFX_ENTRY_(WM_CHAR, 0, 0, AfxSig_vwww, nullptr, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnChar)
#define ON_WM_ACTIVATE() \
  AFX_ENTRY_(WM_ACTIVATE, 0, 0, AfxSig_vwWb, nullptr, void (CWnd::*)(UINT, CWnd*, BOOL), &ThisClass::OnActivate)
#define ON_WM_MOVE() AFX_ENTRY_(WM_MOVE, 0, 0, AfxSig_vii, nullptr, void (CWnd::*)(int, int), &ThisClass::OnMove)
#define ON_WM_SIZE() AFX_ENTRY_(WM_SIZE, 0, 0, AfxSig_vwii, nullptr, void (CWnd::*)(UINT, int, int), &ThisClass::OnSize)
#define ON_WM_SETFOCUS() AFX_ENTRY_(WM_SETFOCUS, 0, 0, AfxSig_vW, nullptr, void (CWnd::*)(CWnd*), &ThisClass::OnSetFocus)
#define ON_WM_KILLFOCUS() \
  AFX_ENTRY_(WM_KILLFOCUS, 0, 0, AfxSig_vW, nullptr, void (CWnd::*)(CWnd*), &ThisClass::OnKillFocus)
#define ON_WM_SHOWWINDOW() \
  AFX_ENTRY_(WM_SHOWWINDOW, 0, 0, AfxSig_vbw, nullptr, void (CWnd::*)(BOOL, UINT), &ThisClass::OnShowWindow)
// The returned value tells the system whether the background has been erased; nonzero means it
// has.
#define ON_WM_ERASEBKGND() \
  AFX_ENTRY_(WM_ERASEBKGND, 0, 0, AfxSig_bD, nullptr, BOOL (CWnd::*)(CDC*), &ThisClass::OnEraseBkgnd)
#define ON_WM_COPYDATA() \
  AFX_ENTRY_(WM_COPYDATA, 0, 0, AfxSig_bWCDS, nullptr, BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*), &ThisClass::OnCopyData)
// One entry per colour message; nCtlColor is the message's offset from WM_CTLCOLORMSGBOX.
#define CTLCOLOR_MSGBOX 0
// These follow the order of the messages' numbers, since OnWndMsg gets the value by subtraction.
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6
#define AFX_CTLCOLOR_ENTRY_(m) \
  AFX_ENTRY_(m, 0, 0, AfxSig_hDWw, nullptr, HBRUSH (CWnd::*)(CDC*, CWnd*, UINT), &ThisClass::OnCtlColor)
// Seven messages lead to one OnCtlColor, which tells them apart by its third argument.
#define ON_WM_CTLCOLOR()                                                                     \
  AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORMSGBOX) AFX_CTLCOLOR_ENTRY_(WM_CTLCOLOREDIT)                \
  AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORLISTBOX) AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORBTN)                \
  AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORDLG) AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORSCROLLBAR)              \
  AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORSTATIC)
// A control's notification: the entry holds the code above the command in its message.
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                        \
  AFX_ENTRY_(WM_COMMAND | ((UINT)(WORD)(wNotifyCode) << 16), (UINT)(id), (UINT)(id), AfxSig_cmd, nullptr, \
             void (CCmdTarget::*)(), &ThisClass::memberFxn)
// BN_CLICKED is 0, so this makes the same entry as ON_COMMAND for that id.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// EN_CHANGE is 0x0300, so the entry's message is 0x03000111, the number OnCmdMsg rebuilds from the
// notification.
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
// The handler gets wParam and lParam unchanged, and its return value is the answer the sender
// sees.
#define ON_MESSAGE(message, memberFxn) \
  AFX_ENTRY_(message, 0, 0, AfxSig_lwl, nullptr, LRESULT (CWnd::*)(WPARAM, LPARAM), &ThisClass::memberFxn)
// Stores the variable's address, not its value, so the number may be registered after the table is
// built. The variable must live as long as the program; 0xC000 merely fills the message field and
// is not compared.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
  AFX_ENTRY_(0xC000, 0, 0, AfxSig_lwl, &nMessageVariable, LRESULT (CWnd::*)(WPARAM, LPARAM), &ThisClass::memberFxn)
#define ON_COMMAND(id, memberFxn) \
  AFX_ENTRY_(WM_COMMAND, (UINT)(id), (UINT)(id), AfxSig_cmd, nullptr, void (CCmdTarget::*)(), &ThisClass::memberFxn)
// Both ends are included and the handler gets the id: a range of 100 to 105 calls it with 103 for
// command 103.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  AFX_ENTRY_(WM_COMMAND, (UINT)(id), (UINT)(idLast), AfxSig_vw, nullptr, void (CCmdTarget::*)(UINT), &ThisClass::memberFxn)

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Handles WM_COMMAND through the message map; true when an entry took it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode);

 protected:
  // The static version lets a derived map name its base's map; the virtual one finds the map of
  // the object's real class.
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  friend class CWnd;
};

// --- windows ---

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd();
  ~CWnd() override;
  // Two objects for one window would both try to destroy it.
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Null until creation reaches the window, and null again after Detach or the window's end.
  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  // The object of a window: its own when the class library made it, else a
  // wrapper that lives as long as the window.
  static CWnd* FromHandle(HWND hWnd);
  // Gives null for a window without an attached object, where FromHandle would make a wrapper.
  static CWnd* FromHandlePermanent(HWND hWnd);
  BOOL Attach(HWND hWnd);
  HWND Detach();

  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, void* pContext = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  virtual BOOL DestroyWindow();
  // The place to change the class, style or size before the window exists. Returning FALSE cancels
  // creation and runs PostNcDestroy.
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual BOOL PreTranslateMessage(MSG* pMsg);

  // The window procedure of every class-library window.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Overrides that return TRUE must also set *pResult, because WindowProc returns it as the
  // message's answer.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // The last call an object gets when its window ends or its creation is refused, so an override
  // may delete the object.
  virtual void PostNcDestroy() {}
  // The message being handled, passed on to the default procedure.
  LRESULT Default();

  // Wrappers.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  void MoveWindow(LPCRECT r, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, bRepaint);
  }
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  // Returns the window that had the focus before, or null if there was none. The result may be a
  // temporary wrapper, which is not the caller's to delete.
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  void SetWindowText(LPCTSTR s) { ::SetWindowTextW(m_hWnd, s); }
  int GetWindowText(LPTSTR s, int n) const { return ::GetWindowTextW(m_hWnd, s, n); }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  // The wrapper is a plain CWnd unless an object is attached to the control, so casting it to a
  // control class is justified only in the attached case.
  CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  CWnd* GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  static CWnd* FindWindow(LPCTSTR lpszClassName, LPCTSTR lpszWindowName) {
    return FromHandle(::FindWindowW(lpszClassName, lpszWindowName));
  }
  // With lpfnTimer null the timer arrives as WM_TIMER, for ON_WM_TIMER. Reusing an id on the same
  // window replaces the running timer.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
  }
  BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
  // Marks the whole client area for a later WM_PAINT; UpdateWindow has it painted at once.
  void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
  void InvalidateRect(LPCRECT r, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, r, bErase); }
  void ValidateRect(LPCRECT r) { ::ValidateRect(m_hWnd, r); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  // The default flags erase and repaint before the call returns.
  BOOL RedrawWindow(LPCRECT r = nullptr, HRGN rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, r, rgn, flags);
  }
  // A DC on the window's visible part; give it back with ReleaseDC.
  CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
  // Covers the title bar and borders as well, and must likewise be given back with ReleaseDC.
  CDC* GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
  int ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }
  int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK) {
    return ::MessageBoxW(m_hWnd, lpszText, lpszCaption, nType);
  }

  // Handlers; each passes the message on by default.
  int OnCreate(LPCREATESTRUCT lpCreateStruct) { return static_cast<int>(Default()); }
  // The handlers are not virtual. A derived version is reached through its own message-map entry,
  // so defining one without adding the ON_WM_ line leaves it uncalled.
  void OnDestroy() { Default(); }
  void OnClose() { Default(); }
  void OnPaint() { Default(); }
  void OnTimer(UINT_PTR nIDEvent) { Default(); }
  // Calling this from a derived handler passes on the message as it arrived; a changed nFlags or
  // point has no effect, because Default() uses the stored parameters.
  void OnLButtonDown(UINT nFlags, CPoint point) { Default(); }
  void OnLButtonUp(UINT nFlags, CPoint point) { Default(); }
  void OnLButtonDblClk(UINT nFlags, CPoint point) { Default(); }
  void OnMouseMove(UINT nFlags, CPoint point) { Default(); }
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) { Default(); }
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) { Default(); }
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) { Default(); }
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) { Default(); }
  void OnMove(int x, int y) { Default(); }
  void OnSize(UINT nType, int cx, int cy) { Default(); }
  void OnSetFocus(CWnd* pOldWnd) { Default(); }
  void OnKillFocus(CWnd* pNewWnd) { Default(); }
  void OnShowWindow(BOOL bShow, UINT nStatus) { Default(); }
  BOOL OnEraseBkgnd(CDC* pDC) { return static_cast<BOOL>(Default()); }
  // The data belongs to the sender and is valid only during the call, so copy what must be kept.
  BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) { return static_cast<BOOL>(Default()); }
  // The returned brush paints the control's background and stays the property of whoever made it,
  // so it must outlive the painting.
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) { return reinterpret_cast<HBRUSH>(Default()); }

  // Dialog items and icons (mfc/dialog.cpp).
  void SetDlgItemText(int nID, LPCTSTR lpszString) { ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
  // nMaxCount counts characters including the ending null, and longer text is cut.
  int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const {
    return static_cast<int>(::GetDlgItemTextW(m_hWnd, nID, lpStr, nMaxCount));
  }
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }
  // A return of 0 can be a real value or a failure; lpTrans tells which.
  UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
  }
  void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
  UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
  void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
  }
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
  }
  HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
    // Returns the icon used before. The window does not take ownership, so the caller must keep
    // hIcon alive while it is in use.
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
  }
  HICON GetIcon(BOOL bBigIcon) const {
    return reinterpret_cast<HICON>(SendMessage(WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
  }
  // Over the owner (or the parent's client area for a child), else the screen; kept on the screen.
  void CenterWindow(CWnd* pAlternateOwner = nullptr);
  // The class library takes over an existing window (a dialog's control).
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
  HWND UnsubclassWindow();

  WNDPROC m_pfnSuper = nullptr;  // the procedure the window had before the class library's

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  const AFX_MSGMAP* GetMessageMap() const override;
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
};

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// DCs of a window: painting (BeginPaint/EndPaint), its client area, the whole window.
class CPaintDC : public CDC {
 public:
  // Belongs in a WM_PAINT handler, where BeginPaint also marks the area as painted. pWnd must not
  // be null. The handle is copied so that the destructor can end painting without the CWnd object.
  explicit CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
  ~CPaintDC() override {
    // Lets go of the DC first, so the base destructor has none left to deal with once EndPaint has
    // taken it back.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
  }
  // EndPaint needs the same record that BeginPaint filled. It is public so that paint code can
  // read rcPaint, the area that needs drawing.
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};

class CClientDC : public CDC {
 public:
  // A null pWnd gives a DC for the whole screen.
  explicit CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
  // Detach empties the wrapper and yields the handle in one step, so the DC is released exactly
  // once.
  ~CClientDC() override { ::ReleaseDC(m_hWnd, Detach()); }

 protected:
  HWND m_hWnd;
};

class CWindowDC : public CDC {
 public:
  // Origin (0, 0) is the window's outer corner, not that of the client area.
  explicit CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
  ~CWindowDC() override { ::ReleaseDC(m_hWnd, Detach()); }

 protected:
  HWND m_hWnd;
};

// Frame windows.
#define FWS_ADDTOTITLE 0x00008000L
#define AFX_IDW_PANE_FIRST 0xE900

// A top-level window whose object is deleted when the window ends. Code must not keep using a
// pointer to it after DestroyWindow, and must not delete it a second time.
class CFrameWnd : public CWnd {
  DECLARE_DYNAMIC(CFrameWnd)
 public:
  CFrameWnd() = default;
  // Creates the frame titled by the string of the same id when there is one.
  // Fails when the program has no frame resource of that id.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPED | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, void* pContext = nullptr);
  // Takes an extended style where CWnd::Create takes a child id, and does not add WS_CHILD.
  // Declaring it hides the inherited Create, hence the using line below.
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPED,
              const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
              DWORD dwExStyle = 0, void* pContext = nullptr);
  using CWnd::Create;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  // Frames are made with new; the object goes with its window.
  void PostNcDestroy() override { delete this; }
  // Asks the system to choose position and size; Create recognises it by its left edge.
  static const CRect rectDefault;
  // The resource id given to LoadFrame; it stays 0 for frames made directly with Create.
  UINT m_nIDHelp = 0;
};

// The class library's default class (double clicks) and made-to-order classes.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                            HICON hIcon = nullptr);
// The name used for a request of CS_DBLCLKS without cursor, brush or icon; other requests get a
// name built from their values.
#define AFX_WND_CLASS u"AfxWnd"
