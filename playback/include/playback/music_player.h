// The music player: a hidden window that owns the play state of the music
// mode, drives the music graph and reports back through three callbacks.
#pragma once

#include <memory>
#include <string>

#include "media/media_info.h"
#include "mfc/wnd.h"

class MusicPlayCtl : public CWnd {
  DECLARE_DYNAMIC(MusicPlayCtl)
 public:
  using Callback = void (*)();
  using PositionCallback = void (*)(int seconds);
  static constexpr UINT_PTR kPositionTimer = 107;
  // Starts the media graph's libraries loading once the first screen is painted.
  static constexpr UINT_PTR kWarmUpTimer = 108;
  static constexpr UINT kWarmUpDelayMs = 500;
  // The end of a graph's build, posted to the window by its build thread.
  static constexpr UINT kOpenedMessage = 0x8040;

  MusicPlayCtl();
  ~MusicPlayCtl() override;

  // "MusicPlayControl", WS_CHILD only, an empty rectangle at 0,0.
  using CWnd::Create;
  BOOL Create(CWnd* parent, UINT id);
  BOOL Create(HWND parent, UINT id) { return Create(CWnd::FromHandle(parent), id); }
  // Begins the file's opening and returns: the graph is built and run on a
  // thread of its own, and the start (state 1, the started callback) or the
  // refusal (the open-failed callback, nothing playing) follows on the
  // window's thread. False at once for a missing file. A Play while a file
  // opens replaces that file. Paths of any length are taken.
  BOOL Play(std::u16string path);
  // True from Play until the build's outcome is handled.
  bool IsOpening() const;
  LRESULT OnOpened();
  BOOL Pause();
  BOOL Resume();
  BOOL Stop();
  BOOL Seek(int seconds);
  double GetPosition();
  double GetDuration();
  int GetPlayState() const { return m_nPlayState; }
  void SetPlayState(int state) { m_nPlayState = state; }
  void SetVolume(int level);
  int GetVolume() const { return m_nVolume; }
  // 0 to 7 stored, anything else 0; the preset goes to the equaliser at once.
  void SetEQ(int preset);
  int GetEQ() const { return m_nEQ; }
  BOOL HasTitle() const { return m_mediaInfo.title[0] != 0; }
  void GetTitle(WCHAR* out) const;
  BOOL HasArtist() const { return m_mediaInfo.artist[0] != 0; }
  void GetArtist(WCHAR* out) const;
  void SetStartedCallback(Callback f) { m_onStarted = f; }
  void SetEndCallback(Callback f) { m_onEnd = f; }
  void SetPositionCallback(PositionCallback f) { m_onPosition = f; }
  void SetOpenFailedCallback(Callback f) { m_onOpenFailed = f; }
  // The one-second tick: the position while below the duration, else the end.
  void OnTimer(UINT_PTR id);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int m_nPlayState = 0;  // 0 stopped, 1 playing, 2 paused
  int m_nVolume = 10;
  MEDIA_INFO m_mediaInfo{};
  int m_nEQ = 0;
  double m_dDuration = 0;
  Callback m_onStarted = nullptr;
  Callback m_onEnd = nullptr;
  PositionCallback m_onPosition = nullptr;
  Callback m_onOpenFailed = nullptr;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  struct OpenState;
  static void BuildGraph(OpenState& o);
  std::unique_ptr<OpenState> m_open;
};

extern MusicPlayCtl g_MusicPlayCtl;
