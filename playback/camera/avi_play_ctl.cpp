// The preview's window: run state, video rectangle, input size, the
// DirectShow thread priorities and the start and stop of the camera graph.
#include <cstring>

#include "com/com.h"
#include "kernel/debug.h"
#include "kernel/registry.h"
#include "mfc/app.h"
#include "playback/camera.h"
#include "user/messages.h"

AviPlayCtl g_AviPlayCtl;
UINT g_uQvSuspendAck = 0;

namespace {

const WCHAR kDShowKey[] = u"SOFTWARE\\Microsoft\\DirectShow";
const WCHAR kPriorityKey[] = u"SOFTWARE\\Microsoft\\DirectShow\\ThreadPriority";

struct Priority {
  const WCHAR* name;
  DWORD value;
};
const Priority kPriorities[6] = {{u"Highest", 249}, {u"AboveNormal", 250},        {u"Normal", 251},
                                 {u"BelowNormal", 252}, {u"Video", 250}, {u"AsyncVideoRenderer", 249}};

bool KeyExists(LPCWSTR key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// A key that holds neither values nor subkeys.
bool KeyEmpty(LPCWSTR key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  WCHAR name[256];
  DWORD n = 256;
  bool noValue = RegEnumValueW(h, 0, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
  n = 256;
  bool noKey = RegEnumKeyExW(h, 0, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
  RegCloseKey(h);
  return noValue && noKey;
}

// The module's static construction, run once the process has joined its root.
void ConstructCameraPreview() {
  g_uQvSuspendAck = RegisterWindowMessageW(u"QV_SUSPEND_ACK");
  g_AviFilterControl.TakeCameraMutex();
}
platform::mfc::StartupRegistration s_row(kCameraPreviewStartupRank, "camera preview", &ConstructCameraPreview);

}  // namespace

IMPLEMENT_DYNAMIC(AviPlayCtl, CWnd)

BEGIN_MESSAGE_MAP(AviPlayCtl, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

AviPlayCtl::AviPlayCtl() = default;
AviPlayCtl::~AviPlayCtl() = default;

LRESULT AviPlayCtl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL AviPlayCtl::Create(CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, u"AviPlayControl", WS_CHILD, RECT{0, 0, 0, 0}, parent, id, nullptr) ? 1 : 0;
}

int AviPlayCtl::OnCreate(LPCREATESTRUCT cs) {
  CWnd::OnCreate(cs);
  CoInitializeEx(nullptr, 0);
  return 0;
}

void AviPlayCtl::OnDestroy() {
  Stop();
  CWnd::OnDestroy();
  CoUninitialize();
}

BOOL AviPlayCtl::Start() { return StartSteps(false); }
BOOL AviPlayCtl::StartWithDecoderMode() { return StartSteps(true); }

BOOL AviPlayCtl::StartSteps(bool decoderMode) {
  if (m_nPlayState != 0) Stop();
  printf("==================================================\r\n");
  printf("\r\n");
  printf("Lenswatch\r\n");
  printf("\r\n");
  printf("==================================================\r\n");
  CoInitializeEx(nullptr, 0);
  if (decoderMode) SetDecoderMode(2);
  SetDShowThreadPriorityReg(TRUE);
  CAviFilterControl& g = g_AviFilterControl;
  if (!g.CreateFilterGraph() || g.BuildPreviewGraph(m_rcVideo) != TRUE) {
    // A failed start leaves nothing behind: no graph, the priorities as they
    // were, COM as before the start.
    g.DeleteFiltersForPlaying();
    g.ReleasePreviewFilters();
    g.ReleaseFilterGraph();
    SetDShowThreadPriorityReg(FALSE);
    CoUninitialize();
    return 0;
  }
  g.SetVideoInputSize(m_nInputWidth, m_nInputHeight, 30, m_rcVideo.right - m_rcVideo.left,
                      m_rcVideo.bottom - m_rcVideo.top);
  UpdateRenderer(248, 0, 248);  // only stored: the run state is still 0
  g.SetDisplayRect(m_rcVideo);
  g.RunGraph();
  m_nPlayState = 1;
  return 1;
}

BOOL AviPlayCtl::Stop() {
  if (m_nPlayState == 0) return 1;
  CAviFilterControl& g = g_AviFilterControl;
  g.StopGraph();
  SetDecoderMode(0);
  g.DeleteFiltersForPlaying();
  g.ReleasePreviewFilters();
  g.ReleaseFilterGraph();
  SetDShowThreadPriorityReg(FALSE);
  m_nPlayState = 0;
  ::PostMessageW(HWND_BROADCAST, g_uQvSuspendAck, 4, 0);
  CoUninitialize();
  return 1;
}

void AviPlayCtl::SetVideoRect(RECT rect) {
  m_rcVideo = rect;
  if (m_nPlayState != 0) g_AviFilterControl.SetDisplayRect(rect);
}

void AviPlayCtl::UpdateRenderer(int red, int green, int blue) {
  g_AviFilterControl.m_nKeyRed = red;
  g_AviFilterControl.m_nKeyGreen = green;
  g_AviFilterControl.m_nKeyBlue = blue;
  if (m_nPlayState != 0) g_AviFilterControl.SetKeyColor(red, green, blue);
}

BYTE AviPlayCtl::SetDecoderMode(int mode) { return SetVideoDecoderMode(DWORD(mode)) ? 1 : 0; }

void AviPlayCtl::SetDShowThreadPriorityReg(BOOL set) {
  if (set) {
    const bool dshowExisted = KeyExists(kDShowKey), priorityExisted = KeyExists(kPriorityKey);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPriorityKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
      return;
    // What each value held before, kept unless an earlier write is still to be put back.
    if (!m_bPrioritiesSaved) {
      m_bDShowKeyExisted = dshowExisted;
      m_bPriorityKeyExisted = priorityExisted;
      for (int i = 0; i < 6; ++i) {
        SavedValue& s = m_saved[i];
        DWORD size = 0;
        s.existed = RegQueryValueExW(key, kPriorities[i].name, nullptr, &s.type, nullptr, &size) == ERROR_SUCCESS;
        s.data.assign(size, 0);
        if (s.existed && size)
          RegQueryValueExW(key, kPriorities[i].name, nullptr, &s.type, s.data.data(), &size);
      }
      m_bPrioritiesSaved = true;
    }
    for (const Priority& p : kPriorities)
      RegSetValueExW(key, p.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&p.value), sizeof p.value);
    RegCloseKey(key);
    return;
  }
  if (!m_bPrioritiesSaved) return;
  m_bPrioritiesSaved = false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPriorityKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  for (int i = 0; i < 6; ++i) {
    // Only a value still holding what the start wrote is ours to put back.
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExW(key, kPriorities[i].name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value || value != kPriorities[i].value)
      continue;
    const SavedValue& s = m_saved[i];
    if (s.existed)
      RegSetValueExW(key, kPriorities[i].name, 0, s.type, s.data.data(), DWORD(s.data.size()));
    else
      RegDeleteValueW(key, kPriorities[i].name);
  }
  RegCloseKey(key);
  // Keys the start made go again once nothing of anyone is left in them.
  if (!m_bPriorityKeyExisted && KeyEmpty(kPriorityKey)) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPriorityKey);
  if (!m_bDShowKeyExisted && KeyEmpty(kDShowKey)) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kDShowKey);
}

void AviPlayCtl::SetInputSize(int width, int height) {
  m_nInputWidth = width;
  m_nInputHeight = height;
  if (m_nPlayState != 0)
    g_AviFilterControl.SetVideoInputSize(width, height, 30, m_rcVideo.right - m_rcVideo.left,
                                         m_rcVideo.bottom - m_rcVideo.top);
}

void AviPlayCtl::GetInputSize(int* width, int* height) const {
  *width = m_nInputWidth;
  *height = m_nInputHeight;
}

RECT* AviPlayCtl::GetVideoRect(RECT* out) const {
  *out = m_rcVideo;
  return out;
}

COLORREF AviPlayCtl::GetKeyColor() const {
  return COLORREF(g_AviFilterControl.m_nKeyRed & 0xFF) | COLORREF(g_AviFilterControl.m_nKeyGreen & 0xFF) << 8 |
         COLORREF(g_AviFilterControl.m_nKeyBlue & 0xFF) << 16;
}

BOOL AviPlayCtl::Pause() {
  if (m_nPlayState == 1) {
    g_AviFilterControl.PauseGraph();
    m_nPlayState = 2;
  }
  return 1;
}

BOOL AviPlayCtl::Resume() {
  if (m_nPlayState != 2) return 0;
  g_AviFilterControl.RunGraph();
  m_nPlayState = 1;
  return 1;
}
