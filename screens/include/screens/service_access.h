// The unit's service access setting: what opens the hidden hand-overs to the
// factory tools and the date stamp. Read once at start-up from
// "\ResidentFlash\System\ServiceAccess.txt"; every key that is missing or
// unusable keeps its default, so a unit without the file behaves as shipped.
//
// File form, one "key=value" a line ('#' starts a comment):
//   factory_marker=kavo.mirt                  file on "\SDMMC DISK" that opens the title touch
//   factory_suppress_marker=WimbelDoroQuaste.prul  beside it: the hand-over starts no Factory
//   factory_sequence=0,2,0,2,1,1              six releases in the zones of page 3 (Factory)
//   stamp_sequence=2,2,0,0                    four releases in the same zones (date stamp)
// Zones are 0 left, 1 middle, 2 right thirds of the touch band below.
#pragma once

#include "kernel/types.h"
#include "mfc/cstring.h"

namespace service_access {

// Keys of the setting file.
inline constexpr const char* kFactoryMarkerKey = "factory_marker";
inline constexpr const char* kFactorySuppressMarkerKey = "factory_suppress_marker";
inline constexpr const char* kFactorySequenceKey = "factory_sequence";
inline constexpr const char* kStampSequenceKey = "stamp_sequence";

// Defaults: the codes the unit shipped with.
inline constexpr const WCHAR* kDefaultFactoryMarker = u"kavo.mirt";
inline constexpr const WCHAR* kDefaultFactorySuppressMarker = u"WimbelDoroQuaste.prul";
inline constexpr BYTE kDefaultFactorySequence[6] = {0, 2, 0, 2, 1, 1};
inline constexpr BYTE kDefaultStampSequence[4] = {2, 2, 0, 0};

inline constexpr const WCHAR* kSettingPath = u"\\ResidentFlash\\System\\ServiceAccess.txt";
inline constexpr const WCHAR* kMarkerFolder = u"\\SDMMC DISK";

// The lower band of a page where the sequences are counted, and the title-bar
// area whose touch-down opens the marker hand-over (x, y, right, bottom; both
// right and bottom excluded).
inline constexpr RECT kSequenceBand = {0, 404, 800, 480};
inline constexpr RECT kTitleArea = {82, 0, 400, 56};

}  // namespace service_access

struct ServiceAccessSetting {
  CString factoryMarker = CString(service_access::kDefaultFactoryMarker);
  CString factorySuppressMarker = CString(service_access::kDefaultFactorySuppressMarker);
  BYTE factorySequence[6] = {0, 2, 0, 2, 1, 1};
  BYTE stampSequence[4] = {2, 2, 0, 0};

  // Back to the defaults, then the file's usable keys over them. 1 when the file was read.
  BOOL Load();
  void SetDefaults() { *this = ServiceAccessSetting(); }
  // "\SDMMC DISK\<marker>" when the marker names a plain file, else empty.
  CString FactoryMarkerPath() const;
  CString FactorySuppressMarkerPath() const;
  // The zone (0..2) of a point inside the band, -1 outside it.
  static int ZoneAt(int x, int y);
  // Whether the point lies in the title area.
  static bool InTitleArea(int x, int y);
};

// Read by the settings' service entries, the reset popup's taps and the remote keys' service key.
extern ServiceAccessSetting g_ServiceAccess;
