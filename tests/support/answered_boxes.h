// Message boxes of the test's own process, answered as soon as they are up by
// their default button, as a person would press it. Tests that drive the
// program in their process hold one; a box shown then still writes its line
// to the debug sink. Uses platform/user.
#pragma once

#include "user/dialogs.h"
#include "user/messages.h"

namespace hutest {

class AnsweredBoxes {
 public:
  AnsweredBoxes() { platform::user::SetMessageBoxWatcher(&Press); }
  ~AnsweredBoxes() { platform::user::SetMessageBoxWatcher(nullptr); }
  AnsweredBoxes(const AnsweredBoxes&) = delete;
  AnsweredBoxes& operator=(const AnsweredBoxes&) = delete;

 private:
  static void Press(HWND box, LPCWSTR, LPCWSTR, UINT) {
    WORD id = LOWORD(SendMessageW(box, DM_GETDEFID, 0, 0));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  }
};

}  // namespace hutest
