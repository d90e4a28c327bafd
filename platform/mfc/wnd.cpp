// Run-time classes, message-map dispatch, CWnd and CFrameWnd.
#include "mfc/wnd.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "mfc/app.h"

// --- run-time classes ---

const CRuntimeClass CObject::classCObject = {"CObject", (int)sizeof(CObject), nullptr, nullptr};
// The root answer; classes using the IMPLEMENT_ macros override it with their own record.
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

// Walks from this record towards CObject and compares addresses, not names. A class counts as
// derived from itself: for CFrameWnd the walk visits CFrameWnd, CWnd, CCmdTarget and CObject, and
// then the null base ends it with FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

// GetRuntimeClass is virtual, so the test uses the object's real class; a class without its own
// DECLARE_DYNAMIC answers as its nearest base that has one.
BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

// --- message maps ---

static const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, AfxSig_end, nullptr, nullptr}};

// The root of every map chain: its null base function ends the walk in FindEntry.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP map = {nullptr, kNoEntries};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, kNoEntries};
  return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the most derived map first and then its bases, so a derived class's entry hides a base
// entry for the same message. Within one map the first match wins.
static const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT id) {
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
      if (e->pRegistered) {
        // The number is read through the pointer at lookup time because it is assigned at run
        // time; zero means it has no number yet and matches nothing. The continue keeps the
        // placeholder in nMessage from being compared.
        if (*e->pRegistered && *e->pRegistered == message) return e;
        continue;
      }
      if (e->nMessage != message) continue;
      // Only command entries look at the id. The low word is tested because a notification code
      // sits in the high word: EN_CHANGE (0x0300) makes 0x03000111, whose low word is still
      // WM_COMMAND (0x0111).
      if ((message & 0xFFFF) == WM_COMMAND && (id < e->nID || id > e->nLastID)) continue;
      return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
  // A control's notification entry first (ON_CONTROL), then the command's.
  const AFX_MSGMAP_ENTRY* e = nullptr;
  // Code 0, which menu commands and BN_CLICKED both use, skips this search, as the plain lookup
  // below asks for the same number.
  if (nCode & 0xFFFF) e = FindEntry(GetMessageMap(), WM_COMMAND | (static_cast<UINT>(nCode & 0xFFFF) << 16), nID);
  if (!e) e = FindEntry(GetMessageMap(), WM_COMMAND, nID);
  if (!e) return FALSE;
  // Range entries share one handler among several ids, so it is told which one arrived. The
  // pointer must be cast back to its real type before the call.
  if (e->nSig == AfxSig_vw)
    (this->*reinterpret_cast<void (CCmdTarget::*)(UINT)>(e->pfn))(nID);
  else
    (this->*e->pfn)();
  return TRUE;
}

// --- the handle map ---

namespace {

struct CurrentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// A stack, since a handler can send another message and be re-entered before it returns; Default()
// reads the top. It is per thread because each thread handles the messages of its own windows.
thread_local std::vector<CurrentMessage> t_current;

// Guards both handle maps. It is not recursive, so code holding it must not call
// FromHandlePermanent, Attach or Detach, which take it themselves.
std::mutex& MapLock() {
  static std::mutex m;
  return m;
}
// Allocated once and not freed, so windows destroyed during program exit can still look themselves
// up.
std::unordered_map<HWND, CWnd*>& Permanent() {
  static auto* m = new std::unordered_map<HWND, CWnd*>;
  return *m;
}
// Wrappers of windows the class library did not make.
std::map<HWND, std::unique_ptr<CWnd>>& Temporary() {
  static auto* m = new std::map<HWND, std::unique_ptr<CWnd>>;
  return *m;
}

// Runs from the thread's creation hook and ties the new window to the object in context. Attach
// comes before the procedure is swapped so that AfxWndProc finds the object from its first message
// on.
void AttachCreating(HWND h, void* context) {
  auto* wnd = static_cast<CWnd*>(context);
  wnd->Attach(h);
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  // Storing AfxWndProc as its own predecessor would make DefWindowProc call back into it without
  // end.
  if (old != AfxWndProc) wnd->m_pfnSuper = old;
}

}  // namespace

CWnd::CWnd() = default;

// Detaches before destroying, so the messages sent during destruction go to the system's default
// procedure instead of a half-destroyed object. PostNcDestroy is therefore not run, which matters
// for classes whose version deletes the object.
CWnd::~CWnd() {
  if (m_hWnd) {
    HWND h = m_hWnd;
    Detach();
    ::DestroyWindow(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND h) {
  std::lock_guard<std::mutex> g(MapLock());
  auto it = Permanent().find(h);
  return it == Permanent().end() ? nullptr : it->second;
}

// Looks for the library's own object first, then finds or makes a wrapper. The wrapper belongs to
// the map, so callers must not delete it. Null and dead handles give null.
CWnd* CWnd::FromHandle(HWND h) {
  if (!h) return nullptr;
  if (CWnd* w = FromHandlePermanent(h)) return w;
  if (!::IsWindow(h)) return nullptr;
  std::lock_guard<std::mutex> g(MapLock());
  auto& temp = Temporary();
  // Wrappers of windows that are gone are dropped on the way, cleared first so that
  // their destructor neither takes the map lock held here nor destroys a reused handle.
  for (auto it = temp.begin(); it != temp.end();) {
    if (::IsWindow(it->first)) {
      ++it;
      continue;
    }
    it->second->m_hWnd = nullptr;
    it = temp.erase(it);
  }
  auto& slot = temp[h];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = h;
  }
  return slot.get();
}

// Refuses a null handle, and an object that already has a window. A temporary wrapper for the same
// handle is dropped, so pointers obtained earlier from FromHandle for that window are no longer
// valid.
BOOL CWnd::Attach(HWND h) {
  if (!h || m_hWnd) return FALSE;
  std::lock_guard<std::mutex> g(MapLock());
  m_hWnd = h;
  Permanent()[h] = this;
  if (auto it = Temporary().find(h); it != Temporary().end()) {
    // Cleared first, or the wrapper's destructor would take the lock held here and destroy the
    // window being attached.
    it->second->m_hWnd = nullptr;
    Temporary().erase(it);
  }
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (!h) return nullptr;
  std::lock_guard<std::mutex> g(MapLock());
  Permanent().erase(h);
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS);
  return TRUE;
}

// Creates the window with the object attached while creation is still under way, so that creation
// messages can reach its handlers. PreCreateWindow may change anything in cs, which is why the
// call below reads its values from cs and not from the parameters.
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR cls, LPCTSTR name, DWORD style, int x, int y, int w, int h, HWND parent,
                    HMENU menu, LPVOID param) {
  if (m_hWnd) return FALSE;
  // The record lists height before width and y before x.
  CREATESTRUCT cs{param, AfxGetInstanceHandle(), menu, parent, h, w, y, x, static_cast<LONG>(style), name, cls, exStyle};
  if (!PreCreateWindow(cs)) {
    // The object gets its final call although no window was made. A CFrameWnd deletes itself here,
    // so nothing may touch the object afterwards.
    PostNcDestroy();
    return FALSE;
  }
  platform::user::SetThreadCreateHook(AttachCreating, this);
  HWND made = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // Removed at once, or the next window made on this thread would be tied to this object as well.
  platform::user::SetThreadCreateHook(nullptr, nullptr);
  if (!made) {
    // A failed creation has already ended the window (and run PostNcDestroy).
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& r, CWnd* parent, UINT id,
                    LPVOID param) {
  // Converts edges to a size, so left 10 and right 110 give width 100. For a child window the menu
  // argument carries its control id.
  return CreateEx(exStyle, cls, name, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                  parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& r, CWnd* parent, UINT id, void*) {
  return CreateEx(0, cls, name, style | WS_CHILD, r, parent, id, nullptr);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Passes the message to the procedure the window had before AfxWndProc, if there was one, so a
// taken-over control keeps its own behaviour.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wp, LPARAM lp) {
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wp, lp);
  return ::DefWindowProcW(m_hWnd, message, wp, lp);
}

// Repeats the message with its original parameters, whatever the handler did to its own arguments.
// Returns 0 when no mapped handler is running on this thread.
LRESULT CWnd::Default() {
  if (t_current.empty()) return 0;
  const CurrentMessage& m = t_current.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wp, lp, &result)) result = DefWindowProc(message, wp, lp);
  return result;
}

BOOL CWnd::OnCommand(WPARAM wp, LPARAM) { return OnCmdMsg(LOWORD(wp), HIWORD(wp)); }

// Finds the map entry and calls its handler, unpacking wp and lp as nSig demands. TRUE means
// handled, with *pResult set; FALSE sends the message on to DefWindowProc. Commands go through
// OnCommand and OnCmdMsg instead.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wp, LPARAM lp, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    if (OnCommand(wp, lp)) {
      *pResult = 0;
      return TRUE;
    }
    return FALSE;
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, 0);
  if (!e) return FALSE;
  t_current.push_back({m_hWnd, message, wp, lp});
  // Pops on every way out, including the default case. After the handler returns, members must not
  // be touched here: it may have destroyed the window, and a CFrameWnd is deleted along with its
  // window.
  struct Pop {
    ~Pop() { t_current.pop_back(); }
  } pop;
  LRESULT r = 0;
  AFX_PMSG pfn = e->pfn;
  switch (e->nSig) {
    case AfxSig_vv:
      (this->*reinterpret_cast<void (CWnd::*)()>(pfn))();
      break;
    case AfxSig_is:
      r = (this->*reinterpret_cast<int (CWnd::*)(LPCREATESTRUCT)>(pfn))(reinterpret_cast<LPCREATESTRUCT>(lp));
      break;
    case AfxSig_vw:
      (this->*reinterpret_cast<void (CWnd::*)(UINT_PTR)>(pfn))(wp);
      break;
    // lp packs two signed 16-bit values: 0x00640032 is x = 50, y = 100.
    case AfxSig_vwp:
      (this->*reinterpret_cast<void (CWnd::*)(UINT, CPoint)>(pfn))(static_cast<UINT>(wp), CPoint(lp));
      break;
    case AfxSig_lwl:
      r = (this->*reinterpret_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(pfn))(wp, lp);
      break;
    case AfxSig_vwww:
      (this->*reinterpret_cast<void (CWnd::*)(UINT, UINT, UINT)>(pfn))(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
      break;
    case AfxSig_vwWb:
      (this->*reinterpret_cast<void (CWnd::*)(UINT, CWnd*, BOOL)>(pfn))(
          LOWORD(wp), FromHandle(reinterpret_cast<HWND>(lp)), HIWORD(wp));
      break;
    case AfxSig_vii:
      (this->*reinterpret_cast<void (CWnd::*)(int, int)>(pfn))(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      break;
    case AfxSig_vwii:
      (this->*reinterpret_cast<void (CWnd::*)(UINT, int, int)>(pfn))(static_cast<UINT>(wp), GET_X_LPARAM(lp),
                                                                     GET_Y_LPARAM(lp));
      break;
    case AfxSig_vW:
      (this->*reinterpret_cast<void (CWnd::*)(CWnd*)>(pfn))(FromHandle(reinterpret_cast<HWND>(wp)));
      break;
    case AfxSig_vbw:
      (this->*reinterpret_cast<void (CWnd::*)(BOOL, UINT)>(pfn))(static_cast<BOOL>(wp), static_cast<UINT>(lp));
      break;
    case AfxSig_bD:
      r = (this->*reinterpret_cast<BOOL (CWnd::*)(CDC*)>(pfn))(CDC::FromHandle(reinterpret_cast<HDC>(wp)));
      break;
    case AfxSig_bWCDS:
      r = (this->*reinterpret_cast<BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*)>(pfn))(
          FromHandle(reinterpret_cast<HWND>(wp)), reinterpret_cast<COPYDATASTRUCT*>(lp));
      break;
    case AfxSig_hDWw:
      // The subtraction turns the message number into a CTLCOLOR_ value: WM_CTLCOLORSTATIC (0x138)
      // less WM_CTLCOLORMSGBOX (0x132) is 6.
      r = reinterpret_cast<LRESULT>((this->*reinterpret_cast<HBRUSH (CWnd::*)(CDC*, CWnd*, UINT)>(pfn))(
          CDC::FromHandle(reinterpret_cast<HDC>(wp)), FromHandle(reinterpret_cast<HWND>(lp)), message - WM_CTLCOLORMSGBOX));
      break;
    default:
      return FALSE;
  }
  *pResult = r;
  return TRUE;
}

LRESULT CALLBACK AfxWndProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  CWnd* wnd = CWnd::FromHandlePermanent(h);
  if (!wnd) return ::DefWindowProcW(h, message, wp, lp);
  LRESULT r = wnd->WindowProc(message, wp, lp);
  // This is a window's last message. Detach comes first so that the destructor finds no handle and
  // does not destroy the window again; PostNcDestroy comes last because it may delete the object.
  if (message == WM_NCDESTROY) {
    wnd->Detach();
    wnd->m_pfnSuper = nullptr;
    // The main window's end ends the pump.
    if (CWinThread* t = AfxGetThread(); t && t->m_pMainWnd == wnd) {
      t->m_pMainWnd = nullptr;
      ::PostQuitMessage(0);
    }
    wnd->PostNcDestroy();
  }
  return r;
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
  // The special values are small numbers cast to pointers, not objects, so they must be compared
  // before after->m_hWnd is read. Null means the top of the order.
  HWND a = after == reinterpret_cast<const CWnd*>(HWND_TOPMOST)     ? HWND_TOPMOST
           : after == reinterpret_cast<const CWnd*>(HWND_NOTOPMOST) ? HWND_NOTOPMOST
           : after == reinterpret_cast<const CWnd*>(HWND_BOTTOM)    ? HWND_BOTTOM
           : after ? after->m_hWnd
                   : HWND_TOP;
  return ::SetWindowPos(m_hWnd, a, x, y, cx, cy, flags);
}

// Finds where the client area's corner lies on the screen and shifts the rectangle by it: with the
// corner at (100, 50), (0, 0, 10, 10) becomes (100, 50, 110, 60).
void CWnd::ClientToScreen(LPRECT r) const {
  POINT o{0, 0};
  ::ClientToScreen(m_hWnd, &o);
  ::OffsetRect(r, o.x, o.y);
}

void CWnd::ScreenToClient(LPRECT r) const {
  POINT o{0, 0};
  ::ClientToScreen(m_hWnd, &o);
  ::OffsetRect(r, -o.x, -o.y);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  DWORD style = GetStyle();
  // A bit named in both masks ends up set: style 5 with remove 4 and add 2 gives 3. The result is
  // FALSE when nothing changes.
  DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(next));
  return TRUE;
}

// --- classes ---

LPCTSTR AfxRegisterWndClass(UINT style, HCURSOR cursor, HBRUSH brush, HICON icon) {
  static std::mutex m;
  static auto* names = new std::set<std::u16string>;
  std::u16string name = style == CS_DBLCLKS && !cursor && !brush && !icon ? std::u16string(AFX_WND_CLASS) : u"Afx:";
  if (name != AFX_WND_CLASS) {
    char buf[64];
    // Builds the name from the request so that equal requests share one class: style 3 without
    // brush or icon gives "Afx:3:0:0".
    snprintf(buf, sizeof buf, "%x:%llx:%llx", style, (unsigned long long)reinterpret_cast<uintptr_t>(brush),
             (unsigned long long)reinterpret_cast<uintptr_t>(icon));
    for (const char* p = buf; *p; ++p) name += static_cast<char16_t>(*p);
  }
  // Held through registration, so another thread cannot receive a name whose class does not exist
  // yet.
  std::lock_guard<std::mutex> g(m);
  auto [it, fresh] = names->insert(name);
  if (fresh) {
    WNDCLASSW wc{};
    wc.style = style;
    // AttachCreating swaps in AfxWndProc for each window, and this procedure becomes its
    // m_pfnSuper.
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hbrBackground = brush;
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = it->c_str();
    ::RegisterClassW(&wc);
  }
  // The pointer stays valid because a set does not move its elements and this one is not erased
  // from or freed.
  return it->c_str();
}

// --- frames ---

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS);
  // The flag has meaning inside the class library alone, so it is cleared before the style reaches
  // the system.
  cs.style &= ~FWS_ADDTOTITLE;
  return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& r, CWnd* parent, LPCTSTR, DWORD exStyle,
                       void*) {
  // The default rectangle has CW_USEDEFAULT on the left and 0 on the right, and subtracting them
  // would overflow; the marker is passed on as the size instead. The left edge decides for both
  // dimensions.
  int w = r.left == CW_USEDEFAULT ? CW_USEDEFAULT : r.right - r.left;
  int h = r.left == CW_USEDEFAULT ? CW_USEDEFAULT : r.bottom - r.top;
  return CreateEx(exStyle, cls, name, style, r.left, r.top, w, h, parent ? parent->m_hWnd : nullptr, nullptr, nullptr);
}

// When the resource is missing, the object still belongs to the caller. Once Create has been tried
// and failed, the frame may already have deleted itself, so m_nIDHelp is set beforehand and
// nothing is read after the call.
BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, void* context) {
  if (!platform::user::HasFrameResource(id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  // Starts empty, so a missing string gives a frame without a title.
  WCHAR title[256] = {0};
  LoadStringW(AfxGetResourceHandle(), id, title, 256);
  m_nIDHelp = id;
  return Create(nullptr, title, style, rectDefault, parent, nullptr, 0, context);
}
