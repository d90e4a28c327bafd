// Record images and "INFO.txt" lines from outside: mending and parsing never
// read or write past a record, and a mended record is in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/general_config.h"
#include "shell/records.h"
#include "shell/shell_manager.h"

namespace {
template <class T>
T FromBytes(const uint8_t* data, size_t size) {
  T record;
  std::memcpy(static_cast<void*>(&record), data, size < sizeof(T) ? size : sizeof(T));
  return record;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GeneralConfigData general = FromBytes<GeneralConfigData>(data, size);
  general.MendOutOfRange();
  if (general.m_nFmPresetIndex > 5 || general.GetVolume() > 10 || general.GetSoundOutput() > 3) std::abort();
  (void)general.GetFmFrequency();
  if (!general.MendOutOfRange()) std::abort();  // mending once is enough

  (void)FromBytes<GeneralMusicConfig>(data, size).IsValid();
  (void)FromBytes<GeneralMovieConfig>(data, size).IsValid();
  (void)FromBytes<DMBConfig>(data, size).IsValid();
  (void)FromBytes<MainThemeConfig>(data, size).IsValid();

  std::string line(reinterpret_cast<const char*>(data), size);
  SoftwareVersion version;
  if (SoftwareVersion::Parse(line.c_str(), &version)) (void)version.Compare(SoftwareVersion());
  if (SoftwareVersion::IsPlainFolderName(line.c_str()) && std::strlen(line.c_str()) > 19) std::abort();
  return 0;
}
