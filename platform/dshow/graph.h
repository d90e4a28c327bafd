// The filter graph object and the GStreamer pipeline that carries it out.
#pragma once

#include <deque>
#include <mutex>

#include "dshow/filters.h"

namespace platform::dshow {

// Graph only holds a unique_ptr to this type, so the name alone is enough here. Destroying that
// pointer needs the full definition, which comes after Graph in this header, so Graph's
// constructor and destructor must stay out of the class body.
class Pipeline;

// One object answers for all these interfaces, so a call through one is seen through the others.
// Where two bases declare the same signature, as with Stop and Pause, a single override serves
// both. COM identity requires QueryInterface to return the same IUnknown pointer each time, so the
// cast to it has to go through one fixed base.
class Graph : public IGraphBuilder,
              public IMediaControl,
              public IMediaSeeking,
              public IMediaPosition,
              public IMediaEventEx,
              public IBasicAudio,
              public IBasicVideo,
              public IVideoWindow,
              public IMediaFilter {
 public:
  Graph();
  ~Graph() override;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  // Returns the count after the increment. A new graph already counts 1 for its creator, so the
  // first AddRef returns 2.
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override;

  // IFilterGraph, IGraphBuilder
  STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
  STDMETHODIMP EnumFilters(IEnumFilters** out) override;
  STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
  STDMETHODIMP ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP Reconnect(IPin* pin) override;
  STDMETHODIMP Disconnect(IPin* pin) override;
  // Reports success without choosing a clock: m_clock and m_clockSet keep their values.
  STDMETHODIMP SetDefaultSyncSource() override { return S_OK; }
  STDMETHODIMP Connect(IPin* out, IPin* in) override;
  STDMETHODIMP Render(IPin* out) override;
  STDMETHODIMP RenderFile(LPCWSTR file, LPCWSTR playList) override;
  STDMETHODIMP AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override;
  STDMETHODIMP SetLogFile(DWORD_PTR) override { return S_OK; }
  STDMETHODIMP Abort() override { return S_OK; }
  STDMETHODIMP ShouldOperationContinue() override { return S_OK; }

  // IDispatch (shared by the automation interfaces)
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    // A count of zero tells automation clients that there is no type information to ask for, which
    // agrees with the E_NOTIMPL of the next three methods. A null pointer is accepted and still
    // gives S_OK.
    if (n) *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, void*, void*, void*, UINT*) override { return E_NOTIMPL; }

  // IMediaControl (Stop and Pause serve IMediaFilter too)
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;
  // The two GetState overloads differ in the signedness of the timeout and in the type of the
  // output pointer, so the pointer a caller passes normally decides which one runs.
  STDMETHODIMP GetState(LONG msTimeout, OAFilterState* state) override;
  // The second argument selects the two-parameter overload from IGraphBuilder. Without it the call
  // would come back to this method and recurse without end.
  STDMETHODIMP RenderFile(BSTR file) override { return RenderFile(file, nullptr); }
  STDMETHODIMP AddSourceFilter(BSTR, IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP StopWhenReady() override;

  // IMediaFilter
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  // The requested start time is dropped, so a caller that schedules a start in the future gets the
  // same start as with plain Run().
  STDMETHODIMP Run(REFERENCE_TIME) override { return Run(); }
  STDMETHODIMP GetState(DWORD msTimeout, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* caps) override;
  STDMETHODIMP CheckCapabilities(DWORD* caps) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* tf, LONGLONG source, const GUID* sf) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  // IMediaPosition
  STDMETHODIMP get_Duration(REFTIME* length) override;
  // REFTIME is a double in seconds, while the LONGLONG positions of IMediaSeeking are by default
  // in units of 100 ns: 2.5 here corresponds to 25,000,000 there.
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
  STDMETHODIMP get_StopTime(REFTIME* time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  STDMETHODIMP get_PrerollTime(REFTIME* time) override;
  STDMETHODIMP put_PrerollTime(REFTIME) override { return S_OK; }
  // Both rate accessors forward to the IMediaSeeking pair, so checks and state for the rate live
  // in one place.
  STDMETHODIMP put_Rate(double rate) override { return SetRate(rate); }
  STDMETHODIMP get_Rate(double* rate) override { return GetRate(rate); }
  STDMETHODIMP CanSeekForward(LONG* can) override;
  STDMETHODIMP CanSeekBackward(LONG* can) override;

  // IMediaEvent, IMediaEventEx
  STDMETHODIMP GetEventHandle(OAEVENT* event) override;
  STDMETHODIMP GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG msTimeout) override;
  STDMETHODIMP WaitForCompletion(LONG msTimeout, LONG* code) override;
  STDMETHODIMP CancelDefaultHandling(LONG) override { return S_OK; }
  STDMETHODIMP RestoreDefaultHandling(LONG) override { return S_OK; }
  // Frees nothing: whatever QueueEvent was given as the two parameters is left as it is.
  STDMETHODIMP FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
  STDMETHODIMP SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instance) override;
  STDMETHODIMP SetNotifyFlags(LONG noNotify) override;
  STDMETHODIMP GetNotifyFlags(LONG* noNotify) override;

  // IBasicAudio: to every audio renderer
  STDMETHODIMP put_Volume(LONG volume) override;
  STDMETHODIMP get_Volume(LONG* volume) override;
  STDMETHODIMP put_Balance(LONG balance) override;
  STDMETHODIMP get_Balance(LONG* balance) override;

  // IBasicVideo: the first video renderer
  STDMETHODIMP get_AvgTimePerFrame(REFTIME* t) override;
  STDMETHODIMP get_BitRate(LONG* r) override;
  STDMETHODIMP get_BitErrorRate(LONG* r) override;
  STDMETHODIMP get_VideoWidth(LONG* w) override;
  STDMETHODIMP get_VideoHeight(LONG* h) override;
  STDMETHODIMP put_SourceLeft(LONG) override { return S_OK; }
  // The source rectangle is fixed to the whole frame. Its setters accept a value and discard it,
  // and the getters answer 0 for left and top and the video size for the rest, so putting 100 and
  // reading back still gives 0.
  STDMETHODIMP get_SourceLeft(LONG* v) override { return Value(v, 0); }
  STDMETHODIMP put_SourceWidth(LONG) override { return S_OK; }
  STDMETHODIMP get_SourceWidth(LONG* v) override { return get_VideoWidth(v); }
  STDMETHODIMP put_SourceTop(LONG) override { return S_OK; }
  STDMETHODIMP get_SourceTop(LONG* v) override { return Value(v, 0); }
  STDMETHODIMP put_SourceHeight(LONG) override { return S_OK; }
  STDMETHODIMP get_SourceHeight(LONG* v) override { return get_VideoHeight(v); }
  // The index order is 0 left, 1 top, 2 width, 3 height, for Dest and DestGet as well as for Win
  // and m_win. The declarations follow the interface, where width comes before top, so the numbers
  // here run 0, 2, 1, 3.
  STDMETHODIMP put_DestinationLeft(LONG v) override { return Dest(0, v); }
  STDMETHODIMP get_DestinationLeft(LONG* v) override { return DestGet(0, v); }
  STDMETHODIMP put_DestinationWidth(LONG v) override { return Dest(2, v); }
  STDMETHODIMP get_DestinationWidth(LONG* v) override { return DestGet(2, v); }
  STDMETHODIMP put_DestinationTop(LONG v) override { return Dest(1, v); }
  STDMETHODIMP get_DestinationTop(LONG* v) override { return DestGet(1, v); }
  STDMETHODIMP put_DestinationHeight(LONG v) override { return Dest(3, v); }
  STDMETHODIMP get_DestinationHeight(LONG* v) override { return DestGet(3, v); }
  STDMETHODIMP SetSourcePosition(LONG, LONG, LONG, LONG) override { return S_OK; }
  STDMETHODIMP GetSourcePosition(LONG* l, LONG* t, LONG* w, LONG* h) override;
  STDMETHODIMP SetDefaultSourcePosition() override { return S_OK; }
  STDMETHODIMP SetDestinationPosition(LONG l, LONG t, LONG w, LONG h) override;
  STDMETHODIMP GetDestinationPosition(LONG* l, LONG* t, LONG* w, LONG* h) override;
  STDMETHODIMP SetDefaultDestinationPosition() override;
  STDMETHODIMP GetVideoSize(LONG* w, LONG* h) override;
  STDMETHODIMP GetVideoPaletteEntries(LONG, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentImage(LONG*, LONG*) override { return E_NOTIMPL; }
  // S_OK means yes in this call, which holds because the source rectangle cannot be changed.
  STDMETHODIMP IsUsingDefaultSource() override { return S_OK; }
  STDMETHODIMP IsUsingDefaultDestination() override { return S_OK; }

  // IVideoWindow: kept values; the picture itself is placed by the renderer.
  STDMETHODIMP put_Caption(BSTR) override { return S_OK; }
  STDMETHODIMP get_Caption(BSTR* v) override;
  STDMETHODIMP put_WindowStyle(LONG v) override { return Keep(m_winStyle, v); }
  STDMETHODIMP get_WindowStyle(LONG* v) override { return Value(v, m_winStyle); }
  STDMETHODIMP put_WindowStyleEx(LONG v) override { return Keep(m_winStyleEx, v); }
  STDMETHODIMP get_WindowStyleEx(LONG* v) override { return Value(v, m_winStyleEx); }
  STDMETHODIMP put_AutoShow(LONG v) override { return Keep(m_autoShow, v); }
  STDMETHODIMP get_AutoShow(LONG* v) override { return Value(v, m_autoShow); }
  STDMETHODIMP put_WindowState(LONG v) override { return Keep(m_winState, v); }
  STDMETHODIMP get_WindowState(LONG* v) override { return Value(v, m_winState); }
  STDMETHODIMP put_BackgroundPalette(LONG) override { return S_OK; }
  STDMETHODIMP get_BackgroundPalette(LONG* v) override { return Value(v, 0); }
  STDMETHODIMP put_Visible(LONG v) override;
  STDMETHODIMP get_Visible(LONG* v) override { return Value(v, m_visible); }
  // Stores the number and moves nothing. After put_Width(640) on a new graph, m_win is {0, 0, 640,
  // 480} and get_Width returns 640.
  STDMETHODIMP put_Left(LONG v) override { return Win(0, v); }
  STDMETHODIMP get_Left(LONG* v) override { return Value(v, m_win[0]); }
  STDMETHODIMP put_Width(LONG v) override { return Win(2, v); }
  STDMETHODIMP get_Width(LONG* v) override { return Value(v, m_win[2]); }
  STDMETHODIMP put_Top(LONG v) override { return Win(1, v); }
  STDMETHODIMP get_Top(LONG* v) override { return Value(v, m_win[1]); }
  STDMETHODIMP put_Height(LONG v) override { return Win(3, v); }
  STDMETHODIMP get_Height(LONG* v) override { return Value(v, m_win[3]); }
  STDMETHODIMP put_Owner(OAHWND v) override;
  STDMETHODIMP get_Owner(OAHWND* v) override;
  STDMETHODIMP put_MessageDrain(OAHWND v) override;
  STDMETHODIMP get_MessageDrain(OAHWND* v) override;
  STDMETHODIMP get_BorderColor(LONG* v) override { return Value(v, 0); }
  STDMETHODIMP put_BorderColor(LONG) override { return S_OK; }
  STDMETHODIMP get_FullScreenMode(LONG* v) override { return Value(v, OAFALSE); }
  // Full screen mode is refused rather than silently accepted, so a caller can fall back to sizing
  // the window itself. This matches the getter, which reports OAFALSE.
  STDMETHODIMP put_FullScreenMode(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetWindowForeground(LONG) override { return S_OK; }
  STDMETHODIMP NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
  STDMETHODIMP SetWindowPosition(LONG l, LONG t, LONG w, LONG h) override;
  STDMETHODIMP GetWindowPosition(LONG* l, LONG* t, LONG* w, LONG* h) override;
  // The smallest and largest ideal sizes are both the video's own size, so a caller that clamps
  // between them ends up at the unscaled picture.
  STDMETHODIMP GetMinIdealImageSize(LONG* w, LONG* h) override { return GetVideoSize(w, h); }
  STDMETHODIMP GetMaxIdealImageSize(LONG* w, LONG* h) override { return GetVideoSize(w, h); }
  // put_WindowState only records its value and leaves m_win alone, so the current rectangle also
  // serves as the restore position.
  STDMETHODIMP GetRestorePosition(LONG* l, LONG* t, LONG* w, LONG* h) override { return GetWindowPosition(l, t, w, h); }
  STDMETHODIMP HideCursor(LONG) override { return S_OK; }
  STDMETHODIMP IsCursorHidden(LONG* v) override { return Value(v, OAFALSE); }

  // From the filters.
  std::recursive_mutex& Lock() { return m_lock; }
  void QueueEvent(LONG code, LONG_PTR p1, LONG_PTR p2);
  void RendererEnded(Renderer* r);
  void RendererPrerolled();
  // The platform tick at which stream time `t` is due; UINT64_MAX while not running.
  uint64_t TickFor(LONGLONG t);
  LONGLONG StreamTime();
  bool Running();
  // The vector is a copy, but its pointers carry no extra reference. Once the lock is released
  // another thread may remove a filter and leave a pointer dangling, so finish using the result
  // first or AddRef what must outlive the lock.
  std::vector<Filter*> Filters();  // enumeration order, not counted: under the lock

 private:
  // Shared body of the simple getters. The null check comes before the write, so a missing output
  // pointer gives E_POINTER instead of a crash.
  static HRESULT Value(LONG* out, LONG v) {
    if (!out) return E_POINTER;
    *out = v;
    return S_OK;
  }
  // Shared body of the simple setters. It takes the field by reference, accepts any value without
  // a range check and does not take m_lock.
  HRESULT Keep(LONG& field, LONG v) {
    field = v;
    return S_OK;
  }
  // The index is not checked and must be 0 to 3; the callers in this class pass constants.
  HRESULT Win(int i, LONG v) {
    m_win[i] = v;
    return S_OK;
  }
  HRESULT Dest(int i, LONG v);
  HRESULT DestGet(int i, LONG* v);
  VideoRenderer* FirstVideoRenderer();
  std::vector<Renderer*> Renderers();

  // Render logic
  HRESULT RenderPin(Pin* out, int depth);
  HRESULT TryConnect(Pin* out, Pin* in);
  std::u16string UniqueName(const std::u16string& base);
  HRESULT AddOwn(Filter* f, const std::u16string& name);  // takes the caller's reference
  void RemoveLocked(Filter* f);

  // Playback
  HRESULT StartPlayback();  // builds the pipeline when stopped
  RoleFilter* LiveSource();  // the tuner of a broadcast graph, null for a file's
  void StopPlayback();
  void SeekTo(LONGLONG pos);
  LONGLONG PositionLocked();

  std::atomic<ULONG> m_refs{1};
  // Recursive because filters can hold it through Lock() while calling back into the graph. A
  // plain mutex could not be taken a second time by the same thread.
  std::recursive_mutex m_lock;
  // These are raw pointers, so erasing an entry or destroying the vector releases nothing. The
  // reference has to be given back explicitly when a filter leaves the list.
  std::vector<Filter*> m_filters;  // newest first; one reference each
  FILTER_STATE m_state = State_Stopped;
  std::unique_ptr<Pipeline> m_pipeline;
  LONGLONG m_duration = 0;
  LONGLONG m_posAtStart = 0;
  // The initial -1 lies outside the range of real positions, so it cannot be confused with a stop
  // position of 0.
  LONGLONG m_stop = -1;
  uint64_t m_tickAtStart = 0;
  double m_rate = 1.0;
  bool m_complete = false;
  int m_endedCount = 0;
  IReferenceClock* m_clock = nullptr;
  // A null clock is a legal argument to SetSyncSource and means running without one. This flag can
  // therefore tell a clock deliberately set to null from one that was never set.
  bool m_clockSet = false;
  // Events
  struct Event {
    LONG code;
    // LONG_PTR is wide enough for a pointer, so these must not be narrowed to LONG on 64-bit
    // builds.
    LONG_PTR p1, p2;
  };
  std::deque<Event> m_events;
  // With manual reset, a wait does not clear the signal. If two events are queued and one is
  // taken, the handle has to stay set for the other, and be reset only once the queue is empty.
  HANDLE m_eventReady = nullptr;  // manual reset, set while events wait
  HANDLE m_prerollDone = nullptr;
  HWND m_notify = nullptr;
  LONG m_notifyMsg = 0;
  LONG_PTR m_notifyInstance = 0;
  LONG m_noNotify = 0;
  // In IBasicAudio units 0 is full volume and -10000 is silence, in hundredths of a decibel, while
  // a balance of 0 is centred. Zero is thus the loud default, not mute.
  LONG m_volume = 0, m_balance = 0;
  // Video window values
  LONG m_winStyle = 0, m_winStyleEx = 0, m_autoShow = OATRUE, m_winState = 0, m_visible = OATRUE;
  // Left, top, width, height. A new graph reports an 800 by 480 window at the origin until a
  // caller sets something else.
  LONG m_win[4] = {0, 0, 800, 480};
  OAHWND m_owner = 0, m_drain = 0;
};

// The pipeline for the graph's connected filters.
class Pipeline {
 public:
  // Starts at `start` (100 ns) playing at `rate` (1.0 normal speed).
  static std::unique_ptr<Pipeline> Build(Graph& g, LONGLONG start, double rate, HRESULT* hr);
  // Defined out of line because Impl is incomplete here, and the unique_ptr needs the full type to
  // delete it.
  ~Pipeline();
  // Position and rate travel together because a GStreamer seek carries both, so changing only the
  // speed still needs a position to continue from. Failure comes back as false, not as an HRESULT.
  bool Seek(LONGLONG pos, double rate);
  struct Impl;

 private:
  // Takes the unique_ptr by reference, so ownership moves only if the body moves from it;
  // otherwise the caller still holds the Impl afterwards.
  static std::unique_ptr<Pipeline> BuildCamera(Graph& g, std::unique_ptr<Impl>& impl);
  // Private, so outside code obtains a Pipeline through Build. std::make_unique cannot reach this
  // constructor either.
  Pipeline() = default;
  std::unique_ptr<Impl> m_impl;
  // Lets this helper reach m_impl and the private constructor without widening the public
  // interface.
  friend struct PipelineAccess;
};

BOOL PostEvent(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

}  // namespace platform::dshow
