// The tuner stand-in: a scripted band of frequency steps, each with the
// service descriptors found there, and a tuner that locks onto a frequency
// of the band and selects one of its services. Frequencies listed as
// unreachable never lock, and a service selection can be made to fail.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <set>
#include <vector>

#include "dshow/tuner.h"
#include "tdmb/filter_data.h"
#include "tdmb/ts_player.h"

struct TDMB_SERVICE_SCRIPT {
  platform::dshow::TunerBroadcast broadcast;
  std::vector<platform::dshow::TunerReading> snr, ber;  // by time since tuned; empty: the band's record
};

struct TDMB_BAND_SCRIPT {
  std::vector<std::vector<TDMB_ENSEMBLE>> steps;
  std::set<int> unreachable;  // frequencies that never lock
  // (frequency, service id): the service's broadcast and its signal readings.
  std::map<std::pair<int, DWORD>, TDMB_SERVICE_SCRIPT> services;
  bool failSelect = false;    // property 3 fails
  // The readings of a service without its own (properties 8 and 12); while the
  // graph's tuner receives nothing, every reading is a lost signal.
  DWORD signal16[4] = {0, 0, 0, 0};  // property 8
  double signal88[11] = {};          // property 12: offset 0 and 64 are read
  // The broadcast of every service the band gives none of its own.
  platform::dshow::TunerBroadcast anyService;
  TDMB_AUDIO_CHANGE audioChange{};
  bool hasAudioChange = false;
  DWORD stepDelayMs = 0;  // how long reading one frequency step takes
};

class CScriptedTuner : public ITDMBTuner {
 public:
  explicit CScriptedTuner(const TDMB_BAND_SCRIPT& script) : m_script(script) {}
  BOOL GetProperty(DWORD id, TDMB_PROPERTY* record) override;
  BOOL SetProperty(DWORD id, TDMB_PROPERTY* record) override;
  BOOL GetAudioChange(TDMB_AUDIO_CHANGE* out) override;
  platform::dshow::TunerBroadcast Broadcast() override;
  void Receives(IBaseFilter* tuner) override;

 private:
  std::mutex m_lock;
  TDMB_BAND_SCRIPT m_script;
  int m_freq = 0;
  DWORD m_service = 0, m_subChannel = 0;
  platform::dshow::TunerBroadcast m_current;  // what the tuned ensemble and chosen service deliver
  const TDMB_SERVICE_SCRIPT* m_currentScript = nullptr;
  uint64_t m_tunedAt = 0;           // platform ms
  IBaseFilter* m_filter = nullptr;  // the graph's tuner filter, not counted
  // The readings now: the service's own, none when the filter receives nothing; false: the band's record.
  bool Reading(double* snr, double* ber);
};

// The band the next tuner is made with. Until one is set, the root's tuner
// fixture gives it (platform/dshow/tuner.conf; an empty band without one).
void SetTDMBBandScript(const TDMB_BAND_SCRIPT& script);
// Back to the root's fixture for the next tuner.
void ResetTDMBBandScript();
// The band of a fixture: one frequency step per frequency, in the order met,
// each service with its own broadcast and readings.
TDMB_BAND_SCRIPT BandFromFixture(const std::vector<platform::dshow::TunerService>& services);
// Every property set or got since the last clear, as "set 1 181280" lines.
std::vector<std::string> TunerPropertyLog();
void ClearTunerPropertyLog();
