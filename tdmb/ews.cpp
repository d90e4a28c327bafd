#include "tdmb/ews.h"

#include <cstring>

#include "kernel/debug.h"
#include "kernel/strings.h"
#include "kernel/text.h"

CEWSControl g_EWSControl;

namespace {

DWORD ReadLe32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

constexpr size_t kFixedData = 8;    // type, priority, date and time, region type and count
constexpr size_t kRegionDigits = 10;

}  // namespace

CEWSControl::CEWSControl() { ClearFields(); }

void CEWSControl::ClearFields() {
  m_pszText.reset();
  m_nId = 0;
  std::memset(m_szType, 0, sizeof m_szType);
  m_nPriority = 0;
  m_dwDateTime = 0;
  m_nRegionType = 0;
  m_nRegionCount = 0;
  std::memset(m_dwRegion, 0, sizeof m_dwRegion);
  std::memset(m_dwSubRegion, 0, sizeof m_dwSubRegion);
  std::memset(m_szDateText, 0, sizeof m_szDateText);
}

BOOL CEWSControl::ParseEWS(WPARAM wParam, const BYTE* record, size_t size) {
  if (wParam != EWS_MESSAGE_WPARAM) {
    printf("EWS wParam is invalid\r\n");
    return 0;
  }
  if (!record) {
    printf("EWS lParam is invalid\r\n");
    return 0;
  }
  // The record must hold the data bytes its own length claims.
  DWORD length = size >= sizeof(EWS_MESSAGE) ? ReadLe32(record + 4) : 0;
  if (size < sizeof(EWS_MESSAGE) || length < kFixedData || length > size - sizeof(EWS_MESSAGE)) {
    printf("EWS message too short\r\n");
    return 0;
  }
  const BYTE* data = record + sizeof(EWS_MESSAGE);

  ClearFields();
  m_nId = ReadLe32(record);
  std::memcpy(m_szType, data, 3);
  bool known = false;
  for (const EWS_TYPE_ENTRY& row : g_EwsTypeTable)
    if (std::memcmp(row.code, m_szType, 4) == 0) {
      known = true;
      break;
    }
  if (!known) {
    printf("Unknown EWS type\r\n");
    return 0;
  }
  m_nPriority = BYTE(data[3] >> 6);
  m_dwDateTime = DWORD(data[3] & 0x3F) << 22 | DWORD(data[4]) << 14 | DWORD(data[5]) << 6 | DWORD(data[6]) >> 2;
  m_nRegionType = BYTE((data[6] & 0x03) << 1 | data[7] >> 7);
  m_nRegionCount = BYTE(((data[7] >> 3) & 0x0F) + 1);
  if (m_nRegionType == 0)
    m_nRegionCount = 0;
  else if (m_nRegionType > 2)
    return 0;

  // Region codes that run past the record are refused, not read.
  size_t pos = kFixedData;
  if (size_t(m_nRegionCount) * kRegionDigits > length - pos) {
    printf("EWS message too short\r\n");
    return 0;
  }
  for (int i = 0; i < m_nRegionCount; ++i) {
    m_dwRegion[i] = 0;
    m_dwSubRegion[i] = 0;
    for (size_t k = 0; k < kRegionDigits; ++k) {
      DWORD digit = DWORD(data[pos++]) - DWORD('0');
      DWORD& code = k < 2 ? m_dwRegion[i] : m_dwSubRegion[i];
      code = code * 16 + digit;
    }
  }

  // The text to the end of the data, zero-terminated also when its byte count is odd.
  size_t bytes = length - pos;
  size_t units = (bytes + 1) / 2 + 1;
  m_pszText = std::make_unique<WCHAR[]>(units);  // zeroed
  std::memcpy(m_pszText.get(), data + pos, bytes);
  return 1;
}

const WCHAR* CEWSControl::GetTypeName() const {
  const WCHAR* name = nullptr;
  for (const EWS_TYPE_ENTRY& row : g_EwsTypeTable)
    if (std::memcmp(row.code, m_szType, 4) == 0) name = row.name;
  return name;
}

const WCHAR* CEWSControl::GetDateText() {
  DWORD mjd = m_dwDateTime >> 11;
  int hour = int((m_dwDateTime >> 6) & 0x1F);
  int minute = int(m_dwDateTime & 0x3F);
  SYSTEMTIME date{};
  if (!MjdToDate(mjd, &date)) {
    m_szDateText[0] = 0;  // a date the record cannot hold is left out, not made up
    return m_szDateText;
  }
  _snwprintf(m_szDateText, 32, u"%d년 %d월 %d일 %d시 %d분", int(date.wYear), int(date.wMonth), int(date.wDay), hour,
             minute);
  m_szDateText[31] = 0;
  return m_szDateText;
}

const EWS_REGION_ENTRY* CEWSControl::FindRegion(int i) const {
  if (i < 0 || i >= 16) return nullptr;
  for (const EWS_REGION_ENTRY& row : g_EwsRegionTable)
    if (row.code == m_dwRegion[i]) return &row;
  return nullptr;
}

const WCHAR* CEWSControl::GetRegionName(int i) const {
  if (m_nRegionType == 0) return g_EwsRegionTable[0].name;
  const EWS_REGION_ENTRY* region = FindRegion(i);
  return region ? region->name : nullptr;
}

const WCHAR* CEWSControl::GetSubRegionName(int i) const {
  const EWS_REGION_ENTRY* region = FindRegion(i);
  if (!region) return nullptr;
  for (DWORD k = 0; k < region->districtCount; ++k)
    if (region->districts[k].code == m_dwSubRegion[i]) return region->districts[k].name;
  return nullptr;
}

BOOL CEWSControl::ProcessEWS(WPARAM wParam, const BYTE* record, size_t size) {
  if (!ParseEWS(wParam, record, size)) return 0;
  auto bracket = [](CString& text, const WCHAR* part) {
    text += u"[";
    text += part;
    text += u"]";
  };
  CString text;
  if (!GetTypeName()) return 0;
  bracket(text, GetTypeName());
  text += u"\n";
  const WCHAR* priority = GetPriorityName();
  if (!priority) return 0;
  bracket(text, priority);
  text += u"\n";
  const WCHAR* date = GetDateText();
  if (!date) return 0;
  bracket(text, date);
  text += u"\n";
  for (int i = 0; i < GetRegionCount(); ++i) {
    const WCHAR* region = GetRegionName(i);
    if (!region) continue;  // an unknown province adds nothing
    bracket(text, region);
    if (const WCHAR* district = GetSubRegionName(i)) bracket(text, district);
  }
  text += u"\n";
  const WCHAR* message = GetMessageText();
  if (!message) return 0;
  bracket(text, message);

  if (m_Store.size() >= kStoreSize) m_Store.pop_back();
  m_Store.push_front(text);
  NKDbgPrintfW(u"\r\nProcessEWS!! id=%d, %d\r\n", int(GetEWSId()), int(m_Store.size()));
  return 1;
}

BOOL MjdToDate(DWORD mjd, SYSTEMTIME* date) {
  // Outside its exact range the conversion makes up a date (month 65535 for MJD 0).
  if (mjd < 15079 || mjd > 88127) {
    date->wYear = date->wMonth = date->wDay = 0;
    return 0;
  }
  const double m = double(mjd);
  const long long y = (long long)((m - 15078.2) / 365.25);
  const long long yearDays = (long long)(double(y) * 365.25);
  const long long mo = (long long)((m - 14956.1 - double(yearDays)) / 30.6001);
  const long long day = (long long)mjd - 14956 - yearDays - (long long)(double(mo) * 30.6001);
  const long long k = (mo == 14 || mo == 15) ? 1 : 0;
  date->wYear = WORD(y + 1900 + k);
  date->wMonth = WORD(mo - 1 - k * 12);
  date->wDay = WORD(day);
  return 1;
}
