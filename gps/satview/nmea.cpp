// The NMEA parsers: one record per sentence type, the receiver family from
// the proprietary sentences, the firmware version from "$PUNV" and u-blox
// MON-VER replies. Checksums are not checked; a malformed field reads as 0
// and a missing one leaves the old value.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "satview/satview.h"

// Turns received lines into values in g_GpsData and triggers the redraws that depend on them.
// ProcessNmeaSentence picks the record by the address and hands a copy of the line to a parser,
// which cuts it into fields through NmeaToken. The GGA, GSV and RMC cases also call the screen
// code, while ZDA, ODA and ODG are just counted for DetectHwType. Version replies come by the PUNV
// case or by ParseUbxVersion; both fill g_szGpsVersion before they set g_ReceiverType, which is 0
// until then. ResetGpsData clears records and counters but leaves the detected types alone.
std::atomic<int> g_ReceiverType{0};
std::atomic<int> g_HwType{0};
GPS_DATA g_GpsData;
char g_szGpsVersion[kVersionTextSize];

namespace {

// The strtok-like position; the parsers run on one thread at a time, but the
// tests and the read thread each get their own.
thread_local char* t_nextField = nullptr;

// atoi of `count` characters from `from`, never reading past the field.
int Digits(const char* field, size_t from, size_t count) {
  size_t length = std::strlen(field);
  if (from >= length) return 0;
  char part[8] = {};
  std::memcpy(part, field + from, std::min(count, std::min(length - from, sizeof part - 1)));
  return std::atoi(part);
}

// Splits by position: "123519.25" gives 12, 35, 19 and a fraction of 25. The fraction is the
// digits as sent, so ".5" gives 5 and ".50" gives 50. A field of six characters or fewer leaves
// the old fraction in place.
void Time(const char* f, int* hour, int* minute, int* second, int* fraction) {
  *hour = Digits(f, 0, 2);
  *minute = Digits(f, 2, 2);
  *second = Digits(f, 4, 2);
  if (std::strlen(f) >= 7) *fraction = std::atoi(f + 7);
}

// ddmm.fff (dddmm.fff): degrees, minutes, and the first three digits after the
// point as thousandths of a minute, in whole seconds.
void Coordinate(const char* f, size_t degreeDigits, int* degrees, int* minutes, int* seconds) {
  *degrees = Digits(f, 0, degreeDigits);
  *minutes = Digits(f, degreeDigits, 2);
  size_t at = degreeDigits + 3, length = std::strlen(f);
  int thousandths = 0;
  // After the first missing or non-digit character the rest count as zero too. In "4807.038" the
  // fraction starts at index 5 and makes 38; 38 * 60 / 1000 is 2 whole seconds, rounded down.
  bool digits = true;
  for (size_t i = 0; i < 3; ++i) {
    // A shorter fraction counts its missing digits as zeros: ".5" is 500.
    digits = digits && at + i < length && std::isdigit(static_cast<unsigned char>(f[at + i]));
    thousandths = thousandths * 10 + (digits ? f[at + i] - '0' : 0);
  }
  *seconds = thousandths * 60 / 1000;
}

void InvalidateVersionArea() {
  if (!g_hSatviewWnd) return;
  RECT r{570, 20, 770, 34};
  InvalidateRect(g_hSatviewWnd, &r, TRUE);
}

// strnlen stops at the first zero or at `length`, as a binary payload need not be terminated. Text
// too long for g_szGpsVersion is cut.
void SetVersion(const char* family, const char* version, size_t length) {
  std::string text = family;
  text.append(version, strnlen(version, length));
  std::snprintf(g_szGpsVersion, sizeof g_szGpsVersion, "%s", text.c_str());
}

}  // namespace

// Used like strtok, with null for the next field, but two commas in a row yield an empty field, so
// field numbers stay true. It writes zeros over the commas, so the text must be writable and
// outlive the walk. "A,,5*1C" gives "A", "", "5*1C" and from then on "*1C".
char* NmeaToken(char* text) {
  if (text) t_nextField = text;
  char* field = t_nextField;
  if (!field) return nullptr;
  if (char* comma = std::strchr(field, ',')) {
    *comma = 0;
    t_nextField = comma + 1;
    return field;
  }
  if (char* star = std::strchr(field, '*')) {
    t_nextField = star;  // the checksum is returned again for every further field
    return field;
  }
  t_nextField = nullptr;
  return field;
}

int HasNoChecksum(const char* field) { return std::strchr(field, '*') == nullptr ? 1 : 0; }

int IsSatUsed(int prn) {
  for (int used : g_GpsData.gsa.usedPrn)
    if (used == prn) return 1;
  return 0;
}

// Finds the name anywhere in the address, so "$GPGGA" and "$GNGGA" both give NMEA_GGA. The first
// match in table order wins; 0 means no match.
int GetNmeaSentenceType(const char* address) {
  static const struct {
    const char* name;
    int type;
  } kTypes[] = {{"GGA", NMEA_GGA}, {"GLL", NMEA_GLL}, {"GSA", NMEA_GSA}, {"GSV", NMEA_GSV}, {"RMC", NMEA_RMC},
                {"VTG", NMEA_VTG}, {"ZDA", NMEA_ZDA}, {"ODA", NMEA_ODA}, {"ODG", NMEA_ODG}, {"PUNV", NMEA_PUNV}};
  for (const auto& t : kTypes)
    if (std::strstr(address, t.name)) return t.type;
  return 0;
}

// Each parser walks the fields from the address (skipped) to its record's
// last field and stops at the first missing one.
int ParseGga(char* sentence, GPS_GGA* g) {
  if (!NmeaToken(sentence)) return 1;
  // The bound matters as well as the null: after a checksum NmeaToken keeps returning "*hh", which
  // reads as 0 in a numeric field and as '*' in a letter field.
  for (int i = 1; i <= 13; ++i) {
    char* f = NmeaToken(nullptr);
    if (!f) break;
    switch (i) {
      case 1: Time(f, &g->hour, &g->minute, &g->second, &g->fraction); break;
      case 2: Coordinate(f, 2, &g->latDegrees, &g->latMinutes, &g->latSeconds); break;
      case 3: g->northSouth = f[0]; break;
      case 4: Coordinate(f, 3, &g->lonDegrees, &g->lonMinutes, &g->lonSeconds); break;
      case 5: g->eastWest = f[0]; break;
      case 6: g->fixQuality = std::atoi(f); break;
      case 7: g->satellitesUsed = std::atoi(f); break;
      case 8: g->hdop = std::atof(f); break;
      case 9: g->altitude = std::atof(f); break;
      case 10: g->altitudeUnit = f[0]; break;
      case 11: g->geoidSeparation = std::atof(f); break;
      case 12: g->geoidUnit = f[0]; break;
      case 13: g->differentialAge = std::atoi(f); break;
    }
  }
  return 1;
}

int ParseGll(char* sentence, GPS_GLL* g) {
  if (!NmeaToken(sentence)) return 1;
  for (int i = 1; i <= 6; ++i) {
    char* f = NmeaToken(nullptr);
    if (!f) break;
    switch (i) {
      case 1: Coordinate(f, 2, &g->latDegrees, &g->latMinutes, &g->latSeconds); break;
      case 2: g->northSouth = f[0]; break;
      case 3: Coordinate(f, 3, &g->lonDegrees, &g->lonMinutes, &g->lonSeconds); break;
      case 4: g->eastWest = f[0]; break;
      case 5: Time(f, &g->hour, &g->minute, &g->second, &g->fraction); break;
      case 6: g->status = f[0]; break;
    }
  }
  return 1;
}

int ParseGsa(char* sentence, GPS_GSA* g) {
  if (!NmeaToken(sentence)) return 1;
  // Fields 3 to 14 are twelve satellite slots, stored at 0 to 11. A blank field becomes 0 and so
  // clears the slot's old value.
  for (int i = 1; i <= 17; ++i) {
    char* f = NmeaToken(nullptr);
    if (!f) break;
    if (i == 1) g->mode = f[0];
    else if (i == 2) g->fixType = f[0];
    else if (i <= 14) g->usedPrn[i - 3] = std::atoi(f);
    else if (i == 15) g->pdop = std::atof(f);
    else if (i == 16) g->hdop = std::atof(f);
    else g->vdop = std::atof(f);
  }
  return 1;
}

// Stores one message into its own four entries, so a group builds up across calls. Message 2
// starts at entry 4; its field 12 lies (12 - 4) / 4 = 2 further on and is the PRN of entry 6.
int ParseGsv(char* sentence, GPS_GSV* g) {
  if (!NmeaToken(sentence)) return 1;
  for (int i = 1; i <= 19; ++i) {
    char* f = NmeaToken(nullptr);
    if (!f) break;
    if (i == 1) {
      // Kept as a character. A "3" clears entries 12 to 27, which a longer group may have filled.
      g->numMessages = f[0];
      // A group of n messages (n from 0 to 6) leaves no entry behind its own.
      if (f[0] >= '0' && f[0] <= '6')
        for (int e = 4 * (f[0] - '0'); e < kGsvEntries; ++e) g->sat[e] = {};
    } else if (i == 2) {
      g->messageNumber = f[0];
    } else if (i == 3) {
      g->satellitesInView = std::atoi(f);
    } else if (g->messageNumber >= '1' && g->messageNumber <= '7') {
      // Only messages 1 to 7 have room in the 28 entries.
      GSV_SATELLITE& s = g->sat[4 * (g->messageNumber - '1') + (i - 4) / 4];
      switch ((i - 4) % 4) {
        case 0:
          // The sentence ended early: the checksum stands where the PRN would.
          if (HasNoChecksum(f)) {
            s.prn = std::atoi(f);
          } else {
            s.prn = 0;
            s.snr = 0;
          }
          break;
        case 1: s.elevation = std::atoi(f); break;
        case 2: s.azimuth = std::atoi(f); break;
        case 3: s.snr = std::atoi(f); break;
      }
    }
  }
  return 1;
}

int ParseRmc(char* sentence, GPS_RMC* r) {
  if (!NmeaToken(sentence)) return 1;
  for (int i = 1; i <= 10; ++i) {
    char* f = NmeaToken(nullptr);
    if (!f) break;
    switch (i) {
      case 1: Time(f, &r->hour, &r->minute, &r->second, &r->fraction); break;
      case 2: r->status = f[0]; break;
      case 3: Coordinate(f, 2, &r->latDegrees, &r->latMinutes, &r->latSeconds); break;
      case 4: r->northSouth = f[0]; break;
      case 5: Coordinate(f, 3, &r->lonDegrees, &r->lonMinutes, &r->lonSeconds); break;
      case 6: r->eastWest = f[0]; break;
      case 7: r->speedKnots = std::atof(f); break;
      case 8: r->course = std::atof(f); break;
      case 9:
        r->day = Digits(f, 0, 2);
        r->month = Digits(f, 2, 2);
        r->year = std::strlen(f) > 4 ? std::atoi(f + 4) : 0;
        break;
      case 10: r->magneticVariation = f[0]; break;
    }
  }
  return 1;
}

int ParseVtg(char* sentence, GPS_VTG* v) {
  if (!NmeaToken(sentence)) return 1;
  for (int i = 1; i <= 8; ++i) {
    char* f = NmeaToken(nullptr);
    if (!f) break;
    switch (i) {
      case 1: v->trueCourse = std::atof(f); break;
      case 2: v->trueMark = f[0]; break;
      case 3: v->magneticCourse = std::atof(f); break;
      case 4: v->magneticMark = f[0]; break;
      case 5: v->speedKnots = std::atof(f); break;
      case 6: v->knotsUnit = std::atof(f); break;
      case 7: v->speedKmh = std::atof(f); break;
      case 8: v->kmhUnit = std::atof(f); break;
    }
  }
  return 1;
}

// Stores nothing: the arrival of these sentences is what matters, and ProcessNmeaSentence has
// counted it already.
int ParseZdaOdaOdg(char* sentence) {
  if (NmeaToken(sentence))
    for (int i = 1; i <= 6 && NmeaToken(nullptr); ++i) {
    }
  return 1;
}

void LogSentenceDebug(const char* sentence, int) {
  printf("Current Tick is %d => ", int(GetTickCount()));
  printf(" %s\r\n", sentence);
}

// Returns 0 for null text or an empty address, such as an empty line or one starting with a comma,
// and 1 for the rest, unknown sentences included.
int ProcessNmeaSentence(const char* sentence) {
  if (!sentence) return 0;
  // NmeaToken cuts the text in place, while the caller still needs the sentence whole for the list
  // and the log.
  std::string copy(sentence);
  std::string address = copy.substr(0, copy.find(','));
  if (address.empty()) return 0;
  int type = GetNmeaSentenceType(address.c_str());
  LogSentenceDebug(sentence, type);
  GPS_DATA& d = g_GpsData;
  switch (type) {
    case NMEA_GGA:
      ParseGga(copy.data(), &d.gga);
      UpdateStatusLine();
      UpdateValueFields();
      DetectHwType();
      break;
    case NMEA_GLL: ParseGll(copy.data(), &d.gll); break;
    case NMEA_GSA: ParseGsa(copy.data(), &d.gsa); break;
    case NMEA_VTG: ParseVtg(copy.data(), &d.vtg); break;
    case NMEA_GSV: {
      ++d.gsvSinceRmc;
      ParseGsv(copy.data(), &d.gsv);
      DrawSignalBars();
      if (g_bSkyView) {
        // Type K redraws after each message; types 0, N and T wait until the message number equals
        // the group's count, as in 3 of 3.
        int hw = g_HwType;
        bool lastOfGroup = d.gsv.messageNumber == d.gsv.numMessages;
        if (hw == kHwTypeK || ((hw == 0 || hw == kHwTypeN || hw == kHwTypeT) && lastOfGroup)) DrawSkyView();
      }
      break;
    }
    case NMEA_RMC:
      if (d.gsvSinceRmc > 0) {
        d.gsvSinceRmc = 0;
      } else {
        // No GSV came since the last RMC, so the group count drops to '0' before the bars are
        // drawn again.
        d.gsv.numMessages = '0';
        DrawSignalBars();
      }
      ParseRmc(copy.data(), &d.rmc);
      break;
    case NMEA_ZDA:
      // Stops at 4, so a long run cannot overflow it; DetectHwType asks just whether it is above
      // 0.
      d.zdaCount = std::min(d.zdaCount + 1, 4);
      ParseZdaOdaOdg(copy.data());
      break;
    case NMEA_ODA:
    case NMEA_ODG:
      d.odaOdgCount = std::min(d.odaOdgCount + 1, 4);
      ParseZdaOdaOdg(copy.data());
      break;
    case NMEA_PUNV: {
      NmeaToken(copy.data());
      char* first = NmeaToken(nullptr);
      if (first && std::strcmp(first, "CFG_R") == 0) {
        NmeaToken(nullptr);
        char* version = NmeaToken(nullptr);
        SetVersion("Atheros ", version ? version : "", kVersionTextSize);
        g_ReceiverType = 1;
        printf("[ Atheros ] GPS FirmWare Version : %s \r\n", g_szGpsVersion);
        InvalidateVersionArea();
      }
      break;
    }
    default:
      break;
  }
  return 1;
}

// Returns 0 unless the buffer starts with the two sync bytes, and 1 for a u-blox message even if
// it is another kind or too short. With 20 bytes received, 14 go into the version, as the payload
// starts at offset 6.
int ParseUbxVersion(const BYTE* buffer, int length) {
  if (!buffer || length < 2 || buffer[0] != 0xB5 || buffer[1] != 0x62) return 0;
  if (length < 4 || buffer[2] != 0x0A || buffer[3] != 0x04) return 1;
  // The software version: the first 30 payload bytes, as far as they came.
  int have = std::max(0, std::min(30, length - 6));
  SetVersion("UBLOX ", reinterpret_cast<const char*>(buffer + 6), size_t(have));
  g_ReceiverType = 2;
  printf("[ UBLOX ] GPS FirmWare Version : %s \r\n", g_szGpsVersion);
  InvalidateVersionArea();
  return 1;
}

// Decides on the third GGA, which gives the other sentences time to arrive. ZDA with ODA or ODG
// means K, ZDA without them T, and no ZDA means N, even if ODA or ODG came.
void DetectHwType() {
  GPS_DATA& d = g_GpsData;
  if (g_HwType != 0) return;
  if (++d.ggaHwCount < 3) return;
  if (d.zdaCount > 0) {
    g_HwType = d.odaOdgCount > 0 ? kHwTypeK : kHwTypeT;
    printf(d.odaOdgCount > 0 ? "HwType is K (%d)| \r\n" : "HwType is T (%d)| \r\n", g_HwType.load());
  } else {
    g_HwType = kHwTypeN;
    printf("HwType is N (%d)| \r\n", g_HwType.load());
  }
}

// The memset needs GPS_DATA to stay plain data that owns no memory. It also restarts the counters
// DetectHwType uses.
void ResetGpsData() {
  std::memset(&g_GpsData, 0, sizeof g_GpsData);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Seconds since local midnight: 13:05:10 gives 46800 + 300 + 10 = 47110.
  g_GpsData.startSecond = DWORD(now.wHour) * 3600 + now.wMinute * 60 + now.wSecond;
}
