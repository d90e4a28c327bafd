// The registered messages of the T-DMB back end and the codes it reports to
// the main frame with QVX_TDMB_MSG. Each message is looked up by name at each
// use, so the number is the one of the root this process has joined.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "kernel/types.h"
#include "user/messages.h"

#define QVX_TDMB_MSG RegisterWindowMessageW(u"QVX_TDMB_MSG")
#define QVX_TDMB_RESET_CHANNEL_MSG RegisterWindowMessageW(u"QVX_TDMB_RESET_CHANNEL_MSG")
#define QVX_TDMB_AUDIOCHANGE_MSG RegisterWindowMessageW(u"QVX_TDMB_AUDIOCHANGE_MSG")
#define QVX_TDMB_RECONFIG_MSG RegisterWindowMessageW(u"QVX_TDMB_RECONFIG_MSG")
#define QVX_TDMB_EWS_MSG RegisterWindowMessageW(u"QVX_TDMB_EWS_MSG")
#define QVX_MULTIMEDIA_RESIZE_MSG RegisterWindowMessageW(u"QVX_MULTIMEDIA_RESIZE_MSG")
#define QVX_MULTIMEDIA_CLOSE_MSG RegisterWindowMessageW(u"QVX_MULTIMEDIA_CLOSE_MSG")
#define SCAN_COMPLETED_MSG RegisterWindowMessageW(u"SCAN_COMPLETED_MSG")

// The graph's event message to the main frame.
constexpr UINT TDMB_GRAPH_EVENT_MSG = 3024;
// The plain messages to the navigation window: TPEG on and off.
constexpr UINT NAVO_TPEG_ON = 1127;
constexpr UINT NAVO_TPEG_OFF = 1128;

// wParam of QVX_TDMB_MSG.
enum : WPARAM {
  TDMB_STATUS_NOTIFY = 100,
  TDMB_SCAN_PROGRESS = 200,
  TDMB_SCAN_DMB_ADDING_CHANNEL = 201,
  TDMB_SCAN_DAB_ADDING_CHANNEL = 202,
  TDMB_CHANNEL_INFO = 300,
  TDMB_GRAPH_NOTIFY = 400,
  TDMB_EWS_NOTIFY = 500,
  TDMB_LOADED_LIST_CHANNELS = 600,
  TDMB_SCAN_FOR_TPEG = 700,
};

// lParam of TDMB_STATUS_NOTIFY.
enum TDMB_STATUS : LPARAM {
  TDMB_PLAY = 0,
  TDMB_STOP = 1,
  TDMB_SCAN_START = 2,
  TDMB_SCAN_FAIL = 3,
  TDMB_SCAN_STOP = 4,
  TDMB_SCAN_FINISHED = 5,
  TDMB_RSSI_START = 6,
  TDMB_RSSI_STOP = 7,
  TDMB_TUNE_FAIL = 8,
  TDMB_SLS_CALLBACK = 9,
  TDMB_DLS_CALLBACK = 10,
  TDMB_OSD = 12,
  TDMB_TUNE_CHANGE = 13,
  TDMB_PAUSE_SCANNING = 14,
  TDMB_CONTINUE_SCANNING = 15,
  TDMB_TPEG_TUNE_FAIL = 1000,
};

// The labels of channels added during a scan. Any program may post a
// registered message, so the label never travels in lParam: it waits here and
// the message (201 or 202, lParam 0) only announces it; the screen drains it.
class CTDMBLabelQueue {
 public:
  static constexpr size_t kMax = 256;  // a screen that never drains loses the oldest
  void Push(WPARAM code, std::u16string label);
  // The oldest label and its code; 0 when none waits.
  BOOL Pop(WPARAM* code, std::u16string* label);
  void Clear();

 private:
  std::mutex m_lock;
  std::deque<std::pair<WPARAM, std::u16string>> m_labels;
};

extern CTDMBLabelQueue g_TDMBAddedLabels;

// Posts QVX_TDMB_MSG (wParam, lParam) to a window; nothing without one.
void PostTdmbMsg(HWND window, WPARAM wParam, LPARAM lParam);
void SendNotifyTdmbMsg(HWND window, WPARAM wParam, LPARAM lParam);
