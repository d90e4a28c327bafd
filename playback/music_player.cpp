// The music player window.
#include "playback/music_player.h"

#include <memory>
#include <new>

#include "com/com.h"
#include "dshow/dshow.h"
#include "kernel/debug.h"
#include "playback/deq.h"
#include "playback/filter_control.h"
#include "playback/media_file.h"
#include "graph_opening.h"
#include "user/timers.h"

MusicPlayCtl g_MusicPlayCtl;

// What the build thread was given and found; the UI thread leaves the music
// graph alone while the thread runs.
struct MusicPlayCtl::OpenState {
  GraphOpening thread;
  std::u16string file;
  int eq = 0, volume = 10;
  bool built = false, seekable = false;
  double duration = 0;
  bool cancelled = false;  // stopped while opening: the graph goes when the thread ends
  bool havePending = false;
  std::u16string pending;  // a file asked for while opening, played next
};

IMPLEMENT_DYNAMIC(MusicPlayCtl, CWnd)

BEGIN_MESSAGE_MAP(MusicPlayCtl, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

MusicPlayCtl::MusicPlayCtl() = default;
MusicPlayCtl::~MusicPlayCtl() {
  if (m_hWnd) DestroyWindow();
}

LRESULT MusicPlayCtl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kOpenedMessage) OnOpened();
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL MusicPlayCtl::Create(CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, u"MusicPlayControl", WS_CHILD, RECT{0, 0, 0, 0}, parent, id, nullptr) ? 1 : 0;
}

int MusicPlayCtl::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Made at start-up: the media graph's libraries load behind the screens, before the first track,
  // but only after the first screen is painted (a timer comes after every posted message and paint)
  // and has had time to be shown: mapping tens of megabytes of libraries slows every thread of the
  // process, the one handing the first screen to the display among them.
  SetTimer(kWarmUpTimer, kWarmUpDelayMs, nullptr);
  return 0;
}

void MusicPlayCtl::OnDestroy() {
  // A build still running can no longer report to this window: it ends here, its graph with it.
  if (IsOpening()) {
    m_open->cancelled = true;
    m_open->havePending = false;
    OnOpened();
  }
  CWnd::OnDestroy();
  CoUninitialize();
}

bool MusicPlayCtl::IsOpening() const { return m_open && m_open->thread.Running(); }

BOOL MusicPlayCtl::Play(std::u16string path) {
  printf("\nMusicPlayCtl::Play %ls\n", reinterpret_cast<const wchar_t*>(path.c_str()));
  if (!MediaFileExists(path.c_str())) return FALSE;
  if (!m_open) m_open = std::make_unique<OpenState>();
  if (IsOpening()) {
    // The file being opened gives way; this one opens once its build has ended.
    m_open->cancelled = true;
    m_open->havePending = true;
    m_open->pending = std::move(path);
    return TRUE;
  }
  if (m_nPlayState != 0) Stop();
  if (auto probe = std::unique_ptr<CMediaProbe>(new (std::nothrow) CMediaProbe)) {
    if (probe->Open(path.c_str()) == S_OK) m_mediaInfo = probe->m_info;
  }
  OpenState& o = *m_open;
  o.cancelled = o.havePending = o.built = o.seekable = false;
  o.file = std::move(path);
  o.eq = m_nEQ;
  o.volume = m_nVolume;
  o.duration = 0;
  return o.thread.Start(m_hWnd, kOpenedMessage, [this] { BuildGraph(*m_open); }) ? TRUE : FALSE;
}

// The graph's build, off the UI thread: everything of a start that asks the graph.
void MusicPlayCtl::BuildGraph(OpenState& o) {
  CFilterControl& g = g_FilterControl;
  if (!g.CreateFilterForPlaying(o.file.c_str())) return;
  o.built = true;
  DEQ_PARAM eq;
  g.SetDEQParam(*g_DEQParam.GetPreset(&eq, UINT(o.eq)));
  g.SetDEQControlFlag(1);
  g.SetVolume(o.volume);
  if (g.IsSeekable() == 0) {
    g.DeleteFilters();
    g.DestroyFilterGraph();
    return;
  }
  o.seekable = true;
  g.GetDuration(&o.duration);
  g.RunGraph();
}

LRESULT MusicPlayCtl::OnOpened() {
  if (!m_open || !m_open->thread.Running()) return 0;
  OpenState& o = *m_open;
  o.thread.Finish();
  CFilterControl& g = g_FilterControl;
  if (o.cancelled) {
    if (o.built && o.seekable) {
      g.StopGraph();
      g.DeleteFilters();
      g.DestroyFilterGraph();
    }
    o.cancelled = false;
    if (o.havePending) {
      o.havePending = false;
      Play(std::move(o.pending));
    }
    return 0;
  }
  if (!o.built || !o.seekable) {
    if (m_onOpenFailed) m_onOpenFailed();
    return 0;
  }
  // What changed while the graph was built.
  if (m_nEQ != o.eq) SetEQ(m_nEQ);
  if (m_nVolume != o.volume) g.SetVolume(m_nVolume);
  m_dDuration = o.duration;
  m_nPlayState = 1;
  if (m_onStarted) m_onStarted();
  SetTimer(kPositionTimer, 1000, nullptr);
  return 0;
}

BOOL MusicPlayCtl::Pause() {
  if (m_nPlayState == 1) {
    g_FilterControl.PauseGraph();
    m_nPlayState = 2;
    KillTimer(kPositionTimer);
  }
  return TRUE;
}

BOOL MusicPlayCtl::Resume() {
  if (m_nPlayState != 2) return FALSE;
  g_FilterControl.RunGraph();
  m_nPlayState = 1;
  SetTimer(kPositionTimer, 1000, nullptr);
  return TRUE;
}

BOOL MusicPlayCtl::Stop() {
  if (IsOpening()) {
    // The graph goes when its build has ended.
    m_open->cancelled = true;
    m_open->havePending = false;
  }
  if (m_nPlayState != 0) {
    g_FilterControl.StopGraph();
    g_FilterControl.DeleteFilters();
    g_FilterControl.DestroyFilterGraph();
    m_nPlayState = 0;
    KillTimer(kPositionTimer);
  }
  return TRUE;
}

BOOL MusicPlayCtl::Seek(int seconds) {
  if (m_nPlayState == 0 || g_FilterControl.IsSeekable() == 0) return FALSE;
  return g_FilterControl.SetCurrentPosition(double(seconds)) ? TRUE : FALSE;
}

double MusicPlayCtl::GetPosition() {
  double p = 0;
  if (m_nPlayState == 0 || !g_FilterControl.GetCurrentPosition(&p)) return 0;
  return p;
}

double MusicPlayCtl::GetDuration() {
  double d = 0;
  if (m_nPlayState == 0 || !g_FilterControl.GetDuration(&d)) return 0;
  return d;
}

void MusicPlayCtl::SetVolume(int level) {
  m_nVolume = level;
  if (m_nPlayState != 0) g_FilterControl.SetVolume(level);
}

void MusicPlayCtl::SetEQ(int preset) {
  m_nEQ = preset >= 0 && preset <= 7 ? preset : 0;
  if (IsOpening()) return;  // the start applies it
  DEQ_PARAM eq;
  g_FilterControl.SetDEQParam(*g_DEQParam.GetPreset(&eq, UINT(m_nEQ)));
}

void MusicPlayCtl::GetTitle(WCHAR* out) const {
  int i = 0;
  for (; i < MEDIA_TEXT_CHARS - 1 && m_mediaInfo.title[i]; ++i) out[i] = m_mediaInfo.title[i];
  out[i] = 0;
}

void MusicPlayCtl::GetArtist(WCHAR* out) const {
  int i = 0;
  for (; i < MEDIA_TEXT_CHARS - 1 && m_mediaInfo.artist[i]; ++i) out[i] = m_mediaInfo.artist[i];
  out[i] = 0;
}

void MusicPlayCtl::OnTimer(UINT_PTR id) {
  if (id == kWarmUpTimer) {
    KillTimer(kWarmUpTimer);
    platform::dshow::WarmUp();
    return;
  }
  if (id != kPositionTimer) return;
  double pos = GetPosition();
  // A length the headers did not give at the start may be known by now.
  if (m_dDuration <= 0) m_dDuration = GetDuration();
  // A duration estimated from the headers may never be met exactly: at or
  // past a known one, or once the graph has played its streams out, the track ends.
  bool ended = g_FilterControl.IsComplete() || (m_dDuration > 0 && pos >= m_dDuration);
  if (!ended) {
    if (m_onPosition) m_onPosition(int(pos));
  } else if (m_onEnd) {
    m_onEnd();
  }
}
