// GStreamer's own pipelines as peers: run in this process (plugins loaded,
// registry read, as warm as our graph), or as a gst-launch-1.0 child whose
// CPU and peak memory wait4 reports.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "peer_timing.h"

namespace bench {

inline void GstPeerInit() {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

// Milliseconds of CPU (user and system) this process has used.
inline double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Milliseconds of CPU the calling thread has used.
inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// "VmHWM" or "VmRSS" of this process, in kB.
inline long ProcessKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
  return -1;
}

// Starts the peak (VmHWM) again from the present size.
inline bool ResetPeakRss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return bool(out.flush());
}

// The pipeline `desc` (whose sink is an appsink named "out") from its parse to
// its first sample, in ms; with `toEnd`, on to its end of stream. Negative on failure.
inline double GstInProcess(const std::string& desc, bool toEnd) {
  GstPeerInit();
  auto t0 = Clock::now();
  GError* err = nullptr;
  GstElement* p = gst_parse_launch(desc.c_str(), &err);
  if (!p || err) {
    std::fprintf(stderr, "gst_parse_launch: %s\n", err ? err->message : "failed");
    if (err) g_error_free(err);
    if (p) gst_object_unref(p);
    return -1;
  }
  GstElement* out = gst_bin_get_by_name(GST_BIN(p), "out");
  double ms = -1;
  if (out && gst_element_set_state(p, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 60 * GST_SECOND);
    if (s) {
      gst_sample_unref(s);
      if (toEnd)
        while ((s = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 60 * GST_SECOND))) gst_sample_unref(s);
      if (!toEnd || gst_app_sink_is_eos(GST_APP_SINK(out))) ms = Ms(t0);
    }
  }
  gst_element_set_state(p, GST_STATE_NULL);
  if (out) gst_object_unref(out);
  gst_object_unref(p);
  return ms;
}

// A pipeline with its own sinks run in this process to its end (a synced
// playbin): wall ms, or negative on an error.
inline double GstInProcessToEos(const std::string& desc) {
  GstPeerInit();
  auto t0 = Clock::now();
  GError* err = nullptr;
  GstElement* p = gst_parse_launch(desc.c_str(), &err);
  if (!p || err) {
    if (err) g_error_free(err);
    if (p) gst_object_unref(p);
    return -1;
  }
  gst_element_set_state(p, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(p);
  GstMessage* m = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
  if (m) gst_message_unref(m);
  gst_object_unref(bus);
  gst_element_set_state(p, GST_STATE_NULL);
  gst_object_unref(p);
  return ok ? Ms(t0) : -1;
}

// A gst-launch-1.0 run as its own process: wall and CPU ms and its peak resident set.
struct ChildUse {
  bool ok = false;
  double wallMs = 0, cpuMs = 0;
  long peakKb = 0;
};

inline ChildUse GstLaunch(const std::string& args) {
  ChildUse r;
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::string cmd = "exec gst-launch-1.0 -q " + args + " >/dev/null 2>&1";
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return r;
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return r;
  r.wallMs = Ms(t0);
  r.cpuMs = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  r.peakKb = u.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

}  // namespace bench
