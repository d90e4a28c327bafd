// The preview's window: run state, video rectangle, input size, the
// DirectShow thread priorities and the start and stop of the camera graph.
#include <cstring>

#include "com/com.h"
#include "framework/thread_priorities.h"
#include "kernel/debug.h"
#include "kernel/registry.h"
#include "mfc/app.h"
#include "playback/camera.h"
#include "user/messages.h"

AviPlayCtl g_AviPlayCtl;
// Holds 0 until ConstructCameraPreview registers the message. Stop broadcasts it with wParam 4.
UINT g_uQvSuspendAck = 0;

namespace {

// On Windows CE a lower number is more urgent, so the first four rows run from urgent to slow. The
// two renderer rows reuse those levels: Video ranks with AboveNormal at 250, AsyncVideoRenderer
// with Highest at 249.
const DSHOW_PRIORITY kPriorities[6] = {{u"Highest", 249},     {u"AboveNormal", 250}, {u"Normal", 251},
                                       {u"BelowNormal", 252}, {u"Video", 250},       {u"AsyncVideoRenderer", 249}};
CDShowThreadPriorities s_priorities(kPriorities);

// The module's static construction, run once the process has joined its root.
void ConstructCameraPreview() {
  // Processes that register the same string get the same message number, so a receiver can
  // recognise the broadcast without sharing a constant.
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

// The window is born without WS_VISIBLE and with an empty rectangle. The place of the video comes
// from SetVideoRect, not from the window's own size.
BOOL AviPlayCtl::Create(CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, u"AviPlayControl", WS_CHILD, RECT{0, 0, 0, 0}, parent, id, nullptr) ? 1 : 0;
}

int AviPlayCtl::OnCreate(LPCREATESTRUCT cs) {
  CWnd::OnCreate(cs);
  CoInitializeEx(nullptr, 0);
  return 0;
}

void AviPlayCtl::OnDestroy() {
  // The graph has to be released while COM is still initialised on this thread, so this comes
  // before CoUninitialize. With no preview running it returns at once.
  Stop();
  CWnd::OnDestroy();
  CoUninitialize();
}

BOOL AviPlayCtl::Start() { return StartSteps(false); }
BOOL AviPlayCtl::StartWithDecoderMode() { return StartSteps(true); }

// Moves m_nPlayState from 0 (stopped) to 1 (running); Pause makes it 2. The state stays 0 until
// the graph has been told to run, so a failed start needs no state change.
BOOL AviPlayCtl::StartSteps(bool decoderMode) {
  // A running or paused preview is torn down first, which also keeps the COM calls of start and
  // stop in pairs.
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
  // The graph is built only if it could be created, and only an answer of exactly TRUE counts as
  // built.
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
  // The output size is derived from the rectangle: left 10, top 20, right 330, bottom 260 gives
  // 320 by 240.
  g.SetVideoInputSize(m_nInputWidth, m_nInputHeight, 30, m_rcVideo.right - m_rcVideo.left,
                      m_rcVideo.bottom - m_rcVideo.top);
  UpdateRenderer(248, 0, 248);  // only stored: the run state is still 0
  g.SetDisplayRect(m_rcVideo);
  g.RunGraph();
  m_nPlayState = 1;
  return 1;
}

// Undoes StartSteps and answers 1 even when nothing runs, so it may be called repeatedly.
BOOL AviPlayCtl::Stop() {
  if (m_nPlayState == 0) return 1;
  CAviFilterControl& g = g_AviFilterControl;
  // The graph stops before its filters are taken away, so none is removed while it still streams.
  g.StopGraph();
  SetDecoderMode(0);
  g.DeleteFiltersForPlaying();
  g.ReleasePreviewFilters();
  g.ReleaseFilterGraph();
  SetDShowThreadPriorityReg(FALSE);
  // The state is cleared and the graph released before the broadcast goes out.
  m_nPlayState = 0;
  ::PostMessageW(HWND_BROADCAST, g_uQvSuspendAck, 4, 0);
  CoUninitialize();
  return 1;
}

// While stopped, the rectangle is only kept for the next StartSteps. A running or paused graph
// gets it at once.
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
  if (set)
    s_priorities.Write();
  else
    s_priorities.Restore();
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

// Packs red into the low byte, green above it and blue on top: 248, 0, 248 becomes 0xF800F8.
COLORREF AviPlayCtl::GetKeyColor() const {
  return COLORREF(g_AviFilterControl.m_nKeyRed & 0xFF) | COLORREF(g_AviFilterControl.m_nKeyGreen & 0xFF) << 8 |
         COLORREF(g_AviFilterControl.m_nKeyBlue & 0xFF) << 16;
}

// Acts only on a running preview, yet answers 1 in the other states too.
BOOL AviPlayCtl::Pause() {
  if (m_nPlayState == 1) {
    g_AviFilterControl.PauseGraph();
    m_nPlayState = 2;
  }
  return 1;
}

// Answers 0 unless paused, so it can't be used to start a stopped preview.
BOOL AviPlayCtl::Resume() {
  if (m_nPlayState != 2) return 0;
  g_AviFilterControl.RunGraph();
  m_nPlayState = 1;
  return 1;
}
