// The bands are second-order sections as GStreamer's equalizer makes them
// (the audio cookbook's peak and shelves, widths in Hz). Each band's width
// follows its neighbours, a shelf turns over halfway to the next band, and the
// gains handed to the bands are solved so that their sum meets the record's
// gain at each band frequency: neighbouring bands overlap, and without the
// solve two boosts side by side would add up to more than either asks.
#include "dshow/equaliser.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace platform::dshow {

namespace {

constexpr double kPi = std::numbers::pi;
// equalizer-nbands' gain range.
constexpr double kMinGain = -24.0, kMaxGain = 12.0;

struct Section {
  double b0, b1, b2, a0, a1, a2;
};

double Omega(double hz, int rate) { return std::clamp(2.0 * kPi * hz / rate, 0.0, kPi); }

Section SectionOf(const EqBand& band, int rate) {
  double a = std::pow(10.0, band.gain / 40.0);
  double w = Omega(band.freq, rate), c = std::cos(w);
  double alpha = std::tan(std::min(2.0 * kPi * band.bandwidth / rate, kPi - 1e-8) / 2.0);
  if (band.type == 0)
    return {1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a};
  double d = 2 * std::sqrt(a) * alpha, p = a + 1, m = a - 1;
  if (band.type == 1)
    return {a * (p - m * c + d), 2 * a * (m - p * c), a * (p - m * c - d), p + m * c + d, -2 * (m + p * c), p + m * c - d};
  return {a * (p + m * c + d), -2 * a * (m + p * c), a * (p + m * c - d), p - m * c + d, 2 * (m - p * c), p - m * c - d};
}

double SectionDb(const EqBand& band, int rate, double hz) {
  if (band.gain == 0) return 0;
  Section s = SectionOf(band, rate);
  std::complex<double> z1 = std::polar(1.0, -Omega(hz, rate)), z2 = z1 * z1;
  double num = std::abs(s.b0 + s.b1 * z1 + s.b2 * z2), den = std::abs(s.a0 + s.a1 * z1 + s.a2 * z2);
  return 20.0 * std::log10(num / den);
}

// Width in Hz of a peak `octaves` wide at `hz`, in the digital domain.
double PeakWidth(double hz, double octaves, int rate) {
  double w = Omega(hz, rate);
  double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * octaves * w / std::sin(w));
  return 2.0 * std::atan(alpha) * rate / (2.0 * kPi);
}

// Width in Hz of a shelf cornering at `hz` with the steepest slope that does not overshoot.
double ShelfWidth(double hz, int rate) {
  double w = Omega(hz, rate);
  return 2.0 * std::atan(std::sin(w) / std::sqrt(2.0)) * rate / (2.0 * kPi);
}

// Solves m·x = y in place (partial pivoting); false when m is singular.
bool Solve(double m[5][5], double y[5], int n) {
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
    if (std::abs(m[pivot][col]) < 1e-6) return false;
    std::swap(m[pivot], m[col]);
    std::swap(y[pivot], y[col]);
    for (int r = col + 1; r < n; ++r) {
      double k = m[r][col] / m[col][col];
      for (int c = col; c < n; ++c) m[r][c] -= k * m[col][c];
      y[r] -= k * y[col];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    for (int c = r + 1; c < n; ++c) y[r] -= m[r][c] * y[c];
    y[r] /= m[r][r];
  }
  return true;
}

}  // namespace

double EqualiserResponse(const std::array<EqBand, 5>& bands, int rate, double hz) {
  double db = 0;
  for (const EqBand& b : bands) db += SectionDb(b, rate, hz);
  return db;
}

std::array<EqBand, 5> DesignEqualiser(const EqRecord& record, int rate) {
  std::array<EqBand, 5> bands{};
  for (EqBand& b : bands) b.gain = 0;
  if (!record.enable || rate <= 0) return bands;
  // The bands that sound at this rate, in order of frequency.
  struct Target {
    int band;
    double hz, gain;
  };
  Target t[5];
  int n = 0;
  for (int i = 0; i < 5; ++i) {
    double hz = std::clamp(double(record.freq[i]), 20.0, 20000.0);
    if (hz >= 0.45 * rate) continue;
    t[n++] = {i, hz, std::clamp(double(record.gain[i]), -12.0, 12.0)};
  }
  std::sort(t, t + n, [](const Target& a, const Target& b) { return a.hz < b.hz; });
  // Bands within a sixth of an octave of each other cannot be told apart: the first one takes the gain.
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (kept == 0 || std::log2(t[i].hz / t[kept - 1].hz) > 1.0 / 6.0) t[kept++] = t[i];
  n = kept;
  for (int k = 0; k < n; ++k) {
    EqBand& b = bands[t[k].band];
    double lower = k > 0 ? std::log2(t[k].hz / t[k - 1].hz) : 0, upper = k + 1 < n ? std::log2(t[k + 1].hz / t[k].hz) : 0;
    if (lower == 0) lower = upper ? upper : 2.0;
    if (upper == 0) upper = lower;
    uint32_t code = record.type[t[k].band];
    if (code == 0 || code == 2) {
      // A shelf holds its gain on its own side of its frequency and turns over
      // halfway to the next band on the other side.
      b.type = code == 0 ? 1 : 2;
      b.freq = code == 0 ? t[k].hz * std::exp2(upper / 2) : t[k].hz / std::exp2(lower / 2);
      b.freq = std::min(b.freq, 0.45 * rate);
      b.bandwidth = ShelfWidth(b.freq, rate);
    } else {
      b.type = 0;
      b.freq = t[k].hz;
      b.bandwidth = PeakWidth(b.freq, (lower + upper) / 2, rate);
    }
    b.gain = t[k].gain;
  }
  // Newton steps on the gains: the response at each band frequency is the sum
  // of every band's there, which is nearly but not quite linear in the gains.
  // A record that asks for what no set of gains gives (a shelf cutting below
  // a boost it holds) keeps the gains as asked rather than the solve's extremes.
  const std::array<EqBand, 5> asked = bands;
  for (int step = 0;; ++step) {
    double err[5], worst = 0;
    for (int k = 0; k < n; ++k) {
      err[k] = t[k].gain - EqualiserResponse(bands, rate, t[k].hz);
      worst = std::max(worst, std::abs(err[k]));
    }
    if (worst < 0.05) break;
    if (step == 12) return asked;
    double jac[5][5];
    for (int c = 0; c < n; ++c) {
      EqBand& b = bands[t[c].band];
      double g = b.gain, h = g + 0.5 <= kMaxGain ? 0.5 : -0.5;
      double base[5];
      for (int r = 0; r < n; ++r) base[r] = SectionDb(b, rate, t[r].hz);
      b.gain = g + h;
      for (int r = 0; r < n; ++r) jac[r][c] = (SectionDb(b, rate, t[r].hz) - base[r]) / h;
      b.gain = g;
    }
    if (!Solve(jac, err, n)) return asked;
    for (int k = 0; k < n; ++k) {
      EqBand& b = bands[t[k].band];
      b.gain = std::clamp(b.gain + err[k], kMinGain, kMaxGain);
      if (!std::isfinite(b.gain) || std::abs(b.gain - t[k].gain) > 12) return asked;
    }
  }
  return bands;
}

}  // namespace platform::dshow
