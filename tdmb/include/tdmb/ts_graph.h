// The media graph behind the TS player: the platform's filters of the same
// classes and names, linked pin to pin as the player links them, so that a
// tuned broadcast really decodes to the video plane and the audio device.
#pragma once

#include <string>

#include "dshow/dshow.h"
#include "dshow/tuner.h"
#include "tdmb/ts_player.h"

class CTsGraph {
 public:
  CTsGraph() = default;
  ~CTsGraph() { Destroy(); }
  CTsGraph(const CTsGraph&) = delete;
  CTsGraph& operator=(const CTsGraph&) = delete;

  // The graph, its events posted to `notify` as `message`; false when the
  // platform has no graph.
  bool Create(HWND notify, UINT message);
  void Destroy();
  bool Exists() const { return m_graph != nullptr; }
  IGraphBuilder* Graph() const { return m_graph; }  // not counted
  void SetNotifyWindow(HWND notify, UINT message);

  bool Add(TsFilter which, BYTE videoKind);
  void Remove(TsFilter which);
  bool Has(TsFilter which) const { return m_filters[which] != nullptr; }
  bool Link(TsFilter from, const WCHAR* out, TsFilter to, const WCHAR* in);
  void Unlink(TsFilter from, TsFilter to);
  void UnlinkFrom(TsFilter which);
  void UnlinkAll();

  // The broadcast the tuner delivers from now on (an empty one for none).
  HRESULT Tune(const platform::dshow::TunerBroadcast& broadcast);

  bool Run();  // false when the graph would not run
  void Pause();
  void Stop();
  int State();  // State_Stopped, State_Paused or State_Running; -1 when it cannot be had
  IBaseFilter* Filter(TsFilter which) const;  // not counted

  void SetRendererRecord(const TDMB_RENDERER_RECORD& r, BYTE videoKind);
  void SetColorKey(BYTE r, BYTE g, BYTE b);
  // The PAD parser reports each text and slide to `player`.
  void SetPadCallbacks(class CTsPlayer* player);
  // The data acquisition hands the data service's packets to `callback`.
  void SetDataCallback(void (*callback)(const BYTE* data, DWORD size, void* context));
  bool VideoSize(int* width, int* height);
  bool GetEvent(long* code);

 private:
  IGraphBuilder* m_graph = nullptr;
  IMediaControl* m_control = nullptr;
  IMediaEventEx* m_events = nullptr;
  IBaseFilter* m_filters[kTsFilterCount] = {};
  bool m_running = false;
  bool Halt();  // stops a running graph for a change of links; true when it ran
};
