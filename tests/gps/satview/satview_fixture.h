// Satview in the test's process: its UI thread is a platform thread of its
// own, so a virtual-time advance settles the whole program (UI, comm-port and
// read threads) before it returns. Every debug line is kept with its tick.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "answered_boxes.h"
#include "device_test.h"
#include "gps_support.h"
#include "satview/satview.h"

namespace satviewtest {

struct Line {
  DWORD tick;
  std::string text;
};

class SatviewFixture : public hutest::DeviceTest {
 protected:
  // The program's message boxes, answered by their default button.
  hutest::AnsweredBoxes m_boxes;

 public:
  // Colour of a pixel of a control, in its client coordinates.
  static COLORREF Pixel(SatviewControl control, int x, int y);

 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program on its UI thread and lets it settle.
  void Start();
  // Ends it with the exit command, moving time on until its threads are down.
  void End();
  static void Quiet();
  // Real time, bounded: the receiver side runs on its own.
  static bool Wait(const std::function<bool()>& done, int seconds = 20);

  static std::vector<Line> Lines();
  static int Count(const std::string& part);
  static std::u16string Text(SatviewControl control);
  static std::u16string Status() { return Text(CTL_STATUS); }
  static void Key(UINT vk);
  static void Touch(int x, int y);
  HANDLE m_ui = nullptr;
};

}  // namespace satviewtest
