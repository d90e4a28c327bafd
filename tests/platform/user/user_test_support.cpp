/*
 * Records the messages that reach test windows and pumps the queue for them. RecProc notes each
 * message in the one shared Recorder and then passes it to DefWindowProcW. RegisterRecClasses must
 * run before MakeTop or MakeChild can create a window of those classes. A test then calls Pump to
 * deliver what is queued and Take to read and empty the record; a mutex guards it, as procedures
 * may run on several threads.
 */
#include "user_test_support.h"

#include <utility>

namespace usertest {

Recorder& Recorder::Get() {
  static Recorder r;
  return r;
}

void Recorder::Add(const Rec& r) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_recs.push_back(r);
}

std::vector<Rec> Recorder::Take() {
  std::lock_guard<std::mutex> g(m_mutex);
  return std::exchange(m_recs, {});
}

std::vector<Rec> Recorder::Take(std::initializer_list<UINT> wanted) {
  std::vector<Rec> out;
  // Take() empties the whole record, so messages outside `wanted` are lost too.
  for (const Rec& r : Take())
    for (UINT w : wanted)
      if (r.msg == w) out.push_back(r);
  return out;
}

static LRESULT CALLBACK RecProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Recorder::Get().Add({h, msg, wp, lp});
  return DefWindowProcW(h, msg, wp, lp);
}

void RegisterRecClasses() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecProc;
  wc.style = CS_DBLCLKS;
  wc.lpszClassName = u"Rec";
  RegisterClassW(&wc);
  wc.style = 0;
  wc.lpszClassName = u"RecPlain";
  RegisterClassW(&wc);
}

HWND MakeTop(const char16_t* title, RECT r, bool visible) {
  return CreateWindowExW(0, u"Rec", title, WS_POPUP | (visible ? WS_VISIBLE : 0), r.left, r.top, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

HWND MakeChild(HWND parent, int id, RECT r, const char16_t* cls) {
  return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

int Pump(int limit) {
  MSG m;
  int n = 0;
  while (n < limit && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
    ++n;
  }
  return n;
}

}  // namespace usertest
