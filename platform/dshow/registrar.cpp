// Linked into every program that links platform_dshow (an object of the
// target's interface), so the graph's classes exist before main runs.
namespace platform::dshow {
void RegisterClasses();
}

namespace {
const bool g_registered = (platform::dshow::RegisterClasses(), true);
}

// GStreamer, GLib and the libraries its plugins load keep some start-up memory
// for the process's life.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgstreamer-1.0.so\nleak:gst_init\nleak:libsrt-gnutls.so\n";
}
