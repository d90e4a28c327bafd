// The date-stamp screen: the stamp the board keeps in NAND area 4, written
// and read back through the two hand-off files, shown as one line.
#include "board/halport.h"
#include <cstring>

#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/files.h"
#include "kernel/text.h"
#include "screens/popups.h"
#include "shell/views.h"
#include "user/windows.h"

namespace {
constexpr UINT kButtonUp = 9757, kTouchDown = 9758;
const WCHAR* const kWriteFile = u"\\NandArea_WriteData.bin";
const WCHAR* const kReadFile = u"\\NandArea_ReadData.bin";
}  // namespace

// Year 2015, month 3, day 7, 09:05 gives "FBT : 2015. 3. 07 09:05"; the month alone of the byte
// fields is not padded to two digits.
CString FormatFbtLabel(const FBT_RECORD& r) {
  return CString(platform::FormatWide(u"FBT : %4.4d. %d. %2.2d %2.2d:%2.2d", int(r.nYear), int(r.nMonth),
                                      int(r.nDay), int(r.nHour), int(r.nMinute))
                     .c_str());
}

void FBTView::Init(HWND parent) {
  CUL2DWindow& w = g_FBTWnd;
  w.SetButtonUpMsg(kButtonUp);
  w.SetDownMsg(kTouchDown);
  if (!CreateScreenWindow(w, parent, 0, 0, 800, 480, 32772)) return;
  w.SetBackgroundImage(77);
  w.SetLabelCount(1);
  w.m_labels[0].SetRect(244, 235, 300, 30);
  w.SetLabelDrawer(0);
  w.SetLabelFont(0, u"DIR540", 0xD2D2D2, 400, 26, 5);
  w.SetLabelTransparent(0, 1);
  w.m_labels[0].SetVisible(1);
  // Stands in the label until ShowRecord has read a record.
  m_text = CString(u"FBT : 0000. 0.00  00:00");
  w.SetLabelText(0, m_text);
  InvalidateRect(w.m_hWnd, nullptr, TRUE);
  UpdateWindow(w.m_hWnd);
}

BYTE FBTView::WriteRecord() {
  // Zeroed throughout, so apart from dwStamp the record carries no date or time: its label form is
  // "FBT : 0000. 0. 00 00:00".
  FBT_RECORD r{};
  r.dwStamp = 1;
  printf("- Write  : %4.4d-%2.2d-%2.2d %2.2d:%2.2d:%d\r\n", int(r.nYear), int(r.nMonth), int(r.nDay), int(r.nHour),
         int(r.nMinute), int(r.dwLead));
  // Replaced whole, so the board never takes half a stamp.
  if (!platform::ReplaceRecordFile(kWriteFile, &r, sizeof r)) return 0;
  m_written = r;
  // Comes after the file is in place, as the board takes the record from there. ShowRecord then
  // reads the area back, so the label shows m_read and not m_written.
  WriteNandArea(4);
  ShowRecord();
  return 1;
}

BYTE FBTView::ReadRecord() {
  ReadNandArea(4);
  // OPEN_ALWAYS creates a missing file empty; the read then yields 0 bytes and m_read keeps its
  // content.
  HANDLE f = CreateFileW(kReadFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  FBT_RECORD got = m_read;
  DWORD n = 0;
  // Only the bytes the file holds replace the last read record.
  if (ReadFile(f, &got, sizeof got, &n, nullptr) && n <= sizeof got) {
    // A 12-byte file, for example, replaces dwLead through reserved and leaves dwStamp and dwTrail
    // from the earlier read.
    FBT_RECORD merged = m_read;
    std::memcpy(&merged, &got, n);
    m_read = merged;
  }
  CloseHandle(f);
  printf("- Read  : %4.4d-%2.2d-%2.2d %2.2d:%2.2d\r\n", int(m_read.nYear), int(m_read.nMonth), int(m_read.nDay),
         int(m_read.nHour), int(m_read.nMinute));
  return 1;
}

void FBTView::ShowRecord() {
  CUL2DWindow& w = g_FBTWnd;
  // Position and size are given in full because Hide shrinks the window to 0 by 0. This runs
  // before the read, so after a failed read the window is up with its previous text.
  if (w.m_hWnd) SetWindowPos(w.m_hWnd, HWND_TOP, 0, 0, 800, 480, SWP_SHOWWINDOW);
  if (!ReadRecord()) {
    printf("\n\n\n\n Read File Failed");
    return;
  }
  m_text = FormatFbtLabel(m_read);
  printf("%s\n", platform::ToUtf8(std::u16string_view(static_cast<LPCWSTR>(m_text))).c_str());
  w.m_labels[0].SetVisible(1);
  w.SetLabelText(0, m_text);
  if (w.m_hWnd) w.RedrawLabel(0);
  w.ShowButton(0, 0);
  w.ShowButton(1, 0);
}

void FBTView::OnMessage(UINT message, WPARAM, LPARAM) {
  if (message == kTouchDown) Hide();
}

void FBTView::Hide() {
  // Without SWP_NOSIZE the zeros take effect, so showing the window again needs its size restored.
  if (g_FBTWnd.m_hWnd) SetWindowPos(g_FBTWnd.m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW);
}
