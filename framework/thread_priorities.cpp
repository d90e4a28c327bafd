/*
 * Writes a set of DWORD values under the DirectShow ThreadPriority registry key and later puts
 * back what stood there. Write records, for each entry of m_values, whether the value existed and
 * its type and bytes, and also which of the two keys existed, before it sets its own numbers.
 * Restore works from that record, which m_saved holds in the order of m_values, so the list must
 * not change between the two calls. It touches a value only while it still holds the number
 * written here, and removes a key only if Write found it absent and it is empty again.
 */
#include "framework/thread_priorities.h"

#include <cstring>
#include <utility>

#include "kernel/errors.h"
#include "kernel/registry.h"

namespace {

const WCHAR kDShowKey[] = u"SOFTWARE\\Microsoft\\DirectShow";
const WCHAR kPriorityKey[] = u"SOFTWARE\\Microsoft\\DirectShow\\ThreadPriority";

bool KeyExists(LPCWSTR key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// A key that holds neither values nor subkeys.
bool KeyEmpty(LPCWSTR key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  WCHAR name[256];
  DWORD n = 256;
  // A name longer than the buffer returns ERROR_MORE_DATA, so a key with such an entry still
  // counts as not empty.
  bool noValue = RegEnumValueW(h, 0, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
  n = 256;
  bool noKey = RegEnumKeyExW(h, 0, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
  RegCloseKey(h);
  return noValue && noKey;
}

}  // namespace

BOOL CDShowThreadPriorities::Write() {
  // Asked before RegCreateKeyExW, which also creates missing parent keys and would make both tests
  // true.
  const bool dshowExisted = KeyExists(kDShowKey), priorityExisted = KeyExists(kPriorityKey);
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPriorityKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      &disposition) != ERROR_SUCCESS)
    return FALSE;
  // A second write before the restore keeps what stood there first, except where a value no
  // longer holds ours: that one belongs to whoever wrote it since.
  if (!m_bSaved || !priorityExisted) {
    m_bDShowKeyExisted = dshowExisted;
    m_bPriorityKeyExisted = priorityExisted;
  }
  m_saved.resize(m_values.size());
  for (size_t i = 0; i < m_values.size(); ++i) {
    Saved& s = m_saved[i];
    DWORD type = 0, size = 0;
    const bool existed = RegQueryValueExW(key, m_values[i].name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    std::vector<BYTE> data(size, 0);
    if (existed && size) RegQueryValueExW(key, m_values[i].name, nullptr, &type, data.data(), &size);
    DWORD now = 0;
    const bool ours = existed && type == REG_DWORD && size == sizeof now &&
                      (std::memcpy(&now, data.data(), sizeof now), now == m_values[i].value);
    // Our own number must not be saved as the earlier one, or Restore would write it back.
    if (m_bSaved && ours) continue;
    s.existed = existed;
    s.type = type;
    s.data = std::move(data);
  }
  m_bSaved = true;
  for (const DSHOW_PRIORITY& p : m_values)
    RegSetValueExW(key, p.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&p.value), sizeof p.value);
  RegCloseKey(key);
  return TRUE;
}

void CDShowThreadPriorities::Restore() {
  if (!m_bSaved) return;
  m_bSaved = false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPriorityKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  for (size_t i = 0; i < m_values.size(); ++i) {
    // A value another program changed since is its own now.
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExW(key, m_values[i].name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value || value != m_values[i].value)
      continue;
    const Saved& s = m_saved[i];
    if (s.existed)
      RegSetValueExW(key, m_values[i].name, 0, s.type, s.data.data(), DWORD(s.data.size()));
    else
      RegDeleteValueW(key, m_values[i].name);
  }
  RegCloseKey(key);
  // The subkey goes first: while ThreadPriority exists, DirectShow is not empty and stays.
  if (!m_bPriorityKeyExisted && KeyEmpty(kPriorityKey)) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPriorityKey);
  if (!m_bDShowKeyExisted && KeyEmpty(kDShowKey)) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kDShowKey);
}
