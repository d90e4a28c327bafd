// Satview's program: start and end, the GPS driver and data ports, the probe,
// the comm-port and read threads, the receiver commands and the buttons.
#include <cstdio>
#include <cstring>
#include <string>

#include "satview/satview.h"

// Moves data from COM1: to the parser and the log on worker threads while the window's thread
// handles buttons, timers and painting. WM_CREATE posts IDM_REOPEN, whose thread probes the port
// for "$GP" and then starts the read thread through ThreadOpen. The read thread cuts the bytes
// into lines; when the receiver falls silent it closes the port and posts IDM_REOPEN, so the cycle
// starts again. The threads share the port handle and the state flags as atomics. On exit
// ClosePortThreadFunc stops the threads and asks the window to close, and SatviewShutdown waits
// for what is left after the message loop.
std::atomic<HANDLE> g_hGpsPort{INVALID_HANDLE_VALUE};
HANDLE g_hGpsDriver;
std::atomic<int> g_bPortReady{0};
// The result of the last probe. While it is set IDM_REOPEN skips the probe, so code that gives the
// port up must clear it.
std::atomic<int> g_bPortOpened{0};
std::atomic<int> g_bReadThreadRunning{0};
// Asks the read thread to end. That thread checks it once per read, a probe checks it between
// attempts.
std::atomic<int> g_bStopReadThread{0};
DWORD g_dwBaudRate = 9600;
BOOL g_bDbgMsgEnable = TRUE;
HANDLE g_hMcEvents[4];

namespace {

std::atomic<HANDLE> g_hReadThread{nullptr};
std::atomic<HANDLE> g_hCommPortThread{nullptr};
// Serialises stopping the read thread.
std::mutex g_StopLock;
// Set while the program ends, so a probe in progress gives up.
std::atomic<int> g_bEnding{0};
// EndCleanup can be reached from the exit button and again from WM_DESTROY; this lets the first
// call through and stops the next. WM_CREATE clears it for a new window.
bool g_bCleanedUp = false;
HANDLE g_hMcuDevice;

const char16_t* const kMcEventNames[4] = {u"MC_Init", u"MC_Init_Success", u"MC_Running", u"MC_None_Auto_Restart"};

HBRUSH g_hClassBrush;

// The handle is copied once, so the check and the write see the same value. Returns FALSE while no
// port is open.
BOOL WritePort(const void* bytes, DWORD size) {
  HANDLE port = g_hGpsPort;
  if (!port || port == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  return WriteFile(port, bytes, size, &written, nullptr);
}

void EndCleanup() {
  if (g_bCleanedUp) return;
  g_bCleanedUp = true;
  DeleteSatviewGdiObjects();
  if (HWND w = g_hSatviewWnd)
    for (UINT t : {kTimerNoSatellite, kTimerSearching, kTimerFix}) KillTimer(w, t);
  if (g_hMcEvents[3]) EventModify(g_hMcEvents[3], EVENT_RESET);
  printf("End of WM_DESTROY \r\n");
  PostQuitMessage(0);
}

// Sends the cold start of the detected family, or nothing while g_ReceiverType is 0. The fix state
// and the records are cleared in either case.
void ColdStart() {
  printf("===  Enter COLDSTART. %d \r\n", g_ReceiverType.load());
  if (g_ReceiverType == 1) SendPunvCommand(PUNV_START_COLD);
  else if (g_ReceiverType == 2) SendUbxCommand(UBX_RST_COLD);
  ResetFixState();
  printf(" ==  SetColdStart Finish. \r\n");
  ResetGpsData();
  printf("===  End COLDSTART. %d \r\n", g_ReceiverType.load());
  printf("End Switch.\r\n");
}

// Waits without a limit for the read thread, whose short read timeout lets it check the flag
// often. The flag is cleared after that thread has gone; cleared earlier, it could be missed and
// the thread would read on.
DWORD WINAPI StopReadThreadFunc(LPVOID) {
  {
    std::lock_guard<std::mutex> g(g_StopLock);
    if (HANDLE thread = g_hReadThread) {
      g_bStopReadThread = 1;
      while (WaitForSingleObject(thread, 500) == WAIT_TIMEOUT) {
      }
      CloseHandle(thread);
      g_hReadThread = nullptr;
    }
  }
  g_bStopReadThread = 0;
  return 0;
}

bool EndsWith(const BYTE* line, int length, const char* tail) {
  int n = int(std::strlen(tail));
  return length >= n && std::memcmp(line + length - n, tail, size_t(n)) == 0;
}

}  // namespace

// The exchange hands the handle to one caller, so two threads closing at once cannot close it
// twice.
void ClosePort() {
  HANDLE port = g_hGpsPort.exchange(INVALID_HANDLE_VALUE);
  if (port != INVALID_HANDLE_VALUE && port) CloseHandle(port);
}

// ---- Receiver commands -----------------------------------------------------

BOOL SendPunvCommand(PunvCommand command) {
  // Indexed by the PunvCommand value, so the order must follow the enum. The checksums are part of
  // the texts, and a changed text needs a new one.
  static const char* kCommands[] = {"$PUNV,VERSION*6B\r\n", "$PUNV,START,COLD*59\r\n", "$PUNV,START,HOT*0E\r\n",
                                    "$PUNV,START,WARM*54\r\n"};
  const char* text = kCommands[command];
  return WritePort(text, DWORD(std::strlen(text)));
}

BOOL SendUbxCommand(UbxCommand command) {
  // These arrays hold zero bytes, so their lengths come from sizeof and not from strlen.
  static const BYTE kMonVer[] = {0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34, 0x0D, 0x0A};
  static const BYTE kCold[] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0x07, 0x02, 0x00, 0x16, 0x79, 0x0D, 0x0A};
  static const BYTE kHot[] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x68, 0x0D, 0x0A};
  static const BYTE kWarm[] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x11, 0x6C, 0x0D, 0x0A};
  switch (command) {
    case UBX_MON_VER: return WritePort(kMonVer, sizeof kMonVer);
    case UBX_RST_COLD: return WritePort(kCold, sizeof kCold);
    case UBX_RST_HOT: return WritePort(kHot, sizeof kHot);
    case UBX_RST_WARM: return WritePort(kWarm, sizeof kWarm);
  }
  return FALSE;
}

// ---- Messages to the user --------------------------------------------------

void AddToListBox(const char* text) {
  HWND list = g_hControls[CTL_LOG_LIST];
  if (!list) return;
  std::u16string wide;
  // The cast keeps byte 0xB5 as U+00B5; a signed char would widen to U+FFB5.
  for (const char* p = text; *p; ++p) wide += char16_t(static_cast<unsigned char>(*p));
  // SendMessageW returns after the window's thread has handled the message, so that thread must
  // not wait for a worker that may be in here.
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  SendMessageW(list, LB_SETCURSEL, WPARAM(count - 1), 0);
}

// Kind 1 reports a failed probe and kind 2 a read thread that did not start; other values do
// nothing.
void ShowGpsError(int kind) {
  if (kind == 1) {
    printf("GPS Module is not exist.\r\n");
    SetStatusText(u"GPS Module is not exist.", u"GPS 모듈이 없습니다.");
  } else if (kind == 2) {
    printf("Cold Start Error.\r\n");
    SetStatusText(u"Cold Start Error.", u"Cold Start중에 오류가 발생했습니다.");
  }
}

// ---- Ports -----------------------------------------------------------------

BOOL StartGpsApi() {
  // These defaults hold when the key is absent, or a value is missing or not a REG_DWORD.
  DWORD index = 7, debug = 1;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\GPS", 0, 0, &key) == ERROR_SUCCESS) {
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExW(key, u"Index", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD)
      index = value;
    // The query writes the stored size back into `size`, so it is set again before the second one.
    size = sizeof value;
    if (RegQueryValueExW(key, u"DbgMsgEnable", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD)
      debug = value;
    RegCloseKey(key);
  }
  g_bDbgMsgEnable = debug != 0;
  WCHAR name[24];
  _snwprintf(name, 24, u"COM%u:", unsigned(index));
  // Never read or written: holding it open keeps the GPS driver active.
  HANDLE driver = CreateFileW(name, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (driver == INVALID_HANDLE_VALUE) {
    g_hGpsDriver = nullptr;
    if (g_bDbgMsgEnable) printf("Unable to open COM7 to establish buffer.\n");
    return FALSE;
  }
  g_hGpsDriver = driver;
  if (g_bDbgMsgEnable) printf("Createfile succeeded...\n");
  return TRUE;
}

// Opens the port for exclusive use (share mode 0) and publishes it in g_hGpsPort after the last
// setting has worked, so other threads do not write to a half-configured port. On failure
// g_hGpsPort is left as it was.
BOOL OpenGpsPort() {
  AddToListBox("============================");
  AddToListBox("CreateCommPort..............");
  AddToListBox("============================");
  HANDLE port = CreateFileW(u"COM1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    printf("CommPort is invalid.\r\n");
    AddToListBox("[UART Already Open] ==========================");
    return FALSE;
  }
  auto fail = [port](const char* text) {
    printf("%s", text);
    CloseHandle(port);
    return FALSE;
  };
  // A read that gets no byte returns after 100 ms with a count of 0. The read loops count such
  // empty reads to measure silence.
  COMMTIMEOUTS timeouts{1000, 0, 100, 0, 1000};
  if (!SetCommTimeouts(port, &timeouts)) return fail("Setting comm. timeouts.\r\n");
  SetCommMask(port, EV_RXCHAR);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Starts from the driver's current settings, so the fields not set below keep their values.
  if (!GetCommState(port, &dcb)) return fail("Getting Comms. State.\r\n");
  Sleep(100);
  dcb.BaudRate = g_dwBaudRate;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  if (!SetCommState(port, &dcb)) return fail("Setting Comms. State.\r\n");
  g_hGpsPort = port;
  return TRUE;
}

// Tries up to ten times to open the port and see "$GP", which shows that readable NMEA text is
// coming. On success the port stays open for the read thread; a failed attempt leaves it closed. A
// silent port costs about 100 ms of setup, 1 s of empty reads and 1 s of pause, so ten attempts
// take some 21 s.
BOOL ProbeGpsPort() {
  g_bPortReady = 0;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    if (OpenGpsPort()) {
      AddToListBox("CommPort Opened!");
      BYTE collected[256];
      int count = 0, zeros = 0;
      for (;;) {
        BYTE byte = 0;
        DWORD got = 0;
        if (!ReadFile(g_hGpsPort, &byte, 1, &got, nullptr)) {
          printf("[UART No Signal] ReadFile error.\r\n");
          AddToListBox("[UART No Signal] communication failed (ReadFile error) !");
          ClosePort();
          break;
        }
        if (got == 0) {
          // A received byte does not clear `zeros`: ten empty reads in total end the attempt, not
          // ten in a row.
          if (++zeros >= 10) {
            printf("[UART 0x00 Signal] Zero exceeds 10.\r\n");
            AddToListBox("[UART 0x00 Signal] communication failed (Zero exceeds 10) !");
            ClosePort();
            break;
          }
          continue;
        }
        collected[count++] = byte;
        if (count < 2) continue;
        bool found = false;
        // Searches what has been collected so far, so "$GP" is found at whatever byte it starts.
        // `i + 3 <= count` keeps the compare inside the bytes received.
        for (int i = 0; i + 3 <= count && !found; ++i) found = std::memcmp(collected + i, "$GP", 3) == 0;
        if (found) {
          AddToListBox("Prepare for communication complete! ($GP is OK)");
          printf("########################################\r\n");
          printf("# Prepare for communication complete! #\r\n");
          printf("# cur baudrate=%8d          (%02x) #\r\n", int(g_dwBaudRate), byte);
          printf("########################################\r\n");
          g_bPortReady = 1;
          return TRUE;
        }
        // Checked before the next store, so the last write goes to index 255.
        if (count >= 256) {
          printf("[UART No $GP Signal] Loop limits max.\r\n");
          AddToListBox("[UART No $GP Signal] communication failed (Loop limits max) !");
          ClosePort();
          break;
        }
      }
    }
    printf("!! try Create CommOpen(%d)\r\n", attempt);
    AddToListBox("Retry Create CommOpen");
    SetStatusText(u"Prepare for communication.", u"위성과 통신 준비중입니다.");
    if (g_bStopReadThread || g_bEnding) {
      printf("\t\t Exit CommPort Thread!! (0)\r\n");
      return FALSE;
    }
    Sleep(1000);
  }
  printf("Try CreateCommPort Fail.\r\n");
  ClosePort();
  return FALSE;
}

// ---- Threads ---------------------------------------------------------------

DWORD WINAPI CreateCommPortThreadFunc(LPVOID) {
  // After a loss this flag and g_bReadThreadRunning are both 0, so the probe and the restart of
  // the read thread both run. With the port still open the probe is skipped.
  if (!g_bPortOpened) {
    printf("=== IDM_REOPEN\tOpen CommPort Start\r\n");
    g_bPortOpened = ProbeGpsPort();
    printf("=== IDM_REOPEN\tOpen CommPort End\r\n");
    if (!g_bPortOpened) {
      ShowGpsError(1);
      printf("Finish CreateCommPortThreadFunc\r\n");
      return 0;
    }
  }
  printf("===  Enter REOPEN. %d \r\n", 1);
  // Done before a new read thread starts, so it cannot wipe sentences that thread has stored.
  ResetGpsData();
  printf("===  Enter REOPEN. %d \r\n", 2);
  if (!g_bReadThreadRunning) {
    printf("===  Enter REOPEN. %d \r\n", 3);
    // A read thread that lost the port has left its handle stored; it is closed here before
    // ThreadOpen stores a new one.
    ThreadClose();
    printf("===  Enter REOPEN. %d \r\n", 4);
    g_bReadThreadRunning = ThreadOpen();
    if (!g_bReadThreadRunning) ShowGpsError(2);
    printf("===  Enter REOPEN. %d \r\n", 5);
  }
  printf("===  End REOPEN.\r\n");
  printf("Finish CreateCommPortThreadFunc\r\n");
  return 0;
}

// Returns TRUE without starting a thread when g_bPortReady is not 1, so TRUE means no error rather
// than a running thread.
BOOL ThreadOpen() {
  printf("<<< ThreadOpen 111 >>>\r\n");
  // The family may not be known yet, so both are asked for their version; a reply sets
  // g_ReceiverType.
  SendUbxCommand(UBX_MON_VER);
  SendPunvCommand(PUNV_VERSION);
  if (g_hSatviewWnd) SetTimer(g_hSatviewWnd, kTimerPoll, 1000, nullptr);
  if (g_bPortReady != 1) return TRUE;
  printf("OK CreateThread Start\r\n");
  HANDLE thread = CreateThread(nullptr, 0, CommReadThreadFunc, nullptr, 0, nullptr);
  g_hReadThread = thread;
  printf("OK CreateThread End %x\r\n", unsigned(reinterpret_cast<uintptr_t>(thread)));
  if (!thread) {
    printf("Creating Thread error.\r\n");
    ThreadClose();
    return FALSE;
  }
  return TRUE;
}

// Normally returns once the read thread has ended and its handle is closed. It must not be called
// from the read thread, which would then wait for itself.
void ThreadClose() {
  printf("Enter ThreadClose Function.\r\n");
  HANDLE stopper = CreateThread(nullptr, 0, StopReadThreadFunc, nullptr, 0, nullptr);
  if (!stopper) {
    printf("CloseCommReadThread error.\r\n");
    if (HANDLE thread = g_hReadThread) TerminateThread(thread, 0);
    printf("Terminate Thread. This is unstable.\r\n");
    return;
  }
  while (WaitForSingleObject(stopper, 2000) == WAIT_TIMEOUT) {
  }
  CloseHandle(stopper);
  printf("End ThreadClose Function.\r\n");
}

DWORD WINAPI CommReadThreadFunc(LPVOID) {
  printf("<<< CommReadThreadFunc 111 >>>\r\n");
  if (g_hGpsPort == INVALID_HANDLE_VALUE) return 0;
  SetThreadPriority(GetCurrentThread(), 3);
  // A line without an end is dropped when `length` reaches 201, so the last index written is 200.
  BYTE line[202];
  int length = 0, empty = 0;
  bool ublox = false;
  // The port is given up before the reopen is asked for, so the reopen
  // finds it closed and probes again.
  auto lost = [](const char* why) {
    // Read first, because the calls that follow may change it.
    DWORD error = GetLastError();
    g_bPortReady = 0;
    ClosePort();
    g_bPortOpened = 0;
    g_bReadThreadRunning = 0;
    PostMessageW(g_hSatviewWnd, WM_COMMAND, IDM_REOPEN, 0);
    printf("PostMessage !ReadFile %d %x", int(error), 0);
    printf("%s", why);
  };
  while (g_hGpsPort != INVALID_HANDLE_VALUE) {
    if (g_bStopReadThread) {
      printf("\t\t Exit Thread!! (0)\r\n");
      break;
    }
    BYTE byte = 0;
    DWORD got = 0;
    if (!ReadFile(g_hGpsPort, &byte, 1, &got, nullptr)) {
      lost("|++.\r\n");
      break;
    }
    if (got == 0) {
      // Each byte clears `empty`, so it takes ten empty reads in a row, about one second of
      // silence, to count as a lost receiver.
      if (++empty >= 10) {
        lost("|++.\r\n");
        break;
      }
      // A u-blox reply may come without a line end, so a pause of one read timeout is taken as its
      // end. What has been collected is then dropped, a half-received sentence included.
      if (ublox) {
        ParseUbxVersion(line, length);
        ublox = false;
      }
      length = 0;
      continue;
    }
    empty = 0;
    line[length++] = byte;
    if (EndsWith(line, length, "\xB5\x62")) {
      // Starts with '$' because NMEA_LOG::Append refuses text that does not.
      static const char kDetected[] = "$[UBLOX] UBLOX Protocol Detected!!!\r\n";
      AddToListBox(kDetected);
      NmeaLogAppend(kDetected);
      printf("%s", kDetected);
      ublox = true;
    }
    // NMEA text can follow the reply without a pause. The reply is parsed, and the three bytes
    // just matched become the start of a new line, so that sentence is not lost.
    if (ublox && EndsWith(line, length, "$GP")) {
      ParseUbxVersion(line, length);
      std::memcpy(line, "$GP", 3);
      length = 3;
      ublox = false;
    }
    if (EndsWith(line, length, "\r\n")) {
      // Overwrites the '\r', so the callees get a terminated string without the line end. The
      // buffer is reused for the next line; the parser and the log take their own copies.
      line[length - 2] = 0;
      const char* sentence = reinterpret_cast<const char*>(line);
      int parsed = ProcessNmeaSentence(sentence);
      if (g_bListLogging) AddToListBox(sentence);
      NmeaLogAppend(sentence);
      if (!parsed) printf("Error Message for Parsing NMEA Message\r\n");
      length = 0;
    } else if (length > 200) {
      printf("Max character for length of each message\r\n");
      length = 0;
    }
  }
  return 0;
}

// Normally runs apart from the window's thread, because the threads it waits for may be sending
// messages to the window. The port thread is waited for first, since it may still start a read
// thread; then the read thread is stopped and the port closed.
DWORD WINAPI ClosePortThreadFunc(LPVOID) {
  if (HANDLE comm = g_hCommPortThread) WaitForSingleObject(comm, INFINITE);
  ThreadClose();
  ClosePort();
  g_bPortOpened = 0;
  g_bReadThreadRunning = 0;
  printf("===  Bye Bye~~. %d \r\n", g_HwType.load());
  // The window belongs to the UI thread, which alone can destroy it.
  if (HWND w = g_hSatviewWnd) PostMessageW(w, WM_CLOSE, 0, 0);
  return 0;
}

// ---- Buttons ---------------------------------------------------------------

void OnGpsCommand(HWND hWnd, int type) {
  switch (type) {
    case 0:
      // Has no effect until DetectHwType has decided. Then the type becomes N and stays so, since
      // DetectHwType skips a non-zero type; the cold start itself follows through the message
      // queue.
      if (g_HwType != 0) {
        g_HwType = kHwTypeN;
        PostMessageW(hWnd, WM_COMMAND, IDM_COLDSTART, 0);
      }
      break;
    case 1:
      // While g_ReceiverType is 0 nothing is sent; the same holds for the hot start.
      if (g_ReceiverType == 1) SendPunvCommand(PUNV_START_WARM);
      else if (g_ReceiverType == 2) SendUbxCommand(UBX_RST_WARM);
      break;
    case 2:
      if (g_ReceiverType == 1) SendPunvCommand(PUNV_START_HOT);
      else if (g_ReceiverType == 2) SendUbxCommand(UBX_RST_HOT);
      break;
    case 4:
      Sleep(1000);
      for (const char16_t* name : {u"\\ResidentFlash\\gpspara0.bin", u"\\ResidentFlash\\gpspara1.bin",
                                   u"\\ResidentFlash\\gpspara2.bin", u"\\ResidentFlash\\gpspara3.bin"})
        DeleteFileW(name);
      Sleep(6000);
      g_hMcuDevice = CreateFileW(u"MCU1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
      break;
    case 5: {
      // An empty log gives the error text too, as Save returns FALSE with nothing to write. A
      // second press after a good save does this if no sentence came in between.
      BOOL saved = NmeaLogSave();
      MessageBoxW(hWnd, saved ? u"NMEA log data is saved to the flash memory" : u"!!!The error happens to save the NMEA log data",
                  u"NMEA", MB_OK);
      break;
    }
    case 6:
      // The window still exists after this. SatviewShutdown destroys it, and the WM_DESTROY that
      // follows finds the cleanup done.
      EndCleanup();
      printf("EXIT!!!!!!!!!!!!!!!!!!!!!!!!!\r\n");
      PostQuitMessage(0);
      break;
    default:
      break;
  }
}

// ---- Window procedure and program ------------------------------------------

LRESULT CALLBACK SatviewWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  switch (message) {
    case WM_CREATE: {
      StartGpsApi();
      g_hSatviewWnd = hWnd;
      g_bCleanedUp = false;
      // The first two events reset themselves after releasing one waiter. The last two stay set
      // until reset, which EndCleanup does for the last.
      g_hMcEvents[0] = CreateEventW(nullptr, FALSE, FALSE, kMcEventNames[0]);
      g_hMcEvents[1] = CreateEventW(nullptr, FALSE, FALSE, kMcEventNames[1]);
      g_hMcEvents[2] = CreateEventW(nullptr, TRUE, FALSE, kMcEventNames[2]);
      g_hMcEvents[3] = CreateEventW(nullptr, TRUE, FALSE, kMcEventNames[3]);
      printf("Initialize event succeed...\r\n");
      g_ButtonSkin.SetWindow(hWnd);
      g_ButtonSkin.LoadBitmaps();
      // A root folder with this Korean name turns g_bKorean on; a plain file of that name does
      // not.
      DWORD korean = GetFileAttributesW(u"\\네트워크");
      g_bKorean = korean != INVALID_FILE_ATTRIBUTES && (korean & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
      CreateSatviewFonts();
      CreateSatviewControls(hWnd);
      ResetFixState();
      // State from an earlier run in the same process goes back to its start values, so the
      // receiver's family is asked for again.
      g_dwBaudRate = 9600;
      g_ReceiverType = 0;
      g_szGpsVersion[0] = 0;
      g_bSkyView = 0;
      g_bListLogging = 0;
      g_nPressedButton = -1;
      // Posted and not called, so the port thread starts after WM_CREATE has finished.
      PostMessageW(hWnd, WM_COMMAND, IDM_REOPEN, 0);
      return 0;
    }
    case WM_COMMAND:
      SetFocus(hWnd);
      switch (LOWORD(wParam)) {
        case IDM_REOPEN: {
          // Closing the handle does not end the old thread. The exchange keeps another thread from
          // closing the same handle again.
          if (HANDLE old = g_hCommPortThread.exchange(nullptr)) CloseHandle(old);
          HANDLE thread = CreateThread(nullptr, 0, CreateCommPortThreadFunc, nullptr, 0, nullptr);
          g_hCommPortThread = thread;
          printf("OK CreateThread End %x\r\n", unsigned(reinterpret_cast<uintptr_t>(thread)));
          if (!thread) {
            printf("Creating Thread error.\r\n");
            ThreadClose();
          }
          return 0;
        }
        case IDM_EXIT:
          if (HANDLE t = CreateThread(nullptr, 0, ClosePortThreadFunc, nullptr, 0, nullptr)) {
            CloseHandle(t);
          } else {
            printf("CloseCommReadThread error.\r\n");
            ClosePortThreadFunc(nullptr);
          }
          printf("End Switch.\r\n");
          return 0;
        case IDM_COLDSTART:
          ColdStart();
          return 0;
        case IDM_SKYVIEW:
          printf("===  View Satellite Start. %d \r\n", g_bSkyView.load());
          ToggleSkyView();
          printf("===  View Satellite End. %d \r\n", g_bSkyView.load());
          return 0;
        case IDM_POWEROFF:
          printf("===  GPS Power Off\r\n");
          return 0;
        default:
          return DefWindowProcW(hWnd, message, wParam, lParam);
      }
    case WM_TIMER:
      if (wParam == kTimerPoll) {
        // A version reply has come, so the polling ends on the first tick after it.
        if (g_ReceiverType != 0) {
          KillTimer(hWnd, kTimerPoll);
        } else {
          SendUbxCommand(UBX_MON_VER);
          SendPunvCommand(PUNV_VERSION);
        }
        return 0;
      }
      if (SatviewScreenMessage(hWnd, message, wParam, lParam, &result)) return result;
      return DefWindowProcW(hWnd, message, wParam, lParam);
    case WM_LBUTTONUP: {
      // The casts to short keep the sign: 0xFFFF becomes -1 and not 65535. A negative type runs no
      // command.
      int type = SatviewTouchUp(short(LOWORD(lParam)), short(HIWORD(lParam)));
      if (type >= 0) OnGpsCommand(hWnd, type);
      return 0;
    }
    case WM_DESTROY:
      EndCleanup();
      return 0;
    case WM_PAINT:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (SatviewScreenMessage(hWnd, message, wParam, lParam, &result)) return result;
      return DefWindowProcW(hWnd, message, wParam, lParam);
    default:
      return DefWindowProcW(hWnd, message, wParam, lParam);
  }
}

// CreateWindowExW sends WM_CREATE before it returns, so what the window procedure needs must be
// ready by then. After FALSE SatviewWinMain returns without calling SatviewShutdown.
BOOL SatviewInitInstance(HINSTANCE hInstance, int nShowCmd) {
  AddSatviewResources();
  g_hSatviewInstance = hInstance;
  g_bEnding = 0;
  WCHAR className[64] = {};
  if (LoadStringW(hInstance, 3, className, 64) <= 0) return FALSE;
  CreateSatviewBrushes();
  // Kept across runs, because a class still registered from an earlier run goes on using it.
  if (!g_hClassBrush) g_hClassBrush = CreateSolidBrush(RGB(166, 210, 255));
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = SatviewWndProc;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(101));
  wc.hbrBackground = g_hClassBrush;
  wc.lpszClassName = className;
  // A class left by an earlier run inside one host process (tests) serves again.
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return FALSE;
  HWND hWnd = CreateWindowExW(0, className, kSatviewTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 800, 480,
                              nullptr, nullptr, hInstance, nullptr);
  if (!hWnd) return FALSE;
  ShowWindow(hWnd, nShowCmd);
  UpdateWindow(hWnd);
  return TRUE;
}

void SatviewShutdown() {
  // The window goes first, and with it off the screen. A port thread may be
  // sending to it (a probe's list lines, a status text) and this thread no
  // longer answers sends: with the window left, waiting for that thread would
  // wait for ever. A send made before the window went is answered here (it
  // fails); one made after fails at once.
  if (g_hSatviewWnd && IsWindow(g_hSatviewWnd)) DestroyWindow(g_hSatviewWnd);
  MSG pending;
  PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
  // A probe still running gives up at its next failed attempt; closing the
  // port ends the read it is in.
  g_bEnding = 1;
  g_bStopReadThread = 1;
  ClosePort();
  // Waited for before ThreadClose, since until it ends this thread may still start a read thread.
  if (HANDLE comm = g_hCommPortThread.exchange(nullptr)) {
    WaitForSingleObject(comm, INFINITE);
    CloseHandle(comm);
  }
  ThreadClose();
  // StopReadThreadFunc clears this flag too, but does not run when ThreadClose falls back to
  // ending the thread itself. With these flags at 0 a later run in the process probes afresh.
  g_bStopReadThread = 0;
  g_bPortOpened = 0;
  g_bReadThreadRunning = 0;
  g_bPortReady = 0;
  // Cleared after the threads have been waited for, since they use it for their messages.
  g_hSatviewWnd = nullptr;
  for (HANDLE& e : g_hMcEvents) {
    if (e) CloseHandle(e);
    e = nullptr;
  }
  if (g_hGpsDriver) CloseHandle(g_hGpsDriver);
  g_hGpsDriver = nullptr;
  if (g_hMcuDevice && g_hMcuDevice != INVALID_HANDLE_VALUE) CloseHandle(g_hMcuDevice);
  g_hMcuDevice = nullptr;
  // The controls went with their parent window, so their handles are just forgotten.
  for (HWND& c : g_hControls) c = nullptr;
  g_ButtonSkin.FreeBitmaps();
  g_ButtonSkin.SetWindow(nullptr);
}

int SatviewWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nShowCmd) {
  if (!SatviewInitInstance(hInstance, nShowCmd)) return 0;
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  SatviewShutdown();
  return int(msg.wParam);
}
