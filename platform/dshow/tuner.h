// The T-DMB tuner filter's recorded broadcast: on this host a tuned frequency
// plays a transport stream kept in the device root, as the chip would deliver it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dshow/dshow.h"

namespace platform::dshow {

// Makes the tuner filter deliver the recording at `devicePath` from its outputs
// ("" or null: no signal, nothing to connect). The filter must be disconnected.
// VFW_E_NOT_FOUND when the file is not there, VFW_E_NOT_STOPPED while connected,
// E_INVALIDARG when `tuner` is not the platform's tuner filter.
HRESULT TuneRecording(IBaseFilter* tuner, LPCWSTR devicePath);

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
//   [| programme text | slides]
// Ids take decimal or 0x hex; type 1 DAB, 2 DMB, 3 data; data PID -1 for none;
// the recording is a device path ("-" for none); the label is UTF-8 (19 bytes
// at most once in code page 949). A DAB service's programme data may follow:
// its text (UTF-8, at most 128 characters, "-" for none) and its slides (device
// paths of JPEG or PNG pictures separated by ";", at most 16, "-" for none),
// which the PAD parser reports while the service's recording plays. "#" starts
// a comment.
struct TunerService {
  int frequency = 0;
  uint32_t ensembleId = 0, serviceId = 0;
  int channelId = 0, type = 0, bitRate = 0, dataPid = -1;
  std::u16string recording;
  std::string label;  // code page 949
  std::u16string padText;              // "" when none
  std::vector<std::u16string> slides;  // device paths, in showing order
};
// False with "line N: reason" in *error when any field does not convert.
bool ParseTunerFixture(std::string_view text, std::vector<TunerService>* out, std::string* error);
// The root's band; empty when the file is missing or refused (the reason on the debug output).
std::vector<TunerService> ReadTunerFixture();

// Hands the packets (188 bytes each) of `pid` in the tuner's recording to
// `callback` while the graph runs, through the data acquisition filter.
using DataPacketFn = void (*)(const BYTE* data, DWORD size, void* context);
HRESULT SetDataCallback(IBaseFilter* dataAcquisition, DataPacketFn callback, void* context);
HRESULT SetDataPid(IBaseFilter* tuner, int pid);

}  // namespace platform::dshow
