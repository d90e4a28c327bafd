// The T-DMB tuner filter's recorded broadcast: on this host a tuned frequency
// plays a transport stream kept in the device root, as the chip would deliver it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dshow/dshow.h"

namespace platform::dshow {

// A service as the tuner delivers it: its recording, the packet ids of its
// streams there, its data service, and what its end brings.
struct TunerBroadcast {
  std::u16string recording;  // device path; "" for none
  std::vector<int> pids;     // its elementary streams; empty: the recording's first video and audio
  int dataPid = -1;          // -1 for none
  bool loops = true;         // at its end it starts again; else the signal is lost there
};

// Makes the tuner filter deliver `broadcast` from its outputs. The filter must
// be disconnected (VFW_E_NOT_STOPPED while connected; E_INVALIDARG when
// `tuner` is not the platform's tuner filter). A recording that is missing
// (VFW_E_NOT_FOUND), unreadable (the reader's failure) or without the
// service's streams (VFW_E_UNSUPPORTED_STREAM) leaves the tuner with no
// signal and nothing to connect, as does an empty path (S_OK).
HRESULT TuneBroadcast(IBaseFilter* tuner, const TunerBroadcast& broadcast);
// The recording alone, its first streams, looping.
HRESULT TuneRecording(IBaseFilter* tuner, LPCWSTR devicePath);
// Whether the tuner receives its broadcast now: not without one, not once a
// recording that does not loop has ended, and not from a transport stream
// that loses its packet sync (which still plays as far as it decodes).
bool TunerHasSignal(IBaseFilter* tuner);

// The PAD parser's reports: the service's text (DLS) and each new slide, from
// the fixture's programme data for the recording the tuner plays (each slide
// drawn by the video renderer behind "XForm Out", the next every ten seconds,
// round again), else from the title and cover tags of the audio it carries.
// Called on a platform or streaming thread.
using PadTextFn = void (*)(void* context, const char16_t* text);
using PadSlideFn = void (*)(void* context);
HRESULT SetPadCallbacks(IBaseFilter* padParser, PadTextFn text, PadSlideFn slide, void* context);

// The band the tuner receives: the root's fixture (<root>/platform/dshow/tuner.conf),
// one service a line, fields separated by "|":
//   frequency kHz | ensemble id | service id | channel id | type | bit rate | data PID | recording | label
//   [| programme text | slides [| setting ...]]
// Ids take decimal or 0x hex; type 1 DAB, 2 DMB, 3 data; data PID -1 for none;
// the recording is a device path ("-" for none); the label is UTF-8 (20 bytes
// at most once in code page 949). A DAB service's programme data may follow:
// its text (UTF-8, at most 128 characters, "-" for none) and its slides (device
// paths of JPEG or PNG pictures separated by ";", at most 16, "-" for none),
// which the PAD parser reports while the service's recording plays. Settings
// (one a field, "name=value") follow the programme data:
//   pids=P,P...      the packet ids of the service's streams in its recording
//   end=loop|lost    at the recording's end it starts again (the default), or the signal is lost
//   snr=V  ber=V     the signal's readings (SNR, bit errors), 0 when not given; a reading may
//                    change over time as "S:V,S:V...", each value from S seconds after tuning
// "#" starts a comment.
struct TunerReading {
  int fromSecond = 0;
  int value = 0;
};
struct TunerService {
  int frequency = 0;
  uint32_t ensembleId = 0, serviceId = 0;
  int channelId = 0, type = 0, bitRate = 0, dataPid = -1;
  std::u16string recording;
  std::string label;  // code page 949
  std::u16string padText;              // "" when none
  std::vector<std::u16string> slides;  // device paths, in showing order
  std::vector<int> pids;               // empty: the recording's first streams
  bool loops = true;
  std::vector<TunerReading> snr, ber;  // by time; empty: 0
};
// False with "line N: reason" in *error when any field does not convert.
bool ParseTunerFixture(std::string_view text, std::vector<TunerService>* out, std::string* error);
// The root's band; empty when the file is missing or refused (the reason on the debug output).
std::vector<TunerService> ReadTunerFixture();

// Hands the packets (188 bytes each) of the broadcast's data PID in the
// tuner's recording to `callback` while the graph runs, through the data
// acquisition filter.
using DataPacketFn = void (*)(const BYTE* data, DWORD size, void* context);
HRESULT SetDataCallback(IBaseFilter* dataAcquisition, DataPacketFn callback, void* context);

}  // namespace platform::dshow
