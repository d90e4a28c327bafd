// The movie player window: the play state of one movie, the graph's events as
// message 0x8001, the one-second position timer and the screen's callbacks.
#include <algorithm>

#include "com/com.h"
#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "kernel/registry.h"
#include "kernel/text.h"
#include "kernel/threads.h"
#include "playback/media_file.h"
#include "playback/movie.h"
#include "graph_opening.h"

MoviePlayCtl g_MoviePlayCtl;

IMPLEMENT_DYNAMIC(MoviePlayCtl, CWnd)

BEGIN_MESSAGE_MAP(MoviePlayCtl, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {
constexpr int kCaptionLines = 6;
// The video rectangle the caption area is laid out for: the main layout's.
constexpr RECT kCaptionHome{94, 73, 464, 333};

// The area where the video shows at `shown`: its height and its distances from
// the video's left, right and bottom edges kept, so the lines stay at the foot
// of the picture in every layout.
CAPTION_AREA Placed(CAPTION_AREA a, const CRect& shown) {
  const LONG left = shown.left + (a.x - kCaptionHome.left);
  const LONG right = shown.right - (kCaptionHome.right - (a.x + a.width));
  const LONG bottom = shown.bottom - (kCaptionHome.bottom - (a.y + a.height));
  const LONG top = std::max<LONG>(shown.top, bottom - a.height);
  a.x = left;
  a.y = top;
  a.width = std::max<LONG>(0, right - left);
  a.height = std::max<LONG>(0, bottom - top);
  return a;
}

bool SamePlace(const CAPTION_AREA& a, const CAPTION_AREA& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
}  // namespace

// What the build thread was given, and what it found. The UI thread leaves
// the movie graph alone while the thread runs, and reads this once it has ended.
struct MoviePlayCtl::OpenJob {
  CString file;
  CRect rect;
  HWND notify = nullptr;
  int volume = 0;
  int captionOption = 0;
  CAPTION_AREA area{};
  // Found:
  int result = 0;
  AUDIO_INFO audio{};
  VIDEO_INFO video{};
  int videoExt = 0;
  bool hasAudioRenderer = false, nullVideoDecoder = false;
  HRESULT run = E_FAIL;
  bool started = false;  // the graph runs
};

struct MoviePlayCtl::OpenState {
  GraphOpening thread;
  OpenJob job;
  bool cancelled = false;  // stopped while opening: the graph goes when the thread ends
  bool havePending = false;
  CString pending;  // a file asked for while opening, played next
  // Settings made while opening, applied once the graph is there.
  bool rectChanged = false, renderSizeSet = false, chromakeySet = false;
  CRect renderSize;
  int chromakeyMode = 1;
};

MoviePlayCtl::MoviePlayCtl() {
  m_CaptionArea.bShow = 0;
  m_CaptionArea.lineHeight = 40;
  m_CaptionArea.x = m_rcVideo.left;
  m_CaptionArea.y = m_rcVideo.bottom - kCaptionLines * m_CaptionArea.lineHeight;
  m_CaptionArea.width = m_rcVideo.right - m_rcVideo.left;
  m_CaptionArea.height = m_rcVideo.bottom - m_CaptionArea.y;
  m_CaptionArea.color = 0xFFFFFF;
}

MoviePlayCtl::~MoviePlayCtl() {
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow();
}

BOOL MoviePlayCtl::Create(CWnd* pParent, UINT nID) {
  return CWnd::Create(nullptr, u"MoviePlayControl", WS_CHILD, RECT{0, 0, 0, 0}, pParent, nID, nullptr) ? 1 : 0;
}

int MoviePlayCtl::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CoInitializeEx(nullptr, 0);
  m_hNotifyWnd = m_hWnd;
  return 0;
}

void MoviePlayCtl::OnDestroy() {
  // A build still running can no longer report to this window: it ends here, its graph with it.
  if (IsOpening()) {
    m_open->cancelled = true;
    m_open->havePending = m_open->renderSizeSet = m_open->chromakeySet = false;
    OnOpened();
  }
  CWnd::OnDestroy();
  CoUninitialize();
}

LRESULT MoviePlayCtl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMovieGraphMessage) OnGraphNotify(wParam, lParam);
  if (message == kMovieOpenedMessage) OnOpened();
  return CWnd::WindowProc(message, wParam, lParam);
}

void MoviePlayCtl::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kMoviePositionTimer) return;
  if (m_pfnOnPosition) m_pfnOnPosition(GetPosition());
}

// The graph's build, off the UI thread: everything of a start that asks the
// graph, in the order a start asks it; the refusals are said on the UI thread.
void MoviePlayCtl::BuildGraph(OpenJob& j) {
  CMovieFilterControl& g = g_MovieFilterControl;
  j.result = g.CreateFilterForPlaying(j.file.GetString(), j.rect, j.notify, 0);
  if (j.result == -1) return;
  g.GetAudioInfo(&j.audio);
  g.Get_VideoInfo(&j.video);
  j.videoExt = g.GetVideoInfoExt();
  j.hasAudioRenderer = g.HasAudioRenderer();
  j.nullVideoDecoder = g.HasNullVideoDecoder();
  if (j.video.fourcc == 0x58564944 || j.result != 1 || !j.hasAudioRenderer || j.nullVideoDecoder) return;
  if (j.captionOption != 0) g.SetCaptionRendererOption(j.captionOption);
  g.SetCaptionColor(RGB(g.m_nChromakeyR, g.m_nChromakeyG, g.m_nChromakeyB));
  g.SetCaptionArea(j.area);
  g.SetVolumeLevel(UINT(j.volume));
  j.run = g.RunGraph();
  j.started = true;
}

bool MoviePlayCtl::IsOpening() const { return m_open && m_open->thread.Running(); }

BOOL MoviePlayCtl::Play(CString strFile) {
  // The path is taken whole: the storage scan admits longer names than a fixed buffer.
  printf("\nMoviePlayCtl::Play %s\n", platform::ToUtf8(strFile.GetString()).c_str());
  if (!MediaFileExists(strFile)) {
    printf("\nMoviePlayCtl::Play failed: cannot find the media file\n");
    return FALSE;
  }
  if (!m_open) m_open = std::make_unique<OpenState>();
  if (IsOpening()) {
    // The file being opened gives way; this one opens once its build has ended.
    m_open->cancelled = true;
    m_open->havePending = true;
    m_open->pending = strFile;
    m_nPlayState = 1;
    return TRUE;
  }
  if (m_nPlayState != 0) Stop();
  m_nPlayState = 1;
  OpenState& o = *m_open;
  o.cancelled = o.havePending = o.rectChanged = o.renderSizeSet = o.chromakeySet = false;
  o.job = OpenJob{};
  o.job.file = strFile;
  o.job.rect = m_rcVideo;
  o.job.notify = m_hNotifyWnd;
  o.job.volume = m_nVolume;
  o.job.captionOption = m_nCaptionRendererOption;
  m_rcShown = m_rcVideo;
  o.job.area = Placed(m_CaptionArea, m_rcShown);
  if (!o.thread.Start(m_hWnd, kMovieOpenedMessage, [this] { BuildGraph(m_open->job); })) {
    printf("\nMoviePlayCtl::Play failed: ERROR_FILEPLAY_RENDERFILEFAIL\n");
    Stop();
    return FALSE;
  }
  return TRUE;
}

LRESULT MoviePlayCtl::OnOpened() {
  if (!m_open || !m_open->thread.Running()) return 0;
  OpenState& o = *m_open;
  o.thread.Finish();
  if (o.cancelled) {
    CMovieFilterControl& g = g_MovieFilterControl;
    g.StopGraph();
    g.DeleteFilters();
    g.DestroyFilterGraph();
    o.cancelled = false;
    m_nPlayState = 0;
    if (o.renderSizeSet) SetRenderSize(o.renderSize);
    if (o.chromakeySet) SetChromakeyMode(o.chromakeyMode);
    if (o.havePending) {
      o.havePending = false;
      Play(o.pending);
    }
    return 0;
  }
  if (!Opened(o.job)) {
    Stop();
    if (m_pfnOnOpenFailed) m_pfnOnOpenFailed();
  }
  return 0;
}

// The rest of a start on the UI thread, once the graph's build has ended:
// true when the movie plays.
bool MoviePlayCtl::Opened(const OpenJob& j) {
  OpenState& o = *m_open;
  if (o.renderSizeSet) SetRenderSize(o.renderSize);
  if (o.chromakeySet) SetChromakeyMode(o.chromakeyMode);
  if (j.result == -1) {
    printf("\nMoviePlayCtl::Play failed: ERROR_FILEPLAY_RENDERFILEFAIL\n");
    return false;
  }
  m_AudioInfo = j.audio;
  m_VideoInfo = j.video;
  m_nVideoInfoExt = j.videoExt;
  m_strFileName = j.file;
  if (m_VideoInfo.fourcc == 0x58564944) {
    printf("\nMoviePlayCtl::Play failed: DIVX/RM\n");
    return false;
  }
  if (j.result == -3) {
    printf("\nMoviePlayCtl::Play failed: ERROR_FILEPLAY_NOAUDIOCODEC\n");
    return false;
  }
  if (!j.hasAudioRenderer) {
    printf("\nMoviePlayCtl::Play failed: not Support Audio\n");
    return false;
  }
  if (j.nullVideoDecoder) return false;
  if (j.result == -2) {
    printf("\nMoviePlayCtl::Play failed: ERROR_FILEPLAY_FINDVRENDFAIL\n");
    return false;
  }
  if (j.result != 1) {
    printf("\nMoviePlayCtl::Play failed: Fail to Create Filter For Playing\n");
    return false;
  }
  if (!j.started || FAILED(j.run)) return false;
  // What changed while the graph was built.
  CMovieFilterControl& g = g_MovieFilterControl;
  if (o.rectChanged) g.CurrentFrameResize(m_rcVideo.left, m_rcVideo.top, m_rcVideo.right, m_rcVideo.bottom);
  if (m_nVolume != j.volume) g.SetVolumeLevel(UINT(m_nVolume));
  const CAPTION_AREA a = Placed(m_CaptionArea, m_rcShown);
  if (a.bShow != j.area.bShow || !SamePlace(a, j.area) || a.lineHeight != j.area.lineHeight || a.color != j.area.color)
    g.SetCaptionArea(a);
  if (m_nCaptionRendererOption != j.captionOption) g.SetCaptionRendererOption(m_nCaptionRendererOption);
  m_nPlayState = 1;
  if (m_pfnOnStarted) m_pfnOnStarted();
  SetTimer(kMoviePositionTimer, 1000);
  // Events the graph queued meanwhile.
  OnGraphNotify(0, 0);
  return true;
}

// While a graph is being built the UI thread does not touch it: a pause, seek
// or query then acts as without a movie, and settings are kept for the start.
BOOL MoviePlayCtl::Pause() {
  if (m_nPlayState == 1 && !IsOpening()) {
    g_MovieFilterControl.PauseGraph();
    m_nPlayState = 2;
    KillTimer(kMoviePositionTimer);
  }
  return TRUE;
}

BOOL MoviePlayCtl::Resume() {
  if (m_nPlayState != 2) return FALSE;
  g_MovieFilterControl.RunGraph();
  m_nPlayState = 1;
  SetTimer(kMoviePositionTimer, 1000);
  return TRUE;
}

BOOL MoviePlayCtl::Stop() {
  if (IsOpening()) {
    // The graph goes when its build has ended.
    m_open->cancelled = true;
    m_open->havePending = false;
    m_nCaptionParserParam = 0;
    m_nPlayState = 0;
    if (m_hWnd) KillTimer(kMoviePositionTimer);
    return TRUE;
  }
  if (m_nPlayState != 0) {
    SetSpeedNormal();
    ShowCaption(0);
    g_MovieFilterControl.StopGraph();
    g_MovieFilterControl.DeleteFilters();
    g_MovieFilterControl.DestroyFilterGraph();
    m_nCaptionParserParam = 0;
    m_nPlayState = 0;
    if (m_hWnd) KillTimer(kMoviePositionTimer);
  }
  return TRUE;
}

BOOL MoviePlayCtl::Seek(int seconds) {
  if (m_nPlayState == 0 || IsOpening() || !g_MovieFilterControl.IsSeekable()) return FALSE;
  bool ok = g_MovieFilterControl.SetCurrentPosition(double(seconds));
  if (m_nPlayState == 2) {
    // Run briefly so the renderer draws the frame at the new place.
    Resume();
    Sleep(70);
    Pause();
  }
  return ok ? TRUE : FALSE;
}

int MoviePlayCtl::GetPosition() {
  if (m_nPlayState == 0 || IsOpening()) return 0;
  double s = 0;
  g_MovieFilterControl.GetCurrentPosition(&s);
  return int(s);
}

int MoviePlayCtl::GetDuration() {
  if (m_nPlayState == 0 || IsOpening()) return 0;
  double s = 0;
  g_MovieFilterControl.GetDuration(&s);
  return int(s);
}

BOOL MoviePlayCtl::SetSpeedNormal() {
  if (IsOpening()) return FALSE;
  int kind = g_MovieFilterControl.GetVideoHeight() <= 720 ? 1 : 0;
  if (g_MovieFilterControl.GetSpeedRate(kind) == 1.0) return FALSE;
  printf("[MOVIEMANAGER][MoviePlayCtl::SetSpeedNormal] [Pause -> Play ] Filter Speed Set to Normal\n");
  g_MovieFilterControl.ResetSpeed();
  if (m_hWnd) Invalidate(FALSE);
  return TRUE;
}

// The caption moves before the frame does: the frame redrawn at its new size
// then never carries the caption at the old place.
void MoviePlayCtl::SetVideoRect(CRect rc) {
  m_rcVideo = rc;
  FollowVideo(rc);
  if (IsOpening()) m_open->rectChanged = true;
  else if (m_nPlayState != 0) g_MovieFilterControl.CurrentFrameResize(rc.left, rc.top, rc.right, rc.bottom);
}

void MoviePlayCtl::FollowVideo(CRect rc) {
  const CAPTION_AREA before = Placed(m_CaptionArea, m_rcShown);
  m_rcShown = rc;
  if (m_nPlayState != 0 && !SamePlace(before, Placed(m_CaptionArea, rc))) ApplyCaptionArea();
}

// While the graph is built the area waits: the opening's end sends it where the video shows then.
void MoviePlayCtl::ApplyCaptionArea() {
  if (!IsOpening()) g_MovieFilterControl.SetCaptionArea(Placed(m_CaptionArea, m_rcShown));
}

void MoviePlayCtl::SetRenderSize(CRect rc) {
  if (IsOpening()) {
    m_open->renderSizeSet = true;
    m_open->renderSize = rc;
    FollowVideo(rc);
    return;
  }
  g_MovieFilterControl.SetVRendSize(rc.left, rc.top, rc.right, rc.bottom, 0);
  FollowVideo(rc);
}

void MoviePlayCtl::SetVolume(int level) {
  m_nVolume = level;
  if (m_nPlayState != 0 && !IsOpening()) g_MovieFilterControl.SetVolumeLevel(level);
}

void MoviePlayCtl::SetChromakeyMode(int mode) {
  if (IsOpening()) {
    m_open->chromakeySet = true;
    m_open->chromakeyMode = mode;
    return;
  }
  g_MovieFilterControl.SetChromakeyMode(mode);
  if (m_nPlayState == 0) return;
  if (mode == 1) g_MovieFilterControl.SetRendererChromakeyValue(16, 0, 16);
  else g_MovieFilterControl.SetRendererChromakeyValue(248, 0, 248);
}

int MoviePlayCtl::GetChromakeyMode() const { return g_MovieFilterControl.GetChromakeyMode(); }

void MoviePlayCtl::ShowCaption(BYTE bShow) {
  m_CaptionArea.bShow = bShow;
  ApplyCaptionArea();
}

void MoviePlayCtl::SetCaptionAreaColor(COLORREF color) {
  m_CaptionArea.color = color;
  ApplyCaptionArea();
}

void MoviePlayCtl::SetCaptionLineHeight(int lineHeight) {
  m_CaptionArea.lineHeight = lineHeight;
  ApplyCaptionArea();
}

void MoviePlayCtl::SetCaptionRect(int x, int y, int width, int height) {
  m_CaptionArea.x = x;
  m_CaptionArea.y = y;
  m_CaptionArea.width = width;
  m_CaptionArea.height = height;
  ApplyCaptionArea();
}

void MoviePlayCtl::SetCaption(BYTE bShow, int x, int y, int width, int height, int lineHeight, COLORREF color) {
  m_CaptionArea = CAPTION_AREA{bShow, x, y, width, height, lineHeight, color};
  ApplyCaptionArea();
}

void MoviePlayCtl::SetCaptionArea(CAPTION_AREA area) {
  m_CaptionArea = area;
  if (m_nPlayState != 0) ApplyCaptionArea();
}

void MoviePlayCtl::GetCaptionRect(int* x, int* y, int* width, int* height) const {
  if (x) *x = m_CaptionArea.x;
  if (y) *y = m_CaptionArea.y;
  if (width) *width = m_CaptionArea.width;
  if (height) *height = m_CaptionArea.height;
}

void MoviePlayCtl::SetCaptionParserParam(int value) {
  m_nCaptionParserParam = value;
  if (m_nPlayState != 0 && !IsOpening()) g_MovieFilterControl.SetCaptionParserParam(value);
}

void MoviePlayCtl::SetCaptionRendererOption(int value) {
  m_nCaptionRendererOption = value;
  if (m_nPlayState != 0 && !IsOpening()) g_MovieFilterControl.SetCaptionRendererOption(value);
}

void MoviePlayCtl::SetCaptionColor(COLORREF color) {
  m_crCaptionColor = color;
  if (m_nPlayState != 0 && !IsOpening()) g_MovieFilterControl.SetCaptionColor(color);
}

void MoviePlayCtl::ClearGraphCache() {
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\DirectX\\DirectShow\\GraphCache\\Entries");
}

void MoviePlayCtl::NotifySubtitleRenderer() {
  if (!IsOpening()) g_MovieFilterControl.NotifySubtitleRenderer();
}

BOOL MoviePlayCtl::ForwardToRenderer(int a, int b, int c, int d, int e, int* flag) {
  if (IsOpening()) return FALSE;
  return g_MovieFilterControl.ForwardToRenderer(a, b, c, d, e, flag) ? TRUE : FALSE;
}

LRESULT MoviePlayCtl::OnGraphNotify(WPARAM, LPARAM) {
  if (IsOpening()) return 0;  // the start takes what waits once the graph is built
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (SUCCEEDED(g_MovieFilterControl.GetEvent(&code, &p1, &p2))) {
    g_MovieFilterControl.FreeEventParams(code, p1, p2);
    switch (code) {
      case EC_COMPLETE:
        printf("\nMoviePlayCtl::OnGraphNotify\nEC_COMPLETE\n");
        if (m_pfnOnComplete) m_pfnOnComplete();
        break;
      case EC_VIDEOFRAMEREADY:
        printf("\nMoviePlayCtl::OnGraphNotify\nEC_VIDEOFRAMEREADY\n");
        break;
      case kEventDrawFirstVideoFrame:
        printf("\nMoviePlayCtl::OnGraphNotify\nEC_USER_DRAW_FIRST_VIDEOFRAME\n");
        if (m_pfnOnFirstFrame) m_pfnOnFirstFrame();
        break;
      case kEventRedrawChromakeyDefault:
        g_MovieFilterControl.SetChromakeyMode(1);
        printf("\nMoviePlayCtl::OnGraphNotify\nEC_USER_REDRAW_CHROMAKEY_DEFAULT\n");
        if (m_pfnOnChromakeyDefault) m_pfnOnChromakeyDefault();
        break;
      case kEventRedrawChromakey3DMap:
        g_MovieFilterControl.SetChromakeyMode(0);
        printf("\nMoviePlayCtl::OnGraphNotify\nEC_USER_REDRAW_CHROMAKEY_3DMAP\n");
        if (m_pfnOnChromakey3DMap) m_pfnOnChromakey3DMap();
        break;
      case kEventCaptionTime:
        g_MovieFilterControl.SetCaptionTime(DWORD(p1), LONG(p2));
        break;
      default:
        break;
    }
  }
  return 0;
}
