// The TS player and the shared play state. The tuner is reached through its
// property interface (ITDMBTuner). The graph behind it is the player's own
// model of the chip maker's filters: which filters it holds, which pins are
// linked, the renderer's record and the private calls made (for the trace and
// the tests); the decoding itself is not carried out here.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/tuner.h"
#include "kernel/types.h"

// A tuner property record: word 0 is not interpreted, words 1-3 carry values.
struct TDMB_PROPERTY {
  DWORD word[4];
};
static_assert(sizeof(TDMB_PROPERTY) == 16);

// The audio configuration the tuner side reports when the broadcast's audio
// changes: byte 0 object type, bytes 4-7 sampling frequency, byte 8 channels.
struct TDMB_AUDIO_CHANGE {
  BYTE ObjType;
  BYTE pad[3];
  DWORD SamplingFreq;
  BYTE CH_Config;
  BYTE pad2[3];
};
static_assert(sizeof(TDMB_AUDIO_CHANGE) == 12);

// The tuner filter's private property interface (get and set by id).
class ITDMBTuner {
 public:
  virtual ~ITDMBTuner() = default;
  virtual BOOL GetProperty(DWORD id, TDMB_PROPERTY* record) = 0;
  virtual BOOL SetProperty(DWORD id, TDMB_PROPERTY* record) = 0;
  // The last audio change the tuner announced, by value; 0 when none.
  virtual BOOL GetAudioChange(TDMB_AUDIO_CHANGE* out) = 0;
  // What the tuned frequency and selected service deliver: the recording and
  // its streams (none when nothing is tuned).
  virtual platform::dshow::TunerBroadcast Broadcast() { return {}; }
  // The graph's tuner filter that delivers the broadcast (null when none):
  // what it receives decides the signal readings.
  virtual void Receives(IBaseFilter*) {}
};

// Makes the tuner when the graph is created; the unit's tuner by default.
using TDMBTunerFactory = std::unique_ptr<ITDMBTuner> (*)();
void SetTDMBTunerFactory(TDMBTunerFactory factory);

// Renderer record: flags (bit 0 shown, 0x80 map PIP), x, y, width, height, six words.
struct TDMB_RENDERER_RECORD {
  DWORD flags;
  int x, y, width, height;
  DWORD rest[6];
};
static_assert(sizeof(TDMB_RENDERER_RECORD) == 44);

// The filters of the graph, by their slot in the player.
enum TsFilter : int {
  kTsTuner,
  kTsAudioRenderer,
  kTsVideoRenderer,
  kTsAudioDecoder,
  kTsAudioOutputControl,
  kTsDMBParser,
  kTsVideoDecoder,
  kTsTee,
  kTsPADParser,
  kTsDataAcquisition,
  kTsFilterCount,
};

// A filter's friendly name and class identifier (the video decoder and the
// video renderer by decoder kind 0 or 1).
struct TS_FILTER_CLASS {
  const WCHAR* name;
  const char* clsid;
};
const TS_FILTER_CLASS& TsFilterClass(TsFilter which, BYTE videoKind);

// Filters a unit lacks: creating one of these fails (tests mark them).
void SetTsAbsentFilters(std::vector<TsFilter> absent);

// The DMB audio configuration (parser property 1).
struct TDMB_AUDIO_CONFIG {
  BYTE ObjType;
  BYTE zero;
  BYTE pad[2];
  DWORD SamplingFreq;
  BYTE CH_Config;
  BYTE pad2[3];
};
static_assert(sizeof(TDMB_AUDIO_CONFIG) == 12);

struct TDMB_CHANNEL;

constexpr DWORD TDMB_AUDIO_VOLUME = 0xA0000300;
constexpr DWORD TDMB_AUDIO_MUTE = 0xA0000308;
constexpr DWORD TDMB_AUDIO_STEPS = 0xA0000309;

class CTsPlayer {
 public:
  CTsPlayer(BYTE p13, DWORD p14, DWORD p15, BYTE signalKind, int unused);
  ~CTsPlayer();

  void SetTunerParams(DWORD p, DWORD q, BYTE r) {
    m_dwTunerParam14 = p;
    m_dwTunerParam15 = q;
    m_bSignalKind = r;
  }
  BYTE GetSignalKind() const { return m_bSignalKind; }
  void SetNotifyWindow(HWND window);
  HWND GetNotifyWindow() const { return m_hNotifyWnd; }
  void SetChromaKey(BYTE r, BYTE g, BYTE b) {
    m_KeyRed = r;
    m_KeyGreen = g;
    m_KeyBlue = b;
  }
  DWORD GetChromaKey() const { return m_KeyRed + m_KeyGreen * 256u + m_KeyBlue * 65536u; }

  // The graph holds the tuner from its creation to its destruction.
  BOOL CreateGraphBuilder();
  BOOL DestroyGraphBuilder();
  BOOL CreateTunerFilter();
  BOOL RemoveTunerFilter();
  bool HasGraph() const { return m_bGraph; }

  // 1 DAB radio, 2 DMB television, 3 TPEG data only; -1 before any.
  void SetChannelType(int type) { m_nChannelType = type; }
  int GetChannelType() const { return m_nChannelType; }

  // 0 without a tuner in the graph; else the tuner's answer (1 when it took it).
  BOOL SetTunerProperty(DWORD id, TDMB_PROPERTY* record);
  BOOL GetTunerProperty(DWORD id, TDMB_PROPERTY* record);
  // Sends the band (words 1 and 2) only when it differs from the last one sent.
  BOOL SetBand(TDMB_PROPERTY* record);
  BOOL GetAudioChange(TDMB_AUDIO_CHANGE* out);

  // The volume step, through the graph's audio (the volume table's value for
  // the step): levels of 11 and more play as step 10, mute as step 0.
  BOOL SetAudioProperty(DWORD code, const int* value);
  BOOL GetAudioProperty(DWORD code, int* out);

  // Graph control: 1 when done, 0 without a graph. A run from stop links the
  // chains over the broadcast tuned now: 0 when it cannot, or the graph would not run.
  BOOL Run();
  BOOL Pause();
  BOOL Stop();
  int GetState();  // the graph's: 0 stopped, 1 running, 2 paused, 4 no graph or no answer
  BOOL IsStopped() { int s = GetState(); return s == 0 || s == 4; }
  BOOL IsPaused() { return GetState() == 2; }
  BOOL Resume();
  BOOL TogglePause();
  BOOL StopGraph();

  // Chains: a channel type's filters created, connected, disconnected, removed.
  BOOL CreateFilters(int channelType);
  BOOL CreateDABFilters();
  BOOL CreateDMBFilters();
  BOOL CreateDataFilter();  // the data acquisition alone (TPEG-only mode)
  BOOL ConnectFilters();
  BOOL ConnectDABFilters();
  BOOL ConnectDMBFilters(BOOL audioOnly);
  BOOL ConnectDATAFilters();
  BOOL DisconnectFilters();
  BOOL DisconnectDATAFilters();
  BOOL RemoveFilters();
  BOOL RemoveAllFilters();
  BOOL DisconnectAndRemove();
  BOOL RemoveVideoPath();
  BOOL KeepDataPathOnly();
  BOOL RecreateDataPath();
  BOOL RecreateTunerFilter();
  BOOL ReconnectDMBAudio(const TDMB_CHANNEL* channel);
  BOOL ReconnectDABAudio();
  bool HasFilter(TsFilter which) const { return m_filters[which]; }
  bool IsConnected() const { return m_bConnected != 0; }
  // The pin links now made, as "Filter:Pin > Filter:Pin".
  std::vector<std::string> Links() const;
  // Every private call and pin link since the last clear, one line each.
  std::vector<std::string> CallLog() const;
  void ClearCallLog();
  // Tests: drops one filter from the graph as if it had never been added.
  void DropFilter(TsFilter which);

  // Parser property 2; returns 0.
  BOOL SetParserProperty(DWORD value);
  BOOL SetAVParameter(const TDMB_CHANNEL* channel);

  // Renderer placement: a record equal in its first 24 bytes to the
  // renderer's own makes no call.
  BOOL SetVideoRendererFlag(const TDMB_RENDERER_RECORD* record);
  BOOL GetRendererRecord(TDMB_RENDERER_RECORD* out);
  BOOL GetVideoSize(int* width, int* height);
  BOOL SetRendererChromakeyValue();
  void SetKeyColorMode(int mode, BOOL apply);
  int GetKeyColorMode() const { return m_nKeyColorMode; }
  BOOL SetRendererSetting(DWORD value);

  // Graph events: one posted message 3024 per queued event.
  void QueueGraphEvent(long code);
  BOOL GetGraphEvent(long* code);
  // The picture the video renderer reports once a frame is drawn.
  void SetVideoSize(int width, int height) {
    m_nVideoWidth = width;
    m_nVideoHeight = height;
  }

  // The DAB text; an unchanged text raises nothing.
  void OnDLSText(const WCHAR* text);
  void OnSlide();
  void GetDLSText(WCHAR* out);  // 256 characters
  void ClearDLSText();

  BYTE m_bVideoDecoderKind = 0;
  BYTE m_bAudioObjectType = 22;
  int mbMapPIP = 1;
  DWORD m_dwKind1Words[2] = {0, 0};

 private:
  BOOL AddFilter(TsFilter which);
  void ReleaseFilter(TsFilter which);
  void ApplyVolume();
  BOOL Link(TsFilter from, const WCHAR* out, TsFilter to, const WCHAR* in);
  void Unlink(TsFilter from, TsFilter to);
  void UnlinkFrom(TsFilter which);
  void Note(std::string line);
  const WCHAR* VideoInputPin() const;

  BYTE m_bTunerParam13;
  DWORD m_dwTunerParam14;
  DWORD m_dwTunerParam15;
  BYTE m_bSignalKind;
  int m_nLastBandCode = 0;
  int m_nLastBandWord = 0;
  BYTE m_KeyRed = 248, m_KeyGreen = 0, m_KeyBlue = 248;
  HWND m_hNotifyWnd = nullptr;
  bool m_bGraph = false;
  int m_nGraphState = 0;
  std::unique_ptr<ITDMBTuner> m_pTuner;
  int m_nChannelType = -1;
  int m_nVolumeStep = 0;
  std::recursive_mutex m_lock;  // the DLS text and the DMB chain's creation
  WCHAR m_szDLSText[256] = {};
  BYTE m_bConnected = 0;
  BYTE m_bDisconnecting = 0;
  int m_nKeyColorMode = 0;
  bool m_filters[kTsFilterCount] = {};
  struct LinkRecord {
    TsFilter from, to;
    std::string text;
    std::u16string out, in;  // the pins
  };
  std::vector<LinkRecord> m_links;
  TDMB_RENDERER_RECORD m_RendererRecord{1, 0, 0, 800, 480, {}};  // the renderer's own
  TDMB_AUDIO_CONFIG m_ParserAudio{};
  DWORD m_dwParserProperty2 = 0;
  int m_nVideoWidth = 0, m_nVideoHeight = 0;
  mutable std::mutex m_logLock;  // the call log and the event queue
  std::vector<std::string> m_log;
  std::deque<long> m_events;
  std::unique_ptr<class CTsGraph> m_pMedia;  // the real graph of the filters above
  std::unique_ptr<class DShowHelper> m_pHelper;  // over m_pMedia's graph: the volume steps
};

class CTDMBState {
 public:
  BOOL IsTpegOnlyMode() const { return m_bTpegOnly != 0; }
  BOOL IsNormalMode() const { return m_bTpegOnly == 0; }
  void SetTpegOnlyMode(BYTE on) { m_bTpegOnly = on; }
  int GetPlayMode() const { return m_nPlayMode; }
  void SetPlayMode(int mode) { m_nPlayMode = mode; }
  void SetRendererRect(int x, int y, int width, int height) {
    m_Renderer.x = x;
    m_Renderer.y = y;
    m_Renderer.width = width;
    m_Renderer.height = height;
  }
  void SetShown(BOOL shown) { m_Renderer.flags = shown ? (m_Renderer.flags | 1) : (m_Renderer.flags & ~1u); }
  BOOL GetShown() const { return (m_Renderer.flags & 1) != 0; }
  RECT GetRendererRect() const {
    return RECT{m_Renderer.x, m_Renderer.y, m_Renderer.x + m_Renderer.width, m_Renderer.y + m_Renderer.height};
  }
  void GetRendererRecord(TDMB_RENDERER_RECORD* out) const { *out = m_Renderer; }

 private:
  BYTE m_bTpegOnly = 0;
  TDMB_RENDERER_RECORD m_Renderer{1, 0, 0, 800, 480, {}};
  int m_nPlayMode = 0;  // 1 DAB, 2 DMB
};

// Places the video through the shared state's renderer record.
class CTDMBVideoWindow {
 public:
  void SetRendererRect(int x, int y, int width, int height, BOOL shown);
  BOOL SetRendererMode(int x, int y, int width, int height, BOOL shown);
  BOOL SetRendererRectFromRect(const RECT& r, BOOL shown);
  BOOL GetRendererRect(RECT* out, BOOL* shown);
};

extern CTDMBState g_TDMBState;
extern CTDMBVideoWindow g_TDMBVideoWindow;
extern CTsPlayer g_TsPlayer;
