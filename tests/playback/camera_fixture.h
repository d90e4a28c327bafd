// The camera preview on each test's own root: the start-up work run (mutex,
// QV_SUSPEND_ACK), the preview objects fresh, the call logs empty.
#pragma once

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "board/board.h"
#include "com/com.h"
#include "answered_boxes.h"
#include "device_test.h"
#include "dshow/dshow.h"
#include "kernel/registry.h"
#include "mfc/app.h"
#include "playback/camera.h"
#include "user/messages.h"
#include "user/windows.h"

namespace cameratest {

// Both preview objects are globals that outlive a test, so SetUp renews their state and TearDown
// releases what the test left in them.
class CameraTest : public hutest::DeviceTest {
 protected:
  // The program's message boxes, answered by their default button.
  hutest::AnsweredBoxes m_boxes;

 protected:
  void SetUp() override {
    hutest::DeviceTest::SetUp();
    platform::mfc::RunStartupWork();
    // Destroying and rebuilding in place keeps the object's address while its fields return to
    // their constructed state. The filter control below is reset only field by field, so its
    // pointers depend on the previous TearDown having emptied them.
    g_AviPlayCtl.~AviPlayCtl();
    new (&g_AviPlayCtl) AviPlayCtl();
    g_AviFilterControl.m_nKeyRed = g_AviFilterControl.m_nKeyGreen = g_AviFilterControl.m_nKeyBlue = 0;
    g_AviFilterControl.m_bDispInfoLoaded = 0;
    platform::dshow::ClearPrivateCallLog();
    platform::board::ClearCallLog();
  }
  void TearDown() override {
    g_AviPlayCtl.Stop();
    CAviFilterControl& g = g_AviFilterControl;
    // A test that builds the graph directly has not gone through Start, and Stop then changes
    // nothing, so the filters are taken out here. They go before the graph, and all of it before
    // the device root is closed.
    g.DeleteFiltersForPlaying();
    g.ReleasePreviewFilters();
    g.RemoveCaptureFilters();
    g.ReleaseFilterGraph();
    g.m_bGraphRunning = 0;
    if (m_listener) DestroyWindow(m_listener);
    hutest::DeviceTest::TearDown();
  }

  // The registry forms of the platform: the scaler keys, "MultiDisplay", the "Cam1" record.
  static void SetDword(const WCHAR* key, const WCHAR* name, DWORD value) {
    HKEY h = nullptr;
    // A failed ASSERT leaves only this function; the calling test runs on. An existing key is
    // opened, not emptied, so its other values stay.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(h);
  }
  static bool ReadDword(const WCHAR* key, const WCHAR* name, DWORD* value) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = sizeof *value;
    LONG r = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS;
  }
  static bool KeyExists(const WCHAR* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  }
  void MakeScaler(bool multiDisplay) {
    // Passing false still creates both keys. The form without a scaler is had by not calling this
    // at all.
    SetDword(u"Drivers\\BuiltIn\\MSC", u"MultiDisplay", multiDisplay ? 1 : 0);
    SetDword(u"Drivers\\BuiltIn\\VCU", u"Present", 1);
  }
  // Every path record, "Cam1" with the given placement.
  void MakeRecords(const DISP_INFO& cam) {
    DISP_INFO table[kDispPathCount] = {};
    table[kDispPathCam1] = cam;
    ASSERT_TRUE(AccessDispInfoTable(table, 1));
  }

  // The private calls of one interface slot, "filter|interface|slot|arguments".
  static std::vector<std::string> Calls(const std::string& ifaceSlot) {
    std::vector<std::string> out;
    // The bars on both sides make the match whole, so slot 3 does not also find slot 30. The order
    // of the log is kept.
    for (const std::string& l : platform::dshow::PrivateCallLog())
      if (l.find("|" + ifaceSlot + "|") != std::string::npos) out.push_back(l);
    return out;
  }
  // Their arguments only.
  static std::vector<std::string> Args(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    // "QVXCAMFilter|ICamCaptureControl|4|800,480,30" gives "800,480,30".
    for (const std::string& l : lines) out.push_back(l.substr(l.rfind('|') + 1));
    return out;
  }
  static std::vector<std::string> Board(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& c : platform::board::ReadCallLog())
      if (c.name == name) out.push_back(c.args);
    return out;
  }

  // A top-level window of this process that counts QV_SUSPEND_ACK.
  void Listen() {
    m_listener = CreateWindowExW(0, u"static", u"listener", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_listener, nullptr);
  }
  std::vector<std::pair<WPARAM, LPARAM>> SuspendAcks() {
    MSG m;
    // This drains the thread's whole queue and drops every other message. The matches add up in
    // m_acks, so a later call returns the earlier ones too.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
      if (m.message == g_uQvSuspendAck && m.hwnd == m_listener) m_acks.emplace_back(m.wParam, m.lParam);
    return m_acks;
  }

  HWND m_listener = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> m_acks;
};

}  // namespace cameratest
