// Satlink's line cutter and RMC parser, and Satview's sentence parsers, beside
// gpsdecode on one large generated NMEA log, in one run: all read the same
// bytes; the figures are the ratios.
//   bench_satlink_nmea [CYCLES]   (a receiver cycle: RMC, GGA, GSA, VTG)
#define PLATFORM_PRINTF_TO_STDOUT
#define PLATFORM_HOST_STDIO  // the log is a host file, read by gpsdecode too
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/devroot.h"
#include "satlink/satlink.h"
#include "satview/satview.h"

namespace {

std::string Sentence(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

std::string MakeLog(int cycles) {
  std::string log;
  log.reserve(size_t(cycles) * 260);
  double lat = 4807.038, lon = 1131.000;
  char body[160];
  for (int i = 0; i < cycles; ++i) {
    int t = i % 86400;
    int hh = t / 3600, mm = t / 60 % 60, ss = t % 60;
    lat += 0.001 * std::sin(i * 0.01);
    lon += 0.001 * std::cos(i * 0.01);
    double knots = 20 + 15 * std::sin(i * 0.003);
    double course = std::fmod(i * 0.7, 360.0);
    std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,%c,%09.4f,N,%010.4f,E,%05.1f,%05.1f,%02d%02d%02d,003.1,W", hh,
                  mm, ss, i % 50 == 7 ? 'V' : 'A', lat, lon, knots, course, 1 + i / 86400 % 28, 1 + i / 2419200 % 12, 24);
    log += Sentence(body);
    std::snprintf(body, sizeof body, "GPGGA,%02d%02d%02d.00,%09.4f,N,%010.4f,E,1,08,0.9,545.4,M,46.9,M,,", hh, mm, ss,
                  lat, lon);
    log += Sentence(body);
    log += Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    std::snprintf(body, sizeof body, "GPVTG,%05.1f,T,,M,%05.1f,N,%05.1f,K", course, knots, knots * 1.852);
    log += Sentence(body);
  }
  return log;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = argc > 1 ? std::atoi(argv[1]) : 200000;
  char folder[] = "/tmp/bench-satlink-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  platform::SetDeviceRoot(folder);
  std::string log = MakeLog(cycles);
  std::string path = std::string(folder) + "/log.nmea";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(log.data(), 1, log.size(), f);
    std::fclose(f);
  }

  double best = 1e9;
  DWORD rmcs = 0;
  for (int round = 0; round < 3; ++round) {
    ResetNmeaHandler();
    g_UbloxSink = {};
    // The clock is set once per run; the benchmark measures the cutting and parsing.
    g_RmcParser.m_bTimeApplied = g_RmcParser.m_bValidTimeApplied = TRUE;
    auto a = std::chrono::steady_clock::now();
    for (unsigned char c : log) NmeaCutByte(c);
    auto b = std::chrono::steady_clock::now();
    best = std::min(best, Seconds(a, b));
    rmcs = g_RmcParser.m_dwRmcCount;
  }

  // Satview: the lines its read thread cuts, through ProcessNmeaSentence;
  // with no window nothing is drawn. Its per-sentence debug line is part of
  // the work and goes to /dev/null.
  double satview = 1e9;
  int gga = 0;
  {
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::string line;
    for (int round = 0; round < 3; ++round) {
      ResetGpsData();
      int parsed = 0;
      auto a = std::chrono::steady_clock::now();
      size_t start = 0;
      for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", start)) {
        line.assign(log, start, at - start);
        parsed += ProcessNmeaSentence(line.c_str());
        start = at + 2;
      }
      auto b = std::chrono::steady_clock::now();
      satview = std::min(satview, Seconds(a, b));
      gga = parsed;
    }
    dup2(saved, 2);
    close(saved);
    close(null);
  }

  double peer = 1e9;
  std::string cmd = "gpsdecode -j < '" + path + "' > /dev/null 2>&1";
  for (int round = 0; round < 3; ++round) {
    auto a = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto b = std::chrono::steady_clock::now();
    if (rc != 0) {
      std::fprintf(stderr, "gpsdecode failed (is gpsd-clients installed?)\n");
      return 1;
    }
    peer = std::min(peer, Seconds(a, b));
  }
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());

  double mb = double(log.size()) / 1e6;
  std::printf("log: %d cycles, %.1f MB, %u RMC parsed by Satlink\n", cycles, mb, unsigned(rmcs));
  std::printf("satlink line cutter + RMC parser: %.3f s (%.1f MB/s)\n", best, mb / best);
  std::printf("gpsdecode -j:                     %.3f s (%.1f MB/s)\n", peer, mb / peer);
  std::printf("satview ProcessNmeaSentence:      %.3f s (%.1f MB/s, %d sentences)\n", satview, mb / satview, gga);
  std::printf("ratio satlink / gpsdecode time:   %.3f\n", best / peer);
  std::printf("ratio satview / gpsdecode time:   %.3f\n", satview / peer);
  return 0;
}
