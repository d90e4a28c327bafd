// The classes of the media graph in the platform's class registry.
#include "dshow/graph.h"
#include "dshow/qvx.h"

namespace platform::dshow {

void RegisterClasses() {
  static bool done = [] {
    com::RegisterPlatformClass(CLSID_FilterGraph, [](REFIID iid, void** out) {
      // A graph and its filters touch no GStreamer object until it is built to run,
      // which loads it (or waits for a load begun): one made at start-up costs nothing.
      return Hand(static_cast<IGraphBuilder*>(new Graph), iid, out);
    });
    static const CLSID filters[] = {
        CLSID_AudioRender,       CLSID_VRenderer,          CLSID_QVVideoRenderer,   CLSID_QVXAudioOutputControl,
        CLSID_QVXDEQ,            CLSID_AsyncReader,        CLSID_InfTee,            CLSID_QVVideoDuplicator,
        CLSID_QVXCaptionRenderer, CLSID_QVXCaptionParser,  CLSID_QVXEmbeddedCaptionSource, CLSID_QVXZPKAudioDec,
        CLSID_QVXVPUDec,         CLSID_QVVideoDecoder,     CLSID_CAM,
        CLSID_QVXTDMBTune,       CLSID_QVXDMBSystemParser, CLSID_QVXPADParser,      CLSID_QVXDataAcquisition,
    };
    for (const CLSID& c : filters)
      com::RegisterPlatformClass(c, [c](REFIID iid, void** out) {
        Filter* f = MakeFilter(c);
        if (!f) return REGDB_E_CLASSNOTREG;
        return Hand(static_cast<IBaseFilter*>(f), iid, out);
      });
    return true;
  }();
  (void)done;
}

}  // namespace platform::dshow
