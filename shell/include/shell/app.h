// Omnideck's application object: InitInstance only creates, loads and shows
// the main frame, whose creation runs the whole start-up.
#pragma once

#include "mfc/app.h"

class COmnideckApp : public CWinApp {
 public:
  COmnideckApp();
  BOOL InitInstance() override;
  // The standard about command (57664); the program carries no dialog.
  void OnAppAbout();

 protected:
  DECLARE_MESSAGE_MAP()
};

extern COmnideckApp theApp;

namespace omnideck {
// The frame resource id InitInstance loads.
constexpr UINT kFrameResource = 129;
// Makes what the program carries known to the class library (frame 129).
void AddProgramResources();
}  // namespace omnideck
