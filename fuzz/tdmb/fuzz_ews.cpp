// Alert records from outside: the parser never reads past the bytes it was
// given, and the store never holds more than ten texts.
#include <cstdint>
#include <cstdlib>

#include "tdmb/ews.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CEWSControl& ews = g_EWSControl;
  // The bytes live in an allocation of exactly their size, so any read past it is caught.
  BOOL parsed = ews.ParseEWS(EWS_MESSAGE_WPARAM, data, size);
  if (parsed) {
    (void)ews.GetDateText();
    for (int i = 0; i < ews.GetRegionCount(); ++i) {
      (void)ews.GetRegionName(i);
      (void)ews.GetSubRegionName(i);
    }
  }
  size_t before = ews.m_Store.size();
  BOOL stored = ews.ProcessEWS(EWS_MESSAGE_WPARAM, data, size);
  if (stored != parsed) std::abort();  // the same bytes parse the same way twice
  if (ews.m_Store.size() > CEWSControl::kStoreSize) std::abort();
  if (!stored && ews.m_Store.size() != before) std::abort();
  return 0;
}
