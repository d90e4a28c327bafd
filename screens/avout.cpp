/*
 * Drives a popup that shifts the TV picture and sets its brightness and contrast through function
 * pointers bound at run time from a DLL. Init builds the window, then LoadConfig and Apply bring
 * the stored record into the working members, the labels and the TV output. After that, released
 * buttons arrive in OnMessage, and Adjust or ResetToDefaults changes the members. The members and
 * g_AVOutConfig hold the same four values, so the direction of a copy matters: Apply goes from
 * record to members, SaveConfig from members to record and file.
 */
#include "screens/avout.h"

#include "kernel/text.h"
#include "mfc/app.h"
#include "screens/settings.h"
#include "shell/click_sound.h"
#include "shell/messages.h"
#include "shell/shell_manager.h"
#include "shell/views.h"
#include "user/windows.h"

CUL2DWindow g_AVOutWnd;
AVOutController g_AVOutController;

namespace {
platform::mfc::StartupRegistration s_row(kRowAvOut, "AV-out settings", nullptr);

constexpr UINT kButtonDown = 9753, kButtonUp = 9754;
const WCHAR* const kConfigFile = u"\\DataStorage\\AVOutConfig.cfg";

struct ButtonRow {
  int x, y, w, h, normal, pressed;
};
// The row index is the button number that OnMessage and Adjust switch on, so reordering rows
// changes what a button does. Rows 2 to 5 form the up, down, left, right cross; 6 and 7 sit under
// label 0 (brightness), 8 and 9 under label 1 (contrast), sharing the same pictures.
constexpr ButtonRow kButtons[10] = {
    {309, 242, 133, 46, 307, 308}, {136, 242, 133, 46, 309, 310}, {113, 84, 62, 46, 311, 312},
    {113, 171, 62, 46, 317, 318},  {48, 128, 62, 46, 313, 314},   {182, 128, 62, 46, 315, 316},
    {323, 123, 62, 46, 319, 320},  {323, 173, 62, 46, 321, 322},  {464, 123, 62, 46, 319, 320},
    {464, 173, 62, 46, 321, 322},
};
}  // namespace

void AVOutController::Init(HWND parent) {
  CUL2DWindow& w = g_AVOutWnd;
  w.SetButtonDownMsg(kButtonDown);
  w.SetButtonUpMsg(kButtonUp);
  if (CreateScreenWindow(w, parent, 110, 85, 576, 305, 32770)) {
    w.SetBackgroundImage(306);
    w.SetButtonCount(10);
    for (int i = 0; i < 10; ++i) {
      const ButtonRow& r = kButtons[i];
      CUL2DButton& b = w.m_buttons[i];
      b.SetPos(r.x, r.y);
      b.SetSize(r.w, r.h);
      b.SetTouchPos(r.x, r.y);
      b.SetTouchSize(r.w, r.h);
      b.SetImageSetCount(1);
      b.SetImageSet(0, r.normal, r.pressed, r.normal);
    }
    w.SetLabelCount(2);
    w.m_labels[0].SetRect(325, 85, 58, 30);
    w.m_labels[1].SetRect(466, 85, 58, 30);
    for (UINT i = 0; i < 2; ++i) {
      w.SetLabelDrawer(i);
      w.SetLabelFont(i, u"DIR540", 0x31EC91, 700, 22, 5);
      w.SetLabelTransparent(i, 1);
      // A placeholder until Apply puts the stored values into both labels.
      w.SetLabelText(i, CString(u"5"));
    }
    InvalidateRect(w.m_hWnd, nullptr, TRUE);
    UpdateWindow(w.m_hWnd);
  }
  // Outside the window check, so the stored values reach the TV output even when the window could
  // not be made. LoadConfig must come first, since Apply reads g_AVOutConfig.
  LoadConfig();
  Apply();
}

// Callers test a pointer for null before calling it, so all sixteen must be nulled once the
// library is freed; one left over would jump into unloaded code. A new entry point has to be added
// here as well as to the binding table.
void AVOutController::ClearEntryPoints() {
  m_pInitializeDisp = nullptr;
  m_pSetDispInformaion = m_pHDMIStopStart = m_pSetRearCamAV = m_pSetSubLCDOnOff = nullptr;
  m_pSetTVoutScreenUp = m_pSetTVoutScreenDown = m_pSetTVoutScreenLeft = m_pSetTVoutScreenRight = nullptr;
  m_pSetHDMIResolutionForDMB = m_pSetTVoutVOFFST = m_pSetTVoutHOFFST = nullptr;
  m_pSetTVoutBright = m_pSetTVoutColorContrast = nullptr;
  m_pGetSDWriteProtectState = nullptr;
  m_pCheckExcuteFile = nullptr;
}

BOOL AVOutController::LoadLibrary() {
  if (m_hTallow) return TRUE;
  m_hTallow = ::LoadLibraryW(u"\\ResidentFlash\\SYSTEM\\Tallow.dll");
  if (!m_hTallow) return FALSE;
  struct Entry {
    const WCHAR* name;
    void* slot;
  };
  // The names as the library spells them, bound in this order.
  const Entry entries[16] = {
      {u"InitializeDisp", &m_pInitializeDisp},
      {u"SetDispInformaion", &m_pSetDispInformaion},
      {u"HDMIStopStart", &m_pHDMIStopStart},
      {u"SetRearCamAV", &m_pSetRearCamAV},
      {u"SetSubLCDOnOff", &m_pSetSubLCDOnOff},
      {u"SetTVoutScreenUp", &m_pSetTVoutScreenUp},
      {u"SetTVoutScreenDown", &m_pSetTVoutScreenDown},
      {u"SetTVoutScreenLeft", &m_pSetTVoutScreenLeft},
      {u"SetTVoutScreenRight", &m_pSetTVoutScreenRight},
      {u"SetHDMIResolutionForDMB", &m_pSetHDMIResolutionForDMB},
      {u"SetTVoutVOFFST", &m_pSetTVoutVOFFST},
      {u"SetTVoutHOFFST", &m_pSetTVoutHOFFST},
      {u"SetTVoutBright", &m_pSetTVoutBright},
      {u"SetTVoutColorContrast", &m_pSetTVoutColorContrast},
      {u"GetSDWriteProtectState", &m_pGetSDWriteProtectState},
      {u"CheckExcuteFile", &m_pCheckExcuteFile},
  };
  // All or nothing: one missing name undoes the pointers already stored, so afterwards either
  // every entry is bound or none is.
  for (const Entry& e : entries) {
    FARPROC p = GetProcAddress(m_hTallow, e.name);
    if (!p) {
      FreeLibrary(m_hTallow);
      m_hTallow = nullptr;
      ClearEntryPoints();
      return FALSE;
    }
    *static_cast<FARPROC*>(e.slot) = p;
  }
  return TRUE;
}

void AVOutController::UnloadLibrary() {
  if (!m_hTallow) return;
  FreeLibrary(m_hTallow);
  m_hTallow = nullptr;
  ClearEntryPoints();
}

void AVOutController::ShowValue(UINT label, int value) {
  g_AVOutWnd.SetLabelText(label, CString(platform::FormatWide(u"%d", value).c_str()));
  g_AVOutWnd.RedrawLabel(label);
}

void AVOutController::LoadConfig() {
  // Read into a local first, so a failed read or an invalid record leaves g_AVOutConfig untouched.
  AVOutConfig loaded;
  if (g_ShellManager.ReadConfigFile(kConfigFile, &loaded, sizeof loaded) && loaded.IsValid()) {
    g_AVOutConfig = loaded;
    return;
  }
  // Fills the record from the members as well as writing the file, which gives Apply usable
  // values. On a fresh controller that is brightness 5, contrast 5, vertical 1, horizontal 0.
  SaveConfig();
}

void AVOutController::Apply() {
  m_nBrightness = g_AVOutConfig.GetBrightness();
  m_nContrast = g_AVOutConfig.GetContrast();
  m_nVerticalOffset = g_AVOutConfig.GetVerticalOffset();
  m_nHorizontalOffset = g_AVOutConfig.GetHorizontalOffset();
  // The result is not needed: without the library the pointers stay null, the calls below are
  // skipped and the labels still show the values.
  LoadLibrary();
  if (m_pInitializeDisp) m_pInitializeDisp();
  ShowValue(1, m_nContrast);
  ShowValue(0, m_nBrightness);
  if (m_pSetDispInformaion) m_pSetDispInformaion(3);
  if (m_pSetTVoutVOFFST) m_pSetTVoutVOFFST(m_nVerticalOffset);
  if (m_pSetTVoutHOFFST) m_pSetTVoutHOFFST(m_nHorizontalOffset);
  if (m_pSetTVoutBright) m_pSetTVoutBright(m_nBrightness);
  if (m_pSetTVoutColorContrast) m_pSetTVoutColorContrast(m_nContrast);
}

void AVOutController::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  if (message != kButtonUp) return;
  g_ClickSound.Play();
  if (wParam == 1) {
    // Hidden, not destroyed, so the window and its labels stay in place; the zero position and
    // size are ignored because of the NOMOVE and NOSIZE flags.
    if (g_AVOutWnd.m_hWnd) SetWindowPos(g_AVOutWnd.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
    g_SettingWnd.SetInputDisabled(0);
  } else if (wParam == 0) {
    ResetToDefaults();
  } else {
    Adjust(UINT(wParam));
  }
}

void AVOutController::Adjust(UINT button) {
  switch (button) {
    case 2:
    case 3:
    case 4:
    case 5: {
      VoidFn move = button == 2   ? m_pSetTVoutScreenUp
                    : button == 3 ? m_pSetTVoutScreenDown
                    : button == 4 ? m_pSetTVoutScreenLeft
                                  : m_pSetTVoutScreenRight;
      // The library does the move and returns the new offset, which is stored as it comes, without
      // a clamp here. Buttons 2 and 3 update the vertical offset, 4 and 5 the horizontal one; with
      // no library the old offset stays.
      if (move) (button <= 3 ? m_nVerticalOffset : m_nHorizontalOffset) = move();
      SaveConfig();
      break;
    }
    case 6:
    case 7:
      // Steps by one, then clamps to 0..10. At 10, button 6 gives 11 and is cut back to 10, and
      // the value is still saved, shown and sent.
      m_nBrightness += button == 6 ? 1 : -1;
      if (m_nBrightness > 10) m_nBrightness = 10;
      if (m_nBrightness < 0) m_nBrightness = 0;
      SaveConfig();
      ShowValue(0, m_nBrightness);
      if (m_pSetTVoutBright) m_pSetTVoutBright(m_nBrightness);
      break;
    case 8:
    case 9:
      m_nContrast += button == 8 ? 1 : -1;
      if (m_nContrast > 10) m_nContrast = 10;
      if (m_nContrast < 0) m_nContrast = 0;
      SaveConfig();
      ShowValue(1, m_nContrast);
      if (m_pSetTVoutColorContrast) m_pSetTVoutColorContrast(m_nContrast);
      break;
    default: break;
  }
}

void AVOutController::SaveConfig() {
  g_AVOutConfig.SetVerticalOffset(m_nVerticalOffset);
  g_AVOutConfig.SetHorizontalOffset(m_nHorizontalOffset);
  g_AVOutConfig.SetBrightness(m_nBrightness);
  g_AVOutConfig.SetContrast(m_nContrast);
  g_ShellManager.WriteConfigFile(kConfigFile, &g_AVOutConfig, sizeof g_AVOutConfig);
}

void AVOutController::ResetToDefaults() {
  g_AVOutConfig.SetDefaults();
  // The members must take the defaults before SaveConfig runs, because it copies the members over
  // the record and would otherwise put the old values back.
  m_nVerticalOffset = g_AVOutConfig.GetVerticalOffset();
  m_nHorizontalOffset = g_AVOutConfig.GetHorizontalOffset();
  m_nBrightness = g_AVOutConfig.GetBrightness();
  m_nContrast = g_AVOutConfig.GetContrast();
  SaveConfig();
  if (m_pSetTVoutVOFFST) m_pSetTVoutVOFFST(1);
  if (m_pSetTVoutHOFFST) m_pSetTVoutHOFFST(0);
  if (m_pSetTVoutBright) m_pSetTVoutBright(5);
  if (m_pSetTVoutColorContrast) m_pSetTVoutColorContrast(5);
  ShowValue(1, 5);
  ShowValue(0, 5);
  SaveConfig();
}
