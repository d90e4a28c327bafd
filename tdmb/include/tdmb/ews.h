// Emergency-warning (EWS) messages of the broadcast: the record the tuner side
// delivers, its parser, the store of the last ten display texts, and the
// hand-off of the data-service bytes to the outside parser Feedsift.
#pragma once

#include <deque>
#include <memory>

#include "kernel/types.h"
#include "mfc/cstring.h"
#include "kernel/time.h"
#include "user/messages.h"
#include "user/windows.h"

// wParam of "QVX_TDMB_EWS_MSG".
constexpr WPARAM EWS_MESSAGE_WPARAM = 428;

// The record's head, little-endian, no padding; `length` data bytes follow:
// 3 type characters, priority (2 bits) and the 28-bit date and time, the
// 3-bit region type, the region count less 1 (4 bits), then for region types
// 1 and 2 ten digits per region, then the UTF-16LE text to the end.
struct EWS_MESSAGE {
  DWORD id;
  DWORD length;
};
static_assert(sizeof(EWS_MESSAGE) == 8);

struct EWS_TYPE_ENTRY {
  char code[4];
  WCHAR name[32];
};

struct EWS_SUBREGION_ENTRY {
  DWORD code;  // the 8 district digits, one per nibble
  WCHAR name[10];
};

struct EWS_REGION_ENTRY {
  DWORD code;  // the 2 province digits, one per nibble
  WCHAR name[10];
  const EWS_SUBREGION_ENTRY* districts;
  DWORD districtCount;
};

extern const EWS_TYPE_ENTRY g_EwsTypeTable[67];
extern const WCHAR* const g_EwsPriorityNames[4];
extern const EWS_REGION_ENTRY g_EwsRegionTable[17];

// Fills wYear, wMonth and wDay from a Modified Julian Date (the broadcast
// conversion in double precision; exact from 1 March 1900 to 28 February 2100).
// 0, with the three fields 0, for a date outside that range.
BOOL MjdToDate(DWORD mjd, SYSTEMTIME* date);

class CEWSControl {
 public:
  static constexpr size_t kStoreSize = 10;

  CEWSControl();

  // Parses one record and puts its display text at the front of the store,
  // dropping the oldest beyond ten. The record is taken as bytes with their
  // size (a copy of what the message pointed to), never as a message pointer.
  BOOL ProcessEWS(WPARAM wParam, const BYTE* record, size_t size);
  // Checks and decodes a record into the parsed fields; 0 with a debug line
  // when refused. A record shorter than its own length, or whose region codes
  // run past it, is refused.
  BOOL ParseEWS(WPARAM wParam, const BYTE* record, size_t size);

  BYTE GetEWSId() const { return BYTE(m_nId); }
  const WCHAR* GetTypeName() const;
  const WCHAR* GetPriorityName() const { return g_EwsPriorityNames[m_nPriority & 3]; }
  // "%d년 %d월 %d일 %d시 %d분" of the received date and time, as received.
  const WCHAR* GetDateText();
  int GetRegionCount() const { return m_nRegionType != 0 ? m_nRegionCount : 1; }
  const WCHAR* GetRegionName(int i) const;
  const WCHAR* GetSubRegionName(int i) const;
  const WCHAR* GetMessageText() const { return m_pszText.get(); }

  // The parsed fields of the last message.
  DWORD m_nId;
  char m_szType[4];
  BYTE m_nPriority;
  DWORD m_dwDateTime;
  BYTE m_nRegionType;
  BYTE m_nRegionCount;
  DWORD m_dwRegion[16];
  DWORD m_dwSubRegion[16];
  std::unique_ptr<WCHAR[]> m_pszText;
  WCHAR m_szDateText[32];

  // The display texts, newest at the front; the facade reads it directly.
  std::deque<CString> m_Store;

 private:
  void ClearFields();
  const EWS_REGION_ENTRY* FindRegion(int i) const;
};

extern CEWSControl g_EWSControl;

// The data-acquisition filter's callback: sends each block to Feedsift's
// window by WM_COPYDATA (dwData 1). context is the TS player and is not read.
void DataServiceCallback(const BYTE* data, DWORD size, void* context);

// Feedsift's window once found, and the one record every block fills again.
extern HWND g_hFeedsiftWnd;
extern COPYDATASTRUCT g_DataServiceCopyData;
