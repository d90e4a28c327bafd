// The music graph and its volume table.
#include "playback/filter_control.h"

#include <cstring>
#include <vector>

#include "com/com.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/strings.h"
#include "kernel/text.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/volume_file.h"
#include "user/dialogs.h"

CFilterControl g_FilterControl;
// Attenuations in hundredths of a decibel, as IBasicAudio takes them: level 0 is silence at
// -10000, level 5 is -45 dB, and even level 10 stays 18 dB below full volume. Values must rise
// with the index, because GetVolume stops at the first entry that is not below the renderer's
// volume.
int g_MusicVolumeTable[11] = {-10000, -8978, -7956, -6934, -5512, -4500, -3868, -3200, -2700, -2200, -1800};

namespace {

const char kVolumeFile[] = "ResidentFlash\\System\\MusicVolume.cfg";

void ConstructMusicGraph() { g_FilterControl.Construct(); }
// The volume file is handled from this start-up row, since the constructor of the global object
// only clears mpGraph.
platform::mfc::StartupRegistration s_row(kRowMusicPlayback, "music playback", &ConstructMusicGraph);

// Returns an interface reference that the caller must release, or null for a null object or any
// answer but S_OK. T must be the interface that iid names, as the cast from void* checks nothing.
template <class T>
T* Ask(IUnknown* object, REFIID iid) {
  void* p = nullptr;
  if (!object || object->QueryInterface(iid, &p) != S_OK) return nullptr;
  return static_cast<T*>(p);
}

// The class id as four 32-bit words in memory order.
void Words(REFCLSID clsid, ULONG (&w)[4]) { memcpy(w, &clsid, sizeof w); }

// Ties a class id to the member that holds the filter, so that one loop can create, store and add
// all three.
struct OwnFilter {
  const CLSID* clsid;
  IBaseFilter* CFilterControl::*field;
  const WCHAR* name;
};
const OwnFilter kOwnFilters[3] = {
    {&CLSID_AudioRender, &CFilterControl::mpAudioRenderer, u"Audio Renderer"},
    {&CLSID_QVXAudioOutputControl, &CFilterControl::mpOutputControl, u"QVX Audio Output Control Filter"},
    {&CLSID_QVXDEQ, &CFilterControl::mpDEQFilter, u"QVX DEQ Filter"},
};

}  // namespace

CFilterControl::CFilterControl() { mpGraph = nullptr; }

// When loading fails, the table in memory is written out, so a missing file is created with the
// built-in values.
void CFilterControl::Construct() {
  if (!LoadVolumeTable()) SaveVolumeTable();
}

// A null or empty path counts as absent. FindFirstFileW also matches directories, so a folder of
// that name would count as present.
bool CfgFileExists(LPCWSTR path) {
  if (!path || !*path) return false;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(path, &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

bool CFilterControl::LoadVolumeTable() {
  // The wide path must name the same file as kVolumeFile; change both together.
  if (!CfgFileExists(u"ResidentFlash\\System\\MusicVolume.cfg")) return false;
  return ReadVolumeFile(kVolumeFile, g_MusicVolumeTable);
}

bool CFilterControl::SaveVolumeTable() { return WriteVolumeFile(kVolumeFile, g_MusicVolumeTable); }

// A failure already in hr skips the call and leaves out alone, so calls can be chained and the
// first error survives. A new failure holds the calling thread in a message box until it is
// dismissed.
bool CFilterControl::CheckCoCreateInstance(HRESULT& hr, REFCLSID clsid, REFIID iid, void** out, LPCWSTR failText) {
  if (hr < 0) return false;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
  if (hr >= 0) return true;
  ULONG w[4];
  Words(clsid, w);
  std::u16string text = platform::FormatWide(u"[FAIL]CoCreateInstance(%x%x%x%x), %s", w[0], w[1], w[2], w[3], failText);
  if (text.size() > 255) text.resize(255);
  MessageBoxW(nullptr, text.c_str(), u"Lenswtch", MB_OK);
  printf("[FAIL]CoCreateInstance(%x%x%x%x) hr=%x\r\n", unsigned(w[0]), unsigned(w[1]), unsigned(w[2]), unsigned(w[3]),
         unsigned(hr));
  return false;
}

// False only when the graph object itself cannot be created; the results of the three filters are
// not part of the answer.
bool CFilterControl::CreateFilterGraph() {
  printf("[CFilterControl::CreateFilterGraph]\n");
  HRESULT hr = S_OK;
  if (!CheckCoCreateInstance(hr, CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&mpGraph),
                             u"CLSID_FilterGraph fail"))
    return false;
  // The filters go in before RenderFile runs, because the graph builder tries filters already in
  // the graph before it looks for others.
  for (const OwnFilter& f : kOwnFilters) {
    IBaseFilter*& field = this->*f.field;
    hr = CoCreateInstance(*f.clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&field));
    if (hr >= 0) hr = mpGraph->AddFilter(field, f.name);
  }
  if (hr != S_OK) {
    printf("HR=%08X\n", unsigned(hr));
  } else if (auto* param = Ask<IDEQParam>(mpDEQFilter, IID_IDEQParam)) {
    // Each new graph starts from an all-zero equaliser record, so settings have to be applied
    // again through SetDEQParam after a file is opened.
    DEQ_PARAM off{};
    param->SetDEQParam(off);
    param->Release();
  }
  return true;
}

// Builds the graph but does not start it; RunGraph does that. If rendering fails, everything is
// torn down again and mpGraph is null on return.
bool CFilterControl::CreateFilterForPlaying(LPCWSTR path) {
  printf("[CFilterControl::CreateFilterForPlaying]\n");
  CreateFilterGraph();
  if (!mpGraph) return false;
  HRESULT hr = mpGraph->RenderFile(path, nullptr);
  // Only negative codes are failures. A positive one, such as a partial render where some streams
  // found no decoder, still counts as opened.
  if (hr < 0) {
    if (hr == CLASS_E_NOTLICENSED) printf("Check the ASF License! ASF License Error");
    DeleteFilters();
    DestroyFilterGraph();
    return false;
  }
  printf("[CFilterControl::CreateFilterForPlaying]OK\n");
  return true;
}

bool CFilterControl::RunGraph() {
  if (!mpGraph) return false;
  IMediaControl* control = nullptr;
  HRESULT hr = mpGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  if (hr == S_OK) {
    hr = control->Run();
    // Set whatever Run answered, so that a later StopGraph still sends Stop instead of skipping
    // it.
    m_bRunning = 1;
    if (hr < 0) printf("Fail : RunGraph(ret=0x%x)\r\n", unsigned(hr));
    control->Release();
  }
  return hr >= 0;
}

bool CFilterControl::PauseGraph() {
  if (!mpGraph) return false;
  IMediaControl* control = nullptr;
  HRESULT hr = mpGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  if (hr == S_OK) {
    hr = control->Pause();
    // A paused graph counts as running here, or StopGraph would skip it.
    m_bRunning = 1;
    control->Release();
  }
  return hr >= 0;
}

// False also means there was nothing to stop, so it is not proof of a failed Stop.
bool CFilterControl::StopGraph() {
  if (!mpGraph) return false;
  if (!m_bRunning) {
    printf("StopGraph(SKIPPED) since it's already stopped\r\n");
    return false;
  }
  IMediaControl* control = nullptr;
  HRESULT hr = mpGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  if (hr != S_OK) {
    printf("Fail : mpGraph->QueryInterface(IID_IMediaControl)\n");
  } else {
    hr = control->Stop();
    m_bRunning = 0;
    if (hr < 0)
      printf("Fail : StopGraph 0x%x\n", unsigned(hr));
    else
      printf("Succeed to stop Graph\n");
    control->Release();
  }
  return hr >= 0;
}

// Works in two passes: first the three filters held in members, then whatever RenderFile added. It
// needs mpGraph, so it has to run before DestroyFilterGraph.
void CFilterControl::DeleteFilters() {
  if (!mpGraph) return;
  const struct {
    IBaseFilter* CFilterControl::*field;
    const char* name;
  } own[3] = {{&CFilterControl::mpAudioRenderer, "Audio Render Filter"},
              {&CFilterControl::mpDEQFilter, "QVX DEQ Filter"},
              {&CFilterControl::mpOutputControl, "QVX Audio Output Control Filter"}};
  for (const auto& o : own) {
    IBaseFilter*& f = this->*o.field;
    mpGraph->RemoveFilter(f);
    // RemoveFilter drops only the graph's reference; this one is ours from CoCreateInstance.
    if (f) f->Release();
    f = nullptr;
    printf("DeleteFilters() - %s\r\n", o.name);
  }
  IEnumFilters* e = nullptr;
  if (mpGraph->EnumFilters(&e) < 0 || !e) return;
  ULONG count = 0;
  while (e->Skip(1) == S_OK) ++count;
  e->Reset();
  // The filters are collected before any is removed, because a change to the graph puts an open
  // enumerator out of step. Each pointer keeps the reference Next gave until the last loop
  // releases it.
  std::vector<IBaseFilter*> filters;
  for (ULONG i = 0; i < count; ++i) {
    IBaseFilter* f = nullptr;
    ULONG got = 0;
    if (e->Next(1, &f, &got) != S_OK || !f) break;
    filters.push_back(f);
  }
  e->Release();
  for (IBaseFilter* f : filters) {
    FILTER_INFO info{};
    char name[81] = {};
    if (f->QueryFilterInfo(&info) >= 0) {
      WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, 80, nullptr, nullptr);
      // QueryFilterInfo adds a reference to the graph it reports; if kept, it would hold the graph
      // alive after DestroyFilterGraph.
      if (info.pGraph) info.pGraph->Release();
    }
    printf("DeleteFilters() - %s\r\n", name);
    mpGraph->RemoveFilter(f);
    f->Release();
  }
}

void CFilterControl::DestroyFilterGraph() {
  printf("[DestroyFilterGraph]Start\n");
  if (mpGraph) {
    // The AddRef and Release pair only reads the count. With a sole owner it goes 1, 2, 1 and
    // nothing is printed; one outside reference makes left 2, which is.
    mpGraph->AddRef();
    ULONG left = mpGraph->Release();
    if (left > 1) printf("\t\t DestroyFilterGraph::RemindRef=%d\n", int(left));
    mpGraph->Release();
    mpGraph = nullptr;
  }
  printf("[DestroyFilterGraph]End\n");
}

namespace {
// IMediaControl first, as the graph's control is what says a graph answers.
template <class F>
bool WithPosition(IGraphBuilder* graph, F f) {
  if (!graph) return false;
  auto* control = Ask<IMediaControl>(graph, IID_IMediaControl);
  if (!control) return false;
  if (auto* pos = Ask<IMediaPosition>(control, IID_IMediaPosition)) {
    f(pos);
    pos->Release();
  }
  control->Release();
  return true;
}
}  // namespace

bool CFilterControl::GetDuration(double* seconds) {
  return WithPosition(mpGraph, [&](IMediaPosition* p) { p->get_Duration(seconds); });
}
bool CFilterControl::GetCurrentPosition(double* seconds) {
  return WithPosition(mpGraph, [&](IMediaPosition* p) { p->get_CurrentPosition(seconds); });
}
bool CFilterControl::SetCurrentPosition(double seconds) {
  return WithPosition(mpGraph, [&](IMediaPosition* p) { p->put_CurrentPosition(seconds); });
}

bool CFilterControl::SetVolume(int level) {
  // The unsigned cast catches negatives too: -1 becomes a huge number, so it ends at level 10 just
  // as 11 does.
  if (UINT(level) > 10) level = 10;
  if (!mpGraph) return false;
  IBasicAudio* audio = nullptr;
  if (mpGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)) < 0 || !audio) return false;
  audio->put_Volume(g_MusicVolumeTable[level]);
  audio->Release();
  return true;
}

// Maps the renderer's volume back to a step by rounding up: with the built-in table, -5000 passes
// -5512 at index 4 and stops at -4500, level 5.
bool CFilterControl::GetVolume(int* level) {
  if (!mpGraph) return false;
  IBasicAudio* audio = nullptr;
  if (mpGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)) < 0 || !audio) return false;
  LONG v = 0;
  audio->get_Volume(&v);
  audio->Release();
  for (int i = 0; i <= 10; ++i)
    if (g_MusicVolumeTable[i] >= v) {
      *level = i;
      break;
    }
  return true;
}

// Does nothing without a DEQ filter, since Ask returns null for a null object; call it once the
// graph is built.
void CFilterControl::SetDEQParam(DEQ_PARAM param) {
  if (auto* p = Ask<IDEQParam>(mpDEQFilter, IID_IDEQParam)) {
    p->SetDEQParam(param);
    p->Release();
  }
}

void CFilterControl::SetDEQControlFlag(BYTE value) {
  if (auto* c = Ask<IDEQControl>(mpDEQFilter, IID_IDEQControl)) {
    c->SetControlFlag(value);
    c->Release();
  }
}

void CFilterControl::SetDEQControlPair(LONG a, LONG b) {
  if (auto* c = Ask<IDEQControl>(mpDEQFilter, IID_IDEQControl)) {
    c->SetControlPair(a, b);
    c->Release();
  }
}

// The first filter that offers ISeekPermission decides. Without a graph, or with no such filter,
// the answer stays 1, seekable.
LONG CFilterControl::IsSeekable() {
  if (!mpGraph) return 1;
  IEnumFilters* e = nullptr;
  if (mpGraph->EnumFilters(&e) < 0 || !e) return 1;
  LONG seekable = 1;
  IBaseFilter* f = nullptr;
  ULONG got = 0;
  bool found = false;
  while (!found && e->Next(1, &f, &got) == S_OK && f) {
    if (auto* s = Ask<ISeekPermission>(f, IID_ISeekPermission)) {
      s->GetSeekable(&seekable);
      s->Release();
      found = true;
    }
    f->Release();
    f = nullptr;
  }
  e->Release();
  return seekable;
}

// Polls with a zero timeout, so it never blocks. The code is checked as well, because a wait can
// also end through an error or a user abort.
bool CFilterControl::IsComplete() {
  if (!mpGraph) return false;
  auto* event = Ask<IMediaEvent>(mpGraph, IID_IMediaEvent);
  if (!event) return false;
  LONG code = 0;
  bool done = event->WaitForCompletion(0, &code) == S_OK && code == EC_COMPLETE;
  event->Release();
  return done;
}
