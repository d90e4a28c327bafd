/*
 * Builds and runs the playback chain for a broadcast channel and keeps its own record of which
 * filters and links should exist. CreateGraphBuilder comes first, then CreateFilters for the
 * channel type and ConnectFilters for the links. Link merely records a connection; Run tunes the
 * graph to the tuner's current broadcast and makes the recorded connections in order. Tuner
 * properties, volume, broadcast text and video placement pass through the same player, and a call
 * log notes the steps. The video window at the end goes through g_TDMBState to place the picture.
 */
#include "tdmb/ts_player.h"

#include <cstring>
#include <string_view>

#include "kernel/clock.h"
#include "kernel/devroot.h"
#include "kernel/strings.h"
#include "playback/dshow_helper.h"
#include "tdmb/buffer_token.h"
#include "tdmb/ews.h"
#include "tdmb/filter_data.h"
#include "tdmb/tdmb_base.h"
#include "tdmb/tdmb_messages.h"
#include "tdmb/ts_graph.h"
#include "tdmb/ts_wrappers.h"
#include "user/windows.h"

std::unique_ptr<ITDMBTuner> MakeScriptedTuner();

namespace {
TDMBTunerFactory g_factory = &MakeScriptedTuner;

// Guards g_absent, the list of filters that are to count as not installed; Absent looks it up
// before a filter is created.
std::mutex g_absentLock;
std::vector<TsFilter> g_absent;

bool Absent(TsFilter which) {
  std::lock_guard<std::mutex> lock(g_absentLock);
  for (TsFilter f : g_absent)
    if (f == which) return true;
  return false;
}

// TsFilter values index this table directly, so its rows must stay in the order of that
// enumeration.
const TS_FILTER_CLASS kFilterClasses[] = {
    {u"QVX TDMBTune Filter", "9BE304DD-E6E0-4577-A203-A07F298D11B2"},
    {u"Audio Renderer", "E30629D1-27E5-11CE-875D-00608CB78066"},
    {u"QVX Video Renderer", "7EDAD2AD-E086-447C-B64F-AD59DB6E8621"},
    {u"QVX ZPKAudioDec Filter", "7468CFE7-65BB-4D25-9DE9-EF69064A3264"},
    {u"QVX Audio Output Control Filter", "068511C1-AEEC-4683-8D84-327C7D9FAA44"},
    {u"Qvx DMB System Parser", "AF0A6298-0CDD-4A28-A947-81FDF4385B05"},
    {u"QVX VPUDec Filter", "9CD60EC5-2E22-4A70-BE1C-1E3CDE091DEA"},
    {u"QVX Infinitetee Filter", "022B8142-0946-11CF-BCB1-444553540000"},
    {u"QVX PAD Praser", "587F3E33-1FD5-4696-AF00-F0FF1A013481"},
    {u"QVXDataAcquisitionFilter", "8F7581B2-96C9-4E14-9302-337655DEAB44"},
};
const TS_FILTER_CLASS kVideoDecoderKind1{u"QVVideoDecoder", "B5C32E4B-6294-4154-B935-7EF182B60911"};
const TS_FILTER_CLASS kVideoRendererKind1{u"QVVideoRenderer", "A9847CD6-3F56-407D-980D-9F094039C1B7"};

// The video renderer's input pin, set whenever the renderer is created.
char g_szVideoInputPin[6] = "Input";

std::string Utf8(const WCHAR* text) { return platform::ToUtf8(std::u16string_view(text)); }

}  // namespace

// Two filters have a second class for video kind 1; all others ignore the kind.
const TS_FILTER_CLASS& TsFilterClass(TsFilter which, BYTE videoKind) {
  if (videoKind == 1 && which == kTsVideoDecoder) return kVideoDecoderKind1;
  if (videoKind == 1 && which == kTsVideoRenderer) return kVideoRendererKind1;
  return kFilterClasses[which];
}

void SetTsAbsentFilters(std::vector<TsFilter> absent) {
  std::lock_guard<std::mutex> lock(g_absentLock);
  g_absent = std::move(absent);
}

// Passing null brings back the scripted tuner, so g_factory can be called without a check.
void SetTDMBTunerFactory(TDMBTunerFactory factory) { g_factory = factory ? factory : &MakeScriptedTuner; }

CTsPlayer::CTsPlayer(BYTE p13, DWORD p14, DWORD p15, BYTE signalKind, int /*unused*/)
    : m_bTunerParam13(p13), m_dwTunerParam14(p14), m_dwTunerParam15(p15), m_bSignalKind(signalKind) {}

CTsPlayer::~CTsPlayer() = default;

void CTsPlayer::SetNotifyWindow(HWND window) {
  // The window is stored even before a graph exists, and CreateGraphBuilder hands it on later.
  m_hNotifyWnd = window;
  if (m_pMedia) m_pMedia->SetNotifyWindow(window, TDMB_GRAPH_EVENT_MSG);
}

// The graph objects are made once, but the result is that of CreateTunerFilter. A second call with
// a tuner in place therefore returns 0 and leaves everything as it was.
BOOL CTsPlayer::CreateGraphBuilder() {
  if (!m_bGraph) {
    m_bGraph = true;
    m_nGraphState = 0;
    m_pMedia = std::make_unique<CTsGraph>();
    if (!m_pMedia->Create(m_hNotifyWnd, TDMB_GRAPH_EVENT_MSG)) DbgPrintColor(33, u"[CTsPlayer] no media graph");
    m_pHelper = std::make_unique<DShowHelper>();
    m_pHelper->m_pGraph = m_pMedia->Graph();
  }
  return CreateTunerFilter();
}

BOOL CTsPlayer::CreateTunerFilter() {
  if (!m_bGraph || m_pTuner) return 0;
  if (Absent(kTsTuner)) return 0;
  m_pTuner = g_factory();
  if (!m_pTuner) return 0;
  m_filters[kTsTuner] = true;
  // The tuner learns which filter receives its broadcast so that it can report a lost signal from
  // it.
  if (m_pMedia && m_pMedia->Add(kTsTuner, m_bVideoDecoderKind)) m_pTuner->Receives(m_pMedia->Filter(kTsTuner));
  Note("add " + Utf8(kFilterClasses[kTsTuner].name));
  TDMB_PROPERTY r{};
  r.word[1] = m_bTunerParam13;
  m_pTuner->SetProperty(13, &r);
  // The record is cleared between calls; otherwise the signal kind in word 2 of property 14 would
  // travel along with property 15.
  r = {};
  r.word[1] = m_dwTunerParam14;
  r.word[2] = m_bSignalKind;
  m_pTuner->SetProperty(14, &r);
  r = {};
  r.word[1] = m_dwTunerParam15;
  m_pTuner->SetProperty(15, &r);
  // A new tuner has no band yet, so the remembered pair is reset and the previous tuner's band no
  // longer suppresses a SetBand.
  m_nLastBandCode = 0;
  m_nLastBandWord = 0;
  return 1;
}

BOOL CTsPlayer::RemoveTunerFilter() {
  // The tuner must let go of the filter pointer before Remove releases the filter, since its
  // signal check uses that pointer.
  if (m_pTuner) m_pTuner->Receives(nullptr);
  UnlinkFrom(kTsTuner);
  m_filters[kTsTuner] = false;
  if (m_pMedia) m_pMedia->Remove(kTsTuner);
  m_pTuner.reset();
  return 1;
}

BOOL CTsPlayer::RecreateTunerFilter() {
  {
    std::lock_guard<std::mutex> lock(m_logLock);
    // Events queued for the previous tuner are dropped, so the new one doesn't start with them.
    // The call log stays.
    m_events.clear();
  }
  RemoveTunerFilter();
  return CreateTunerFilter();
}

BOOL CTsPlayer::DestroyGraphBuilder() {
  {
    std::lock_guard<std::mutex> lock(m_logLock);
    m_events.clear();
  }
  RemoveTunerFilter();
  Sleep(2000);
  DbgPrintColor(33, u"[%s - %d", u"CTsPlayer::DestroyGraphBuilder", 147);
  m_bGraph = false;
  m_nGraphState = 0;
  // The helper was given the graph pointer of m_pMedia, so it goes first, while that graph still
  // exists.
  m_pHelper.reset();
  m_pMedia.reset();
  for (bool& f : m_filters) f = false;
  m_links.clear();
  m_bConnected = 0;
  return 1;
}

BOOL CTsPlayer::SetTunerProperty(DWORD id, TDMB_PROPERTY* record) {
  if (!m_pTuner) return 0;
  return m_pTuner->SetProperty(id, record) ? 1 : 0;
}

BOOL CTsPlayer::GetTunerProperty(DWORD id, TDMB_PROPERTY* record) {
  if (!m_pTuner) return 0;
  return m_pTuner->GetProperty(id, record) ? 1 : 0;
}

BOOL CTsPlayer::SetBand(TDMB_PROPERTY* record) {
  if (!record) return 0;
  int code = int(record->word[1]), word = int(record->word[2]);
  // A repeated pair succeeds without reaching the tuner. After code 2 with word 7, a second 2 and
  // 7 stops here, while 2 and 8 is sent.
  if (code == m_nLastBandCode && word == m_nLastBandWord) return 1;
  m_nLastBandCode = code;
  m_nLastBandWord = word;
  return SetTunerProperty(0, record);
}

BOOL CTsPlayer::GetAudioChange(TDMB_AUDIO_CHANGE* out) {
  if (!m_pTuner) return 0;
  return m_pTuner->GetAudioChange(out);
}

BOOL CTsPlayer::SetAudioProperty(DWORD code, const int* value) {
  // The unsigned comparison catches negative values as well: 7 stays 7, while 11 and -1 both
  // become step 10. Steps therefore run from 0 to 10.
  if (code == TDMB_AUDIO_VOLUME && value) m_nVolumeStep = unsigned(*value) >= 11 ? 10 : *value;
  // Mute is stored as volume step 0, so the earlier step isn't remembered here and a caller must
  // set it again to unmute.
  if (code == TDMB_AUDIO_MUTE) m_nVolumeStep = 0;
  if ((code == TDMB_AUDIO_VOLUME && value) || code == TDMB_AUDIO_MUTE) ApplyVolume();
  // The result is 0 on every path, so it says nothing about whether the volume changed.
  return 0;
}

BOOL CTsPlayer::GetAudioProperty(DWORD code, int* out) {
  if (!out) return 0;
  if (code == TDMB_AUDIO_VOLUME) {
    // The renderer's own volume read back as a step; before there is one, the step asked for.
    if (!m_filters[kTsAudioRenderer] || !m_pHelper || !m_pHelper->GetVolumeLevel(out)) *out = m_nVolumeStep;
  }
  // Without a helper the count is 11, matching steps 0 to 10.
  if (code == TDMB_AUDIO_STEPS) *out = m_pHelper ? m_pHelper->GetVolumeStepCount() : 11;
  return 0;
}

void CTsPlayer::ApplyVolume() {
  // Does nothing until there is a renderer; AddFilter calls this again once it has been created.
  if (m_pHelper && m_filters[kTsAudioRenderer]) m_pHelper->SetVolumeLevel(m_nVolumeStep);
}

BOOL CTsPlayer::Run() {
  if (!m_bGraph) return 0;
  // Tuning and linking happen from the stopped state alone. A paused graph keeps its connections
  // and simply continues.
  if (m_pMedia && GetState() == 0) {
    // The tuner now delivers the broadcast of the frequency and service it
    // holds, whose streams every link below it follows: a broadcast that is
    // not there, or whose streams the chain cannot take, does not run.
    m_pMedia->UnlinkAll();
    bool linked = SUCCEEDED(m_pMedia->Tune(m_pTuner ? m_pTuner->Broadcast() : platform::dshow::TunerBroadcast()));
    // Link stands before the && so that a failure doesn't keep the remaining links from being
    // tried. One failure is enough to refuse the run.
    for (const auto& l : m_links) linked = m_pMedia->Link(l.from, l.out.c_str(), l.to, l.in.c_str()) && linked;
    if (!linked) {
      DbgPrintColor(33, u"[CTsPlayer] the broadcast's streams cannot be linked");
      return 0;
    }
  }
  if (m_pMedia && !m_pMedia->Run()) return 0;
  m_nGraphState = 1;
  return 1;
}

BOOL CTsPlayer::Pause() {
  if (!m_bGraph) return 0;
  m_nGraphState = 2;
  if (m_pMedia) m_pMedia->Pause();
  return 1;
}

BOOL CTsPlayer::Stop() {
  if (!m_bGraph) return 0;
  m_nGraphState = 0;
  if (m_pMedia) m_pMedia->Stop();
  // Channel type 1 gets a fresh tee and audio decoder on every stop, so the next Run finds an
  // unused audio chain.
  if (m_nChannelType == 1) ReconnectDABAudio();
  return 1;
}

// Asks the real graph where there is one. DirectShow counts paused as 1 and running as 2, while
// callers here expect running as 1 and paused as 2, so the values are translated by name. 4 stands
// for no graph or an unknown state.
int CTsPlayer::GetState() {
  if (!m_bGraph) return 4;
  if (!m_pMedia) return m_nGraphState;
  switch (m_pMedia->State()) {
    case State_Stopped: return 0;
    case State_Running: return 1;
    case State_Paused: return 2;
    default: return 4;
  }
}

BOOL CTsPlayer::Resume() {
  if (IsPaused()) return TogglePause();
  return Run();
}

BOOL CTsPlayer::TogglePause() {
  // A stopped graph isn't started by the toggle; Resume covers that case by calling Run.
  if (IsStopped()) return 0;
  return IsPaused() ? Run() : Pause();
}

BOOL CTsPlayer::StopGraph() {
  if (!IsStopped()) {
    // The graph is paused and given 50 ms before the stop. If it is already stopped, the call
    // succeeds without the wait.
    Pause();
    Sleep(50);
    Stop();
  }
  return 1;
}

void CTsPlayer::OnDLSText(const WCHAR* text) {
  if (!text) return;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Compares just the part that would be stored, so a repeated text of 300 characters matches
    // its 255 stored ones and causes no second redraw or broadcast.
    if (std::u16string_view(m_szDLSText) == std::u16string_view(text).substr(0, 255)) return;
    wcsncpy(m_szDLSText, text, 255);
    m_szDLSText[255] = 0;
  }
  // The lock is released by now, so window code that reacts by calling GetDLSText from another
  // thread isn't held up.
  if (m_hNotifyWnd) InvalidateRect(m_hNotifyWnd, nullptr, FALSE);
  SendNotifyTdmbMsg(HWND_BROADCAST, TDMB_STATUS_NOTIFY, TDMB_DLS_CALLBACK);
}

void CTsPlayer::OnSlide() { SendNotifyTdmbMsg(HWND_BROADCAST, TDMB_STATUS_NOTIFY, TDMB_SLS_CALLBACK); }

void CTsPlayer::GetDLSText(WCHAR* out) {
  if (!out) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The whole array is copied whatever the text length, so out must have room for as many
  // characters as m_szDLSText.
  std::memcpy(out, m_szDLSText, sizeof m_szDLSText);
}

void CTsPlayer::ClearDLSText() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::memset(m_szDLSText, 0, sizeof m_szDLSText);
}

// --- the graph's filters and links ---

void CTsPlayer::Note(std::string line) {
  // m_logLock covers the call log and the event queue, and is separate from m_lock, which guards
  // the broadcast text.
  std::lock_guard<std::mutex> lock(m_logLock);
  m_log.push_back(std::move(line));
}

std::vector<std::string> CTsPlayer::CallLog() const {
  std::lock_guard<std::mutex> lock(m_logLock);
  return m_log;
}

void CTsPlayer::ClearCallLog() {
  std::lock_guard<std::mutex> lock(m_logLock);
  m_log.clear();
}

// Lists the recorded links in the order they were requested; the graph may not have connected them
// yet.
std::vector<std::string> CTsPlayer::Links() const {
  std::vector<std::string> out;
  for (const auto& l : m_links) out.push_back(l.text);
  return out;
}

// The pin name depends on the video kind, so both link builders ask here rather than naming it
// themselves.
const WCHAR* CTsPlayer::VideoInputPin() const { return m_bVideoDecoderKind == 1 ? u"In" : u"Input"; }

BOOL CTsPlayer::AddFilter(TsFilter which) {
  if (!m_bGraph) return 0;
  // A filter that is already present succeeds at once, with no new log entry and no reset of
  // volume or placement.
  if (m_filters[which]) return 1;
  const TS_FILTER_CLASS& c = TsFilterClass(which, m_bVideoDecoderKind);
  if (Absent(which)) {
    DbgPrintColor(33, u"[CTsPlayer] cannot create %s", c.name);
    Note("create failed " + Utf8(c.name));
    return 0;
  }
  m_filters[which] = true;
  // The result isn't checked here. A filter the graph couldn't create shows up in Run, where a
  // link that needs its pins fails.
  if (m_pMedia) m_pMedia->Add(which, m_bVideoDecoderKind);
  if (which == kTsAudioRenderer) ApplyVolume();  // a new renderer plays at the step in force
  if (which == kTsVideoRenderer) {
    std::strcpy(g_szVideoInputPin, m_bVideoDecoderKind == 1 ? "In" : "Input");
    m_RendererRecord = {};  // a new renderer holds no placement yet
  }
  Note("add " + Utf8(c.name));
  return 1;
}

void CTsPlayer::ReleaseFilter(TsFilter which) {
  if (!m_filters[which]) return;
  // The links go before the filter so that m_links doesn't name a filter that no longer exists.
  UnlinkFrom(which);
  m_filters[which] = false;
  if (m_pMedia) m_pMedia->Remove(which);
  Note("remove " + Utf8(TsFilterClass(which, m_bVideoDecoderKind).name));
}

// Removes like ReleaseFilter but leaves no log entry and doesn't first check whether the filter is
// present.
void CTsPlayer::DropFilter(TsFilter which) {
  UnlinkFrom(which);
  m_filters[which] = false;
  if (m_pMedia) m_pMedia->Remove(which);
}

BOOL CTsPlayer::Link(TsFilter from, const WCHAR* out, TsFilter to, const WCHAR* in) {
  // Both ends must have been added, so filters have to be created before they are connected.
  if (!m_filters[from] || !m_filters[to]) return 0;
  std::string text = Utf8(TsFilterClass(from, m_bVideoDecoderKind).name) + ":" + Utf8(out) + " > " +
                     Utf8(TsFilterClass(to, m_bVideoDecoderKind).name) + ":" + Utf8(in);
  // The real graph takes the link at the next run, over the broadcast then tuned.
  for (const auto& l : m_links)
    if (l.from == from && l.to == to) return 1;
  m_links.push_back({from, to, text, out, in});
  Note("link " + text);
  return 1;
}

void CTsPlayer::Unlink(TsFilter from, TsFilter to) {
  if (m_pMedia) m_pMedia->Unlink(from, to);
  for (size_t i = 0; i < m_links.size(); ++i) {
    // Link stores a pair once, so the search can end at the first match.
    if (m_links[i].from != from || m_links[i].to != to) continue;
    m_links.erase(m_links.begin() + long(i));
    return;
  }
}

void CTsPlayer::UnlinkFrom(TsFilter which) {
  if (m_pMedia) m_pMedia->UnlinkFrom(which);
  // Counting down keeps the remaining indexes valid: erasing entry 3 shifts only later entries,
  // which have been checked already.
  for (size_t i = m_links.size(); i-- > 0;)
    if (m_links[i].from == which || m_links[i].to == which) m_links.erase(m_links.begin() + long(i));
}

BOOL CTsPlayer::CreateFilters(int channelType) {
  // Set before anything is created because CreateDABFilters and CreateDMBFilters read it to choose
  // the video filter.
  m_nChannelType = channelType;
  if (m_bConnected) DisconnectFilters();
  // Filters of the previous channel are removed even if the type is the same. The tuner isn't
  // among them and keeps its settings.
  RemoveFilters();
  BOOL ok;
  if (channelType == 1)
    ok = CreateDABFilters();
  else if (channelType == 2)
    ok = CreateDMBFilters();
  else
    return 1;
  // A chain is built completely or not at all: if the fourth filter fails, the three before it are
  // removed again.
  if (!ok) RemoveFilters();
  return ok;
}

BOOL CTsPlayer::CreateDABFilters() {
  TsFilter video = m_nChannelType == 1 ? kTsPADParser : kTsVideoDecoder;
  // The && chain stops at the first filter that can't be added, and CreateFilters then cleans up.
  return AddFilter(kTsTee) && AddFilter(kTsAudioDecoder) && AddFilter(kTsAudioOutputControl) &&
         AddFilter(kTsAudioRenderer) && AddFilter(video) && AddFilter(kTsVideoRenderer) &&
         AddFilter(kTsDataAcquisition);
}

BOOL CTsPlayer::CreateDMBFilters() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  TsFilter video = m_nChannelType == 1 ? kTsPADParser : kTsVideoDecoder;
  return AddFilter(kTsDMBParser) && AddFilter(kTsAudioDecoder) && AddFilter(kTsAudioOutputControl) &&
         AddFilter(kTsAudioRenderer) && AddFilter(video) && AddFilter(kTsVideoRenderer) &&
         AddFilter(kTsDataAcquisition);
}

BOOL CTsPlayer::CreateDataFilter() { return AddFilter(kTsDataAcquisition); }

// The tuner's audio output enters the tee, whose first output feeds the sound chain and whose
// second feeds the PAD parser and, through it, the video renderer.
BOOL CTsPlayer::ConnectDABFilters() {
  BOOL ok = Link(kTsTuner, u"AOut", kTsTee, u"Input") && Link(kTsTee, u"Output1", kTsAudioDecoder, u"XForm In");
  // The output control sits between decoder and renderer if it is present; otherwise the decoder
  // is linked straight to the renderer.
  if (ok && m_filters[kTsAudioOutputControl])
    ok = Link(kTsAudioDecoder, u"XForm Out", kTsAudioOutputControl, u"XForm In") &&
         Link(kTsAudioOutputControl, u"XForm Out", kTsAudioRenderer, u"Audio Input pin (rendered)");
  else if (ok)
    ok = Link(kTsAudioDecoder, u"XForm Out", kTsAudioRenderer, u"Audio Input pin (rendered)");
  return ok && Link(kTsTee, u"Output2", kTsPADParser, u"XForm In") &&
         Link(kTsPADParser, u"XForm Out", kTsVideoRenderer, VideoInputPin());
}

// With audioOnly the links from tuner to parser and on to the picture are left as they are, and
// only those after the parser's audio output are requested. ReconnectDMBAudio uses this after
// changing the audio format.
BOOL CTsPlayer::ConnectDMBFilters(BOOL audioOnly) {
  BOOL ok = 1;
  if (!audioOnly)
    ok = Link(kTsTuner, u"TSOut", kTsDMBParser, u"DMB In") &&
         Link(kTsDMBParser, u"Video Out", kTsVideoDecoder, u"XForm In") &&
         Link(kTsVideoDecoder, u"XForm Out", kTsVideoRenderer, VideoInputPin());
  ok = ok && Link(kTsDMBParser, u"Audio Out", kTsAudioDecoder, u"XForm In");
  if (ok && m_filters[kTsAudioOutputControl])
    ok = Link(kTsAudioDecoder, u"XForm Out", kTsAudioOutputControl, u"XForm In") &&
         Link(kTsAudioOutputControl, u"XForm Out", kTsAudioRenderer, u"Audio Input pin (rendered)");
  else if (ok)
    ok = Link(kTsAudioDecoder, u"XForm Out", kTsAudioRenderer, u"Audio Input pin (rendered)");
  return ok;
}

BOOL CTsPlayer::ConnectDATAFilters() {
  // A missing tuner or data filter counts as success, so the data path is optional and doesn't
  // fail ConnectFilters.
  if (!m_filters[kTsTuner] || !m_filters[kTsDataAcquisition]) return 1;
  Note("QVXDataAcquisitionFilter slot 3 DataServiceCallback");
  if (m_pMedia) m_pMedia->SetDataCallback(&DataServiceCallback);
  return Link(kTsTuner, u"DOut", kTsDataAcquisition, u"Data In");
}

BOOL CTsPlayer::ConnectFilters() {
  if (!m_bGraph) return 0;
  // A connected chain isn't rebuilt; DisconnectFilters must clear the flag first.
  if (m_bConnected) return 1;
  BOOL ok = 0;
  if (m_nChannelType == 1) {
    if (m_filters[kTsAudioDecoder]) Note("QVX ZPKAudioDec Filter slot 4 property 1 = 1");
    ok = ConnectDABFilters() && ConnectDATAFilters();
  } else if (m_nChannelType == 2) {
    ok = ConnectDMBFilters(FALSE);
    DbgPrintColor(33, u"\nResult of ConnectDMBFilters:%d\n\n", ok);
    ok = ok && ConnectDATAFilters();
    DbgPrintColor(33, u"\nResult of ConnectDATAFilters:%d\n\n", ok);
  } else {
    DbgPrintColor(33, u"\nChannel type is not specified in ConnectFilters\n\n");
    return 0;
  }
  // The audio renderer is the graph's clock.
  ok = ok && m_filters[kTsAudioRenderer];
  if (ok) {
    Note("clock Audio Renderer");
    m_bConnected = 1;
  } else {
    // Links recorded before the failure are dropped, so a later Run can't start half a chain.
    DisconnectFilters();
  }
  return ok;
}

BOOL CTsPlayer::DisconnectDATAFilters() {
  Unlink(kTsTuner, kTsDataAcquisition);
  return 1;
}

BOOL CTsPlayer::DisconnectFilters() {
  // The flag keeps a nested call from clearing the links again while the first is still at work;
  // it returns 0 instead.
  if (!m_bGraph || m_bDisconnecting) return 0;
  m_bDisconnecting = 1;
  m_links.clear();
  if (m_pMedia) m_pMedia->UnlinkAll();
  Note("disconnect all");
  m_bConnected = 0;
  m_bDisconnecting = 0;
  return 1;
}

BOOL CTsPlayer::RemoveFilters() {
  if (!m_bGraph) return 0;
  // The tuner is missing from this list on purpose of the channel change: it stays tuned while the
  // rest is exchanged.
  for (TsFilter f : {kTsAudioDecoder, kTsAudioRenderer, kTsDMBParser, kTsVideoDecoder, kTsTee, kTsPADParser,
                     kTsVideoRenderer, kTsAudioOutputControl, kTsDataAcquisition})
    ReleaseFilter(f);
  return 1;
}

BOOL CTsPlayer::RemoveAllFilters() {
  if (!m_bGraph) return 0;
  for (TsFilter f : {kTsDMBParser, kTsVideoDecoder, kTsAudioDecoder, kTsTee, kTsPADParser, kTsVideoRenderer,
                     kTsAudioOutputControl, kTsAudioRenderer, kTsDataAcquisition})
    ReleaseFilter(f);
  return 1;
}

BOOL CTsPlayer::DisconnectAndRemove() {
  // Disconnecting first clears all links together, and the filters are then released without any
  // left to break.
  DisconnectFilters();
  return RemoveFilters();
}

BOOL CTsPlayer::RemoveVideoPath() {
  if (!m_bGraph) return 0;
  // Neither end of this link is released below, so it has to be removed by name. The other two
  // would also go with their filters.
  Unlink(kTsTuner, kTsDMBParser);
  Unlink(kTsDMBParser, kTsVideoDecoder);
  Unlink(kTsVideoDecoder, kTsVideoRenderer);
  ReleaseFilter(kTsVideoDecoder);
  ReleaseFilter(kTsVideoRenderer);
  return 1;
}

BOOL CTsPlayer::KeepDataPathOnly() {
  // The data link is spared in this pass, but RemoveAllFilters then takes the data filter and its
  // link as well. The filter is added again and connected anew, callback included.
  for (size_t i = m_links.size(); i-- > 0;)
    if (m_links[i].to != kTsDataAcquisition) {
      if (m_pMedia) m_pMedia->Unlink(m_links[i].from, m_links[i].to);
      m_links.erase(m_links.begin() + long(i));
    }
  // The playback chain no longer counts as connected, so a later ConnectFilters builds its links
  // again.
  m_bConnected = 0;
  RemoveAllFilters();
  AddFilter(kTsDataAcquisition);
  ConnectDATAFilters();
  return 1;
}

BOOL CTsPlayer::RecreateDataPath() {
  // The callback belongs to the old filter, so ConnectDATAFilters sets it once more on the new
  // one.
  DisconnectDATAFilters();
  ReleaseFilter(kTsDataAcquisition);
  AddFilter(kTsDataAcquisition);
  return ConnectDATAFilters();
}

BOOL CTsPlayer::ReconnectDABAudio() {
  if (m_nChannelType != 1) return 0;
  // These four filters touch all links that ConnectDABFilters makes, so it can record them again
  // from the start. The tuner's data link isn't affected.
  for (TsFilter f : {kTsTee, kTsAudioDecoder, kTsAudioOutputControl, kTsPADParser}) UnlinkFrom(f);
  ReleaseFilter(kTsAudioDecoder);
  ReleaseFilter(kTsTee);
  Sleep(10);
  AddFilter(kTsTee);
  AddFilter(kTsAudioDecoder);
  if (m_filters[kTsAudioDecoder]) Note("QVX ZPKAudioDec Filter slot 4 property 1 = 1");
  return ConnectDABFilters();
}

BOOL CTsPlayer::ReconnectDMBAudio(const TDMB_CHANNEL* channel) {
  if (!channel) return 0;
  DbgPrintColor(33, u"[TDMBPlayer] audioObjectType : %d\r\n", int(channel->ObjType));
  DbgPrintColor(33, u"[TDMBPlayer] channelConfig : %d\r\n", channel->CH_Config);
  DbgPrintColor(33, u"[TDMBPlayer] samplingFreq : %d\r\n", channel->SamplingFreq);
  DbgPrintColor(33, u"\n\n\n[TDMBPlayer] Started DisconnectDMBFilters ");
  // The decoder may feed the output control or the renderer directly, so both forms are removed;
  // unlinking a pair that isn't linked has no effect.
  Unlink(kTsDMBParser, kTsAudioDecoder);
  Unlink(kTsAudioDecoder, kTsAudioOutputControl);
  Unlink(kTsAudioOutputControl, kTsAudioRenderer);
  Unlink(kTsAudioDecoder, kTsAudioRenderer);
  DbgPrintColor(33, u"\n\n[TDMBPlayer] Finished DisconnectDMBFilters ");
  if (channel->ObjType != m_bAudioObjectType) {
    DbgPrintColor(33, u"[TDMBPlayer] Audio Object Changed : %d\r\n", int(channel->ObjType));
    m_bAudioObjectType = channel->ObjType;
  }
  if (!m_filters[kTsDMBParser]) return 0;
  // The parser gets the new channel's object type, sampling rate and channel configuration, with
  // no field left from the previous one.
  m_ParserAudio = {};
  m_ParserAudio.ObjType = channel->ObjType;
  m_ParserAudio.SamplingFreq = DWORD(channel->SamplingFreq);
  m_ParserAudio.CH_Config = BYTE(channel->CH_Config);
  Note("Qvx DMB System Parser slot 4 property 1 = " + std::to_string(m_ParserAudio.ObjType) + " " +
       std::to_string(m_ParserAudio.SamplingFreq) + " " + std::to_string(m_ParserAudio.CH_Config));
  if (m_bVideoDecoderKind == 1)
    Note("Qvx DMB System Parser slot 4 property 4 = " + std::to_string(TdmbBufferToken(&m_hNotifyWnd)));
  return ConnectDMBFilters(TRUE);
}

BOOL CTsPlayer::SetParserProperty(DWORD value) {
  if (m_filters[kTsDMBParser]) {
    // The value is stored and logged only while the parser exists. The result is 0 either way.
    m_dwParserProperty2 = value;
    Note("Qvx DMB System Parser slot 4 property 2 = " + std::to_string(value));
  }
  return 0;
}

BOOL CTsPlayer::SetAVParameter(const TDMB_CHANNEL* channel) {
  if (!channel) return 0;
  int type = channel->Ensemble.Channel_Type;
  if (type == 1) {
    if (m_filters[kTsVideoRenderer]) Note("IRendererGeometry slot 5 0");
    if (!m_filters[kTsPADParser]) return 0;
    Note("QVX PAD Praser slot 8 " + std::to_string(m_bVideoDecoderKind) + " " + std::to_string(m_bTunerParam13));
    Note("QVX PAD Praser slot 6 \\initDAB.jpg");
    Note("QVX PAD Praser slot 11 slide callback");
    Note("QVX PAD Praser slot 3 text callback");
    // From here on the parser reports text to OnDLSText and slides to OnSlide of this player, so
    // the player must outlive the filter's use of these callbacks.
    if (m_pMedia) m_pMedia->SetPadCallbacks(this);
    // Text from the previous channel is wiped so that it isn't shown before the new one sends its
    // own.
    ClearDLSText();
    return 1;
  }
  if (type == 2) {
    // The result isn't passed on: a type 2 channel returns 1 even if its audio links couldn't be
    // recorded.
    ReconnectDMBAudio(channel);
    return 1;
  }
  return 0;
}

BOOL CTsPlayer::SetVideoRendererFlag(const TDMB_RENDERER_RECORD* record) {
  if (!m_filters[kTsVideoRenderer]) return 0;
  // A null record means shown at the top left with 1024 by 600 pixels.
  TDMB_RENDERER_RECORD next = record ? *record : TDMB_RENDERER_RECORD{1, 0, 0, 1024, 600, {}};
  if (mbMapPIP) next.flags |= 0x80;
  // The map picture-in-picture bit is added before the comparison, so switching that mode alone
  // counts as a change: flags 1 become 0x81. An identical record returns without touching the
  // renderer.
  if (std::memcmp(&next, &m_RendererRecord, 24) == 0) return 1;
  if (m_bVideoDecoderKind == 1)
    Note("CF37269F slot 5 " + std::to_string(m_dwKind1Words[0]) + " " + std::to_string(m_dwKind1Words[1]));
  // The colour key is sent again with every changed placement, before the placement itself.
  SetRendererChromakeyValue();
  Note(std::string(m_bVideoDecoderKind == 1 ? "IRendererGeometry slot 4 " : "IRendererInfo slot 12 ") +
       std::to_string(next.flags) + " " + std::to_string(next.x) + " " + std::to_string(next.y) + " " +
       std::to_string(next.width) + " " + std::to_string(next.height));
  m_RendererRecord = next;
  if (m_pMedia) m_pMedia->SetRendererRecord(next, m_bVideoDecoderKind);
  return 1;
}

BOOL CTsPlayer::GetRendererRecord(TDMB_RENDERER_RECORD* out) {
  if (!m_filters[kTsVideoRenderer] || !out) return 0;
  *out = m_RendererRecord;
  return 1;
}

BOOL CTsPlayer::GetVideoSize(int* width, int* height) {
  if (!m_filters[kTsVideoRenderer]) return 0;
  // The renderer's real size comes first. Until it has one, the stored width and height are given,
  // and the call succeeds in both cases.
  if (m_pMedia && m_pMedia->VideoSize(width, height)) return 1;
  if (width) *width = m_nVideoWidth;
  if (height) *height = m_nVideoHeight;
  return 1;
}

BOOL CTsPlayer::SetRendererChromakeyValue() {
  DbgPrintColor(33, u"mbMapPIP( %d ) \r\n", mbMapPIP);
  if (!m_filters[kTsVideoRenderer]) {
    DbgPrintColor(33, u"mpQVXVrendFilter == NULL \r\n");
    return 0;
  }
  DbgPrintColor(33, u"TDMB=====>>>>>%s - %d  RGB(%x, %x, %x)\r\n", u"CTsPlayer::SetRendererChromakeyValue", 1656,
                int(m_KeyRed), int(m_KeyGreen), int(m_KeyBlue));
  if (m_pMedia) m_pMedia->SetColorKey(m_KeyRed, m_KeyGreen, m_KeyBlue);
  Note("IRendererColorKey slot 3 " + std::to_string(m_KeyRed) + " " + std::to_string(m_KeyGreen) + " " +
       std::to_string(m_KeyBlue));
  DbgPrintColor(33, u"SetRendererChromakeyValue( SUCCEEDED ) \r\n");
  return 1;
}

void CTsPlayer::SetKeyColorMode(int mode, BOOL apply) {
  m_nKeyColorMode = mode;
  // Modes 0 and 1 set their own key colour; any other mode is remembered but keeps the colour in
  // force. Without apply, the renderer gets the colour at its next placement change or explicit
  // call.
  if (mode == 0) SetChromaKey(248, 0, 248);
  if (mode == 1) SetChromaKey(16, 0, 16);
  if (apply) SetRendererChromakeyValue();
}

BOOL CTsPlayer::SetRendererSetting(DWORD value) {
  if (mbMapPIP && m_filters[kTsVideoRenderer]) Note("IRendererColorKey slot 4 " + std::to_string(value));
  return 1;
}

void CTsPlayer::QueueGraphEvent(long code) {
  {
    std::lock_guard<std::mutex> lock(m_logLock);
    if (!m_bGraph) return;
    m_events.push_back(code);
  }
  // Posted after the lock is released, and without the code: the message only wakes the window,
  // which fetches the event through GetGraphEvent.
  if (m_hNotifyWnd) PostMessageW(m_hNotifyWnd, TDMB_GRAPH_EVENT_MSG, 0, 0);
}

BOOL CTsPlayer::GetGraphEvent(long* code) {
  std::lock_guard<std::mutex> lock(m_logLock);
  // Events queued by QueueGraphEvent come first, and the real graph is asked once that queue is
  // empty. A caller can repeat the call until it returns 0 to drain both.
  if (m_events.empty()) return m_pMedia && m_pMedia->GetEvent(code) ? 1 : 0;
  if (code) *code = m_events.front();
  m_events.pop_front();
  return 1;
}

// --- video placement ---

void CTDMBVideoWindow::SetRendererRect(int x, int y, int width, int height, BOOL shown) {
  g_TDMBState.SetRendererRect(x, y, width, height);
  g_TDMBState.SetShown(shown);
}

BOOL CTDMBVideoWindow::SetRendererMode(int x, int y, int width, int height, BOOL shown) {
  SetRendererRect(x, y, width, height, shown);
  TDMB_RENDERER_RECORD r;
  // The record is read back from g_TDMBState so that its flags include the shown state just set
  // along with the rectangle.
  g_TDMBState.GetRendererRecord(&r);
  return g_TsPlayer.SetVideoRendererFlag(&r);
}

BOOL CTDMBVideoWindow::SetRendererRectFromRect(const RECT& r, BOOL shown) {
  // Edges become sizes: left 100 and right 900 give a width of 800.
  return SetRendererMode(r.left, r.top, r.right - r.left, r.bottom - r.top, shown);
}

BOOL CTDMBVideoWindow::GetRendererRect(RECT* out, BOOL* shown) {
  TDMB_RENDERER_RECORD r;
  // Reads what the player last applied, not what g_TDMBState holds, so a rectangle that was only
  // stored doesn't appear here. Without a renderer the outputs stay untouched.
  if (!g_TsPlayer.GetRendererRecord(&r)) return 0;
  if (out) *out = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
  // Bit 0 alone means shown, so 0x81 in map mode still reads as shown.
  if (shown) *shown = (r.flags & 1) != 0;
  return 1;
}
