// The tuner's band from the root's fixture: what a line must hold, and the
// band the tuner stand-in scans and tunes from it.
#include <gtest/gtest.h>

#include "kernel/strings.h"
#include "tdmb/buffer_token.h"
#include "tdmb/scripted_tuner.h"

namespace tdmbtest {
namespace {

using platform::dshow::ParseTunerFixture;
using platform::dshow::TunerService;

TEST(TunerFixtureTest, EveryFieldIsCheckedAndARefusalNamesItsLine) {
  const struct {
    const char* text;
    const char* error;  // "" when accepted
  } cases[] = {
      {"181280 | 0x1004 | 0xa1 | 1 | 2 | 544 | 0x102 | \\DataStorage\\a.ts | KBS STAR\n", ""},
      {"# comment only\n\n  \n181280|4100|161|1|1|128|-1|-|MBC  # trailing\n", ""},
      {"181280 | 0x1004 | 0xa1 | 1 | 2 | 544 | 0x102 | - \n", "line 1: 9 fields wanted, 8 found"},
      {"\n181280x | 1 | 1 | 1 | 2 | 1 | -1 | - | A\n", "line 2: bad frequency"},
      {"181280 | 1 | 1 | 1 | 4 | 1 | -1 | - | A\n", "line 1: type must be 1, 2 or 3"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | 0x1FFF | - | A\n", "line 1: bad data PID"},
      {"181280 | -0x1 | 1 | 1 | 2 | 1 | -1 | - | A\n", "line 1: bad ensemble id"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | \n", "line 1: label missing or not UTF-8"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | 가나다라마바사아자차\n", ""},  // 20 bytes: the whole label field
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | 가나다라마바사아자차카\n", "line 1: label too long for code page 949, or not in it"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | A | -\n", "line 1: 9 or 11 fields wanted, 10 found"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | A | - | - | pids=0x100, 0x101 | end=lost | snr=12 | ber=0:2000, 30:14000\n", ""},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | A | - | - | end=later\n", "line 1: end is loop or lost"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | A | - | - | ber=30:1,10:2\n", "line 1: bad ber readings"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | A | - | - | ber=1,2\n", "line 1: bad ber readings"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | A | - | - | pids=0x2000\n", "line 1: bad pids"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | A | - | - | volume=3\n", "line 1: unknown setting volume"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | A | - | - | loud\n", "line 1: a setting is name=value"},
      {"181280 | 1 | 1 | 1 | 2 | 1 | -1 | - | \xff\xfe\n", "line 1: label missing or not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<TunerService> band;
    // Both outputs are new for each row, so an error left by one refusal cannot satisfy the next.
    std::string error;
    bool ok = ParseTunerFixture(c.text, &band, &error);
    // An empty expected error means the text must be accepted; what the accepted band holds is
    // left to the next test.
    EXPECT_EQ(ok, *c.error == 0);
    if (!ok) EXPECT_EQ(error, c.error);
  }
}

TEST(TunerFixtureTest, AScanStepReportsTheFixturesServicesAndTuningReadsBack) {
  std::vector<TunerService> band;
  std::string error;
  ASSERT_TRUE(ParseTunerFixture("181280 | 0x1004 | 0xa1 | 1 | 2 | 544 | -1 | - | KBS STAR\n"
                                "183008 | 0x1005 | 0xb2 | 2 | 1 | 128 | -1 | - | KBS 음악\n"
                                "181280 | 0x1004 | 0xF1E00448 | 4 | 3 | 32 | 0x102 | - | TPEG\n"
                                "185000 | 0x1006 | 0xc1 | 1 | 2 | 544 | -1 | \\a.ts | A | - | - | pids=0x100,0x101\n"
                                "185000 | 0x1006 | 0xc2 | 2 | 2 | 544 | -1 | \\b.ts | B | - | - | end=lost\n",
                                &band, &error))
      << error;
  TDMB_BAND_SCRIPT script = BandFromFixture(band);
  ASSERT_EQ(script.steps.size(), 3u);  // one step a frequency, in the order met
  EXPECT_EQ(script.steps[0].size(), 2u);
  // The key is frequency plus service id, since one frequency carries several services.
  EXPECT_EQ(script.services.at({181280, 0xF1E00448}).broadcast.dataPid, 0x102);
  CScriptedTuner tuner(script);
  // A scan step: its services into the caller's buffer, the count back.
  TDMB_ENSEMBLE found[10] = {};
  // The request reaches step 1, counted from zero, which is 183008 with its single service.
  // word[3] carries the buffer as a token, and word[1] is overwritten with the number of services
  // found.
  TDMB_PROPERTY r{};
  r.word[1] = 1;
  r.word[2] = 1;
  r.word[3] = TdmbBufferToken(found);
  ASSERT_TRUE(tuner.GetProperty(19, &r));
  EXPECT_EQ(r.word[1], 1u);
  EXPECT_EQ(found[0].Ensemble_Freq, 183008);
  EXPECT_EQ(found[0].Channel_Type, 1);
  // The fixture is UTF-8 but the tuner hands labels out in the ANSI code page, so the expected
  // text is converted before comparing.
  EXPECT_EQ(std::string(found[0].Label), platform::WideToAcp(u"KBS 음악"));
  // Frequency (1, 2) and service (3, 4) read back as set.
  TDMB_PROPERTY set{};
  set.word[1] = 181280;
  ASSERT_TRUE(tuner.SetProperty(1, &set));
  TDMB_PROPERTY got{};
  ASSERT_TRUE(tuner.GetProperty(2, &got));
  EXPECT_EQ(got.word[1], 181280u);
  set.word[1] = 0xa1;
  set.word[2] = 1;
  ASSERT_TRUE(tuner.SetProperty(3, &set));
  // Cleared so that the id and the 1 can only have come from the tuner, not from the frequency
  // read before.
  got = {};
  ASSERT_TRUE(tuner.GetProperty(4, &got));
  EXPECT_EQ(got.word[1], 0xa1u);
  EXPECT_EQ(got.word[2], 1u);
  EXPECT_EQ(tuner.Broadcast().dataPid, -1);  // the TPEG service's data is not chosen
  // Each service of an ensemble plays its own recording, chosen with the service.
  set = {};
  set.word[1] = 185000;
  ASSERT_TRUE(tuner.SetProperty(1, &set));
  EXPECT_EQ(tuner.Broadcast().recording, u"\\a.ts");  // the ensemble before a service is chosen
  // 0xc2 goes first because \a.ts is already reported before any choice; starting with 0xc1 would
  // not show that choosing a service changes the recording.
  for (DWORD service : {0xc2u, 0xc1u}) {
    set.word[1] = service;
    // This stays 1 for both services although the line of 0xc2 has 2 in its fourth field, so the
    // recording follows the id in word[1].
    set.word[2] = 1;
    ASSERT_TRUE(tuner.SetProperty(3, &set));
    platform::dshow::TunerBroadcast b = tuner.Broadcast();
    EXPECT_EQ(b.recording, service == 0xc1 ? u"\\a.ts" : u"\\b.ts");
    EXPECT_EQ(b.pids, service == 0xc1 ? (std::vector<int>{0x100, 0x101}) : std::vector<int>());
    // A line without an end setting loops; end=lost on the line of 0xc2 turns that off.
    EXPECT_EQ(b.loops, service == 0xc1);
  }
}

}  // namespace
}  // namespace tdmbtest
