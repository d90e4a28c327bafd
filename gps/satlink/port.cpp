// The serial link: the port tables, CGpsPort and its read thread, and the
// receive ring between the read thread and the UI thread.
#include <algorithm>
#include <cstring>

#include "satlink/satlink.h"

// Moves bytes from the serial port to the UI thread. Open sets up the port and starts ReadThread,
// which waits for characters, drains them in blocks into m_QueueRead, posts one message to the
// data window and broadcasts the current speed and fix. The ring needs no lock because a single
// thread advances each index: the read thread the write index, the UI thread the read index. Close
// has to end the thread before the object goes away.
CGpsPort g_GpsPort;

// ---- Ring ------------------------------------------------------------------

DWORD RX_RING_QUEUE::GetCount() const {
  // Adding the size before the modulo undoes the unsigned wrap: write at 3 and read at size - 2
  // gives 5.
  DWORD w = m_dwWrite.load(std::memory_order_acquire);
  DWORD r = m_dwRead.load(std::memory_order_acquire);
  return (w - r + kRxRingSize) % kRxRingSize;
}

// One slot stays empty, so equal indices mean an empty ring and never a full one.
BOOL RX_RING_QUEUE::Put(BYTE byte) {
  if (GetCount() >= kRxRingSize - 1) return FALSE;
  DWORD w = m_dwWrite.load(std::memory_order_relaxed);
  m_Buffer[w] = byte;
  // The byte is in place before the reader can see the new index.
  m_dwWrite.store((w + 1) % kRxRingSize, std::memory_order_release);
  return TRUE;
}

BOOL RX_RING_QUEUE::Get(BYTE* byte) {
  if (GetCount() == 0) return FALSE;
  DWORD r = m_dwRead.load(std::memory_order_relaxed);
  if (byte) *byte = m_Buffer[r];
  m_dwRead.store((r + 1) % kRxRingSize, std::memory_order_release);
  return TRUE;
}

// ---- Port tables -----------------------------------------------------------

namespace {
// The three tables are picked by index, with fillers up to kTableSize: baud 1 is 9600, data bits 3
// is 8, port 1 is COM1.
constexpr DWORD kBaudRates[] = {4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 0, 0};
constexpr BYTE kDataBits[] = {5, 6, 7, 8, 0, 0, 0, 0, 0, 0};
constexpr LPCWSTR kPortNames[] = {u"",      u"COM1:", u"COM2:", u"COM3:", u"COM4:",
                                  u"COM5:", u"COM6:", u"COM7:", u"COM8:", u"COM9:"};
constexpr int kTableSize = 10;
}  // namespace

DWORD GetBaudRate(int index) { return index >= 0 && index < kTableSize ? kBaudRates[index] : 0; }
BYTE GetDataBits(int index) { return index >= 0 && index < kTableSize ? kDataBits[index] : 0; }
LPCWSTR GetComPortName(int index) { return index >= 0 && index < kTableSize ? kPortNames[index] : u""; }

// ---- CGpsPort --------------------------------------------------------------

CGpsPort::CGpsPort()
    : m_dwStatus(0), m_hPort(INVALID_HANDLE_VALUE), m_bRun(0), m_ovRead{}, m_ovWrite{}, m_hThread(nullptr) {
  std::memset(m_QueueRead.m_Buffer, 0, sizeof m_QueueRead.m_Buffer);
  m_QueueRead.m_dwWrite = 0;
  m_QueueRead.m_dwRead = 0;
}

BOOL CGpsPort::Open(LPCWSTR name, DWORD baud, BYTE dataBits, BYTE stopBits, BYTE parity) {
  if (!m_ovRead.hEvent) m_ovRead.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_ovRead.hEvent) return FALSE;
  if (!m_ovWrite.hEvent) m_ovWrite.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_ovWrite.hEvent) return FALSE;

  m_sPortName = name;
  NKDbgPrintfW(u"m_sPortName --- > %s \r\n", (LPCWSTR)m_sPortName);
  m_hPort = CreateFileW(m_sPortName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (m_hPort == INVALID_HANDLE_VALUE) {
    NKDbgPrintfW(u"m_sPortName --- > %s Failed !!\r\n", (LPCWSTR)m_sPortName);
    return FALSE;
  }
  SetCommMask(m_hPort, EV_RXCHAR);
  SetupComm(m_hPort, kRxRingSize, kRxRingSize);
  PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);

  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = 0xFFFFFFFF;  // reads return at once with what is waiting
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  // Milliseconds per byte written: 19200 / 9600 = 2. Above 19200 baud the division gives 0, which
  // means no write timeout.
  timeouts.WriteTotalTimeoutMultiplier = baud ? 19200 / baud : 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  SetCommTimeouts(m_hPort, &timeouts);

  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  GetCommState(m_hPort, &dcb);
  dcb.BaudRate = baud;
  dcb.ByteSize = dataBits;
  dcb.StopBits = stopBits;
  dcb.Parity = parity;
  if (!SetCommState(m_hPort, &dcb)) return FALSE;

  // Set before the thread exists, or its loop could find 0 and end at once.
  m_bRun = 1;
  m_hThread = CreateThread(nullptr, 0, &CGpsPort::ReadThread, this, 0, nullptr);
  if (!m_hThread) {
    Close();
    return FALSE;
  }
  m_dwStatus = 0;
  // Lent to the UBX sender only once the port is configured and the thread runs.
  g_CUBXcmd.m_hPort = m_hPort;
  return TRUE;
}

// Called for both WM_CLOSE and WM_DESTROY; the second call finds the handles reset and has nothing
// left to close. It must not run on the read thread, which it waits for.
void CGpsPort::Close() {
  m_bRun = 0;
  // The UBX commands must not go to a handle that is closed (and may be reused).
  g_CUBXcmd.m_hPort = nullptr;
  if (m_hPort != INVALID_HANDLE_VALUE) {
    SetCommMask(m_hPort, 0);  // ends the thread's wait
    PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
  }
  // The thread leaves its loop by itself; waiting for it keeps it from
  // outliving the program's objects.
  if (HANDLE thread = m_hThread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    m_hThread = nullptr;
  }
}

BOOL CGpsPort::QueueReadBlock(const BYTE* block, DWORD count) {
  // All or nothing, so a block is never cut. With 100 slots free by this sum, 99 bytes fit and 100
  // do not, since one slot stays empty.
  if (count >= kRxRingSize - m_QueueRead.GetCount()) {
    SatlinkDbgPrint(31, u"m_QueueRead FULL");
    return FALSE;
  }
  for (DWORD i = 0; i < count; ++i) m_QueueRead.Put(block[i]);
  return TRUE;
}

DWORD WINAPI CGpsPort::ReadThread(LPVOID param) {
  auto* port = static_cast<CGpsPort*>(param);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) return 0;
  if (!SetCommMask(port->m_hPort, EV_RXCHAR)) {
    CloseHandle(event);
    return 0;
  }
  BYTE buffer[4096];
  while (port->m_bRun == 1) {
    DWORD events = 0;
    WaitCommEvent(port->m_hPort, &events, nullptr);
    if (events & EV_RXCHAR) {
      // One event can stand for more bytes than the buffer holds, so reading goes on until nothing
      // waits.
      for (;;) {
        DWORD n = port->ReadPort(buffer, sizeof buffer);
        if (n == 0) break;
        port->QueueReadBlock(buffer, n);
      }
      if (HWND sink = g_GpsDataSink.hWnd) PostMessageW(sink, g_uDataReadMsg, 0, 0);
      // These values come from the last sentence the UI thread parsed, which can be older than the
      // bytes just queued.
      PostMessageW(HWND_BROADCAST, g_uSatlinkMsg, SatlinkSpeedKmh(), SatlinkFixFlag());
    }
    // A close needs no pause before the loop ends.
    if (port->m_bRun == 1) Sleep(200);
  }
  CloseHandle(event);
  return 1;
}

DWORD CGpsPort::ReadPort(BYTE* buffer, DWORD maximum) {
  DWORD errors = 0;
  COMSTAT stat{};
  // ClearCommError also lifts an error state that would hold up further I/O, and its queue count
  // keeps an empty port from being read.
  if (!ClearCommError(m_hPort, &errors, &stat) || stat.cbInQue == 0) return 0;
  DWORD got = 0;
  if (ReadFile(m_hPort, buffer, maximum, &got, &m_ovRead)) return got;
  if (GetLastError() == ERROR_IO_PENDING) {
    for (;;) {
      if (GetOverlappedResult(m_hPort, &m_ovRead, &got, TRUE)) return got;
      if (GetLastError() != ERROR_IO_INCOMPLETE) break;
    }
  }
  ClearCommError(m_hPort, &errors, &stat);
  return 0;
}
