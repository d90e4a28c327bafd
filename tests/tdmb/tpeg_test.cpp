// The TPEG and TDC decoder hand-off against the recording decoder stand-ins
// and a recording navigation window in another process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/decoders.h"
#include "peer_fixture.h"
#include "tdmb/filter_data.h"
#include "tdmb/tpeg.h"
#include "tdmb/ts_player.h"

namespace {

using Results = std::vector<std::pair<const char*, const char*>>;

// Drives the global g_TpegControl with scripted decoder results, then checks three traces: the
// decoder calls in order, the control's own fields, and what the Navo window in another process
// has noted. A table row sets its results, clears the call log, runs one operation and compares.
// The control, the channel store and the player are globals that outlive a test, so SetUp puts
// them back to a known state. Navo's note files only grow within a test, so rows compare just the
// part added since they began.
class TpegTest : public tdmbtest::PeerTest {
 protected:
  void SetUp() override {
    PeerTest::SetUp();
    // A started flag left at 1 by an earlier test would make StartTpeg return 0 without calling a
    // decoder.
    g_TpegControl = CTpegControl();
    g_FilterData.ClearChannels();
    // While this is set, SetTpegTune returns 0 before it touches the store, the decoders or Navo.
    g_FilterData.m_bExitRequested = 0;
    g_FilterData.TpegServiceID = 0;
    g_FilterData.TpegChannelID = 0;
    g_TDMBState.SetTpegOnlyMode(0);
    g_TsPlayer.SetChannelType(-1);
  }
  void TearDown() override {
    UninitTpegLibrary();  // the decoder's event thread ends with each test
    g_FilterData.ClearChannels();
    PeerTest::TearDown();
  }
  // Takes the place of the row before: the old results file goes first, so a decoder entry not
  // named in the list answers with its default again. Without that, the GetTSP 1 of row "SetTSP 1"
  // would still hold in "SetTSP fails unasked" and bring in a SetTSP call. A failed ASSERT here
  // leaves only this helper, and the calling test runs on.
  void SetResults(const Results& results) {
    std::remove((Root() + "/platform/board/decoders.conf").c_str());
    for (const auto& [name, values] : results) ASSERT_TRUE(platform::board::SetDecoderResult(name, values));
  }
  // The file does not exist until Navo has received its first message, so a missing file counts as
  // empty and a row can take its size as the starting point.
  std::string Antlv() { return HostExists("navo.antlv") ? ReadHostFile("navo.antlv") : ""; }
};

// The calls of a fully successful InitTpegModule(7), in order. The 7 is the test's own argument
// passed through, and the last line's 1 is the queue that GetTpegQueue handed back by default,
// which is why a scripted queue of 9 changes that line.
const std::vector<std::string> kInitCalls = {
    "Tdcdec:InitTDC 131072,16384,1,1",
    "Tpegdec_tdc:InitTpegLibrary 7",
    "Tpegdec_tdc:RegisterEventHandler handler",
    "Tpegdec_tdc:SetLogLevel 0",
    "Tpegdec_tdc:GetTSP",
    "Tpegdec_tdc:SetTransferDataPath \\TPEGDATA",
    "Tpegdec_tdc:SetSelectParser 0x7FFF",
    "Tpegdec_tdc:SetPoiOpsFlag 1",
    "Tdcdec:GetTpegQueue",
    "Tpegdec_tdc:SetTDCQueue 1",
};

// A failing call is itself logged, so a failure at step n leaves n calls: First(3) ends with the
// refused RegisterEventHandler. n may not exceed the size of kInitCalls.
std::vector<std::string> First(size_t n) { return {kInitCalls.begin(), kInitCalls.begin() + long(n)}; }
// SetTSP comes straight after GetTSP, which has index 4, so it goes in at index 5. The list must
// hold at least five calls; with First(5) the insertion lands at the end and gives the six calls
// up to a failing SetTSP.
std::vector<std::string> WithSetTsp(std::vector<std::string> calls) {
  calls.insert(calls.begin() + 5, "Tpegdec_tdc:SetTSP 0");
  return calls;
}

// The steps do not share one failure value: InitTDC fails with 0, while RegisterEventHandler fails
// with -1 and several of the Tpegdec_tdc steps with 1. GetTSP returning 1 is no failure but leads
// to the extra SetTSP call. The results of SetSelectParser, SetPoiOpsFlag and SetTDCQueue do not
// affect the outcome.
TEST_F(TpegTest, InitTpegModuleStopsAtTheFirstFailingStep) {
  // With a null queue SetTDCQueue is left out, yet the module still counts as initialised.
  std::vector<std::string> noQueue = First(9);
  std::vector<std::string> queue9 = kInitCalls;
  queue9.back() = "Tpegdec_tdc:SetTDCQueue 9";
  const struct {
    const char* name;
    Results results;
    BOOL expected;
    std::vector<std::string> calls;
  } cases[] = {
      {"all succeed", {}, 1, kInitCalls},
      {"InitTDC 0", {{"Tdcdec:InitTDC", "0"}}, 0, First(1)},
      {"InitTpegLibrary 1", {{"Tpegdec_tdc:InitTpegLibrary", "1"}}, 0, First(2)},
      {"RegisterEventHandler -1", {{"Tpegdec_tdc:RegisterEventHandler", "-1"}}, 0, First(3)},
      {"SetLogLevel 1", {{"Tpegdec_tdc:SetLogLevel", "1"}}, 0, First(4)},
      {"GetTSP 1 then SetTSP", {{"Tpegdec_tdc:GetTSP", "1"}}, 1, WithSetTsp(kInitCalls)},
      {"SetTSP 1", {{"Tpegdec_tdc:GetTSP", "1"}, {"Tpegdec_tdc:SetTSP", "1"}}, 0, WithSetTsp(First(5))},
      {"SetTSP fails unasked", {{"Tpegdec_tdc:SetTSP", "1"}}, 1, kInitCalls},
      {"SetTransferDataPath 1", {{"Tpegdec_tdc:SetTransferDataPath", "1"}}, 0, First(6)},
      {"ignored results",
       {{"Tpegdec_tdc:SetSelectParser", "1"}, {"Tpegdec_tdc:SetPoiOpsFlag", "1"}, {"Tpegdec_tdc:SetTDCQueue", "1"}},
       1,
       kInitCalls},
      {"no queue", {{"Tdcdec:GetTpegQueue", "0"}}, 1, noQueue},
      {"queue 9", {{"Tdcdec:GetTpegQueue", "9"}}, 1, queue9},
  };
  // The same control is initialised again for each row with no uninit between, so a row must not
  // depend on how the one before ended.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetResults(c.results);
    platform::board::ClearCallLog();
    EXPECT_EQ(g_TpegControl.InitTpegModule(7), c.expected);
    EXPECT_EQ(DecoderCalls(), c.calls);
  }
  EXPECT_NE(DebugText().find("InitTpegModule(DMB)......"), std::string::npos);
  EXPECT_NE(DebugText().find("SetSelectParser(TPEG_APP_CTT | TPEG_APP_NWS | TPEG_APP_RTM | TPEG_APP_POI | "
                             "TPEG_APP_BSI | TPEG_APP_WEA)"),
            std::string::npos);
}

// Start runs the TPEG decoder, asks for the TDC state at most twice, then starts TDC. Stop ignores
// the flag and halts TPEG before TDC. The flag changes and Navo is told only when the whole
// sequence succeeds, so a failure halfway leaves the flag as it was. Uninit returns 1 and releases
// both libraries even when its stop failed.
TEST_F(TpegTest, StartStopUninitAndCommandsTable) {
  StartPeer(tdmbtest::kNavoPath, u"Navo");
  const std::string startTpeg = "Tpegdec_tdc:StartTpegDecoder", state = "Tdcdec:GetTDCState",
                    startTdc = "Tdcdec:StartTDCDecode", stopTpeg = "Tpegdec_tdc:StopTpegDecoder",
                    stopTdc = "Tdcdec:StopTDCDecode";
  const std::string uninitTpeg = "Tpegdec_tdc:UninitTpegLibrary", uninitTdc = "Tdcdec:UninitTDC";
  // Zero and negative values cannot collide with the positive command codes that share the op
  // column.
  enum { kStart = 0, kStop = -1, kUninit = -2 };  // else an OnTpegCommand code
  const struct {
    const char* name;
    int op;
    BYTE flagBefore;
    Results results;
    BOOL expected;
    BYTE flagAfter;
    std::vector<std::string> calls;
    const char* antlv;  // the "WM_DMBANTLV" Navo gets, "" none
  } cases[] = {
      {"start", kStart, 0, {}, 1, 1, {startTpeg, state, startTdc}, "1 0\n"},
      {"start while started calls nothing", kStart, 1, {}, 0, 1, {}, ""},
      {"TDC state 3 leaves the TPEG decoder started", kStart, 0, {{"Tdcdec:GetTDCState", "3"}}, 0, 0,
       {startTpeg, state, state}, ""},
      {"TDC state 0 then 2", kStart, 0, {{"Tdcdec:GetTDCState", "0,2"}}, 1, 1, {startTpeg, state, state, startTdc},
       "1 0\n"},
      {"TDC start -1", kStart, 0, {{"Tdcdec:StartTDCDecode", "-1"}}, 0, 0, {startTpeg, state, startTdc}, ""},
      {"TPEG start fails", kStart, 0, {{"Tpegdec_tdc:StartTpegDecoder", "1"}}, 0, 0, {startTpeg}, ""},
      {"stop at flag 0 still stops both", kStop, 0, {}, 1, 0, {stopTpeg, stopTdc}, "0 0\n"},
      {"stop", kStop, 1, {}, 1, 0, {stopTpeg, stopTdc}, "0 0\n"},
      {"TPEG stop fails", kStop, 1, {{"Tpegdec_tdc:StopTpegDecoder", "2"}}, 0, 1, {stopTpeg}, ""},
      {"TDC stop 0", kStop, 1, {{"Tdcdec:StopTDCDecode", "0"}}, 0, 1, {stopTpeg, stopTdc}, ""},
      {"command 1012 starts", 1012, 0, {}, 1, 1, {startTpeg, state, startTdc}, "1 0\n"},
      {"command 1013 starts", 1013, 0, {}, 1, 1, {startTpeg, state, startTdc}, "1 0\n"},
      {"command 1005 stops", 1005, 1, {}, 1, 0, {stopTpeg, stopTdc}, "0 0\n"},
      {"command 1005 keeps a failed stop's result", 1005, 1, {{"Tdcdec:StopTDCDecode", "0"}}, 0, 1,
       {stopTpeg, stopTdc}, ""},
      {"other commands do nothing", 1006, 1, {}, 1, 1, {}, ""},
      {"uninit stops and releases both", kUninit, 1, {}, 1, 0, {stopTpeg, stopTdc, uninitTpeg, uninitTdc}, "0 0\n"},
      {"uninit after a failed stop", kUninit, 1, {{"Tpegdec_tdc:StopTpegDecoder", "1"}}, 1, 1,
       {stopTpeg, uninitTpeg, uninitTdc}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetResults(c.results);
    // The flag is written directly, so a row can begin in either state without running a start
    // that would add calls and a note of its own.
    g_TpegControl.m_bTpegStarted = c.flagBefore;
    platform::board::ClearCallLog();
    size_t before = Antlv().size();
    // An op that is none of the three names is passed on as a command code, so 1006 tests that an
    // unhandled command returns 1 and changes nothing.
    BOOL result = c.op == kStart    ? g_TpegControl.StartTpeg()
                  : c.op == kStop   ? g_TpegControl.StopTpeg()
                  : c.op == kUninit ? g_TpegControl.UninitTpegModule()
                                    : g_TpegControl.OnTpegCommand(c.op, 0);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(g_TpegControl.m_bTpegStarted, c.flagAfter);
    EXPECT_EQ(DecoderCalls(), c.calls);
    // "WM_DMBANTLV" is sent and waited for, so Navo has noted it by now.
    EXPECT_EQ(Antlv().substr(before), c.antlv);
  }
  EXPECT_NE(DebugText().find("StopTpeg() - 0003"), std::string::npos);
}

// An event travels from the decoder's thread through the registered callback to Navo as a
// copy-data message, and is then acknowledged to the decoder. InitTpegModule has to come first
// because it registers the handler and sets the path that the file names are joined to.
TEST_F(TpegTest, EachFileEventNoticesNavoFromTheDecodersThread) {
  StartPeer(tdmbtest::kNavoPath, u"Navo");
  ASSERT_TRUE(g_TpegControl.InitTpegModule(0));
  const struct {
    int code;
    const char16_t* file;
    unsigned kind;
  } table[] = {
      {6124, u"TPCTTL3.BIN", 0},    {6125, u"TPSDI.BIN", 11},     {6126, u"TPPOI.BIN", 20},
      {6128, u"TPNWS.BIN", 24},     {6129, u"TPRTM.BIN", 15},     {6130, u"TPCTTSUM.BIN", 1},
      {6131, u"TPCTTL3P.BIN", 2},   {6133, u"TPSDI2.BIN", 12},    {6136, u"TPOIL.BIN", 21},
      {6138, u"TPOIL2.BIN", 22},    {6145, u"TPWEALIVE.BIN", 26}, {6146, u"TPWEAVILL.BIN", 27},
      {6147, u"TPWEAWEEK.BIN", 28}, {6148, u"TPWEASPEC.BIN", 29}, {6149, u"TPWEARAID.BIN", 30},
  };
  platform::board::ClearCallLog();
  size_t n = 0;
  for (const auto& row : table) {
    SCOPED_TRACE(row.code);
    // A token of its own for each row, from 500 up, keeps a value left by the previous event from
    // passing the checks.
    DWORD token = DWORD(500 + n);
    ASSERT_TRUE(platform::board::RaiseTpegEvent(row.code, token));
    platform::board::FlushTpegEvents();
    EXPECT_EQ(g_TpegControl.m_nEventCode, row.code);
    EXPECT_EQ(g_TpegControl.m_dwEventToken, token);
    // n moves on here, so the first row waits for one note and then reads index 0.
    ASSERT_TRUE(WaitForCopyNotes("navo", ++n));
    const tdmbtest::CopyNote note = CopyNotes("navo")[n - 1];
    std::u16string path = u"\\TPEGDATA\\" + std::u16string(row.file);
    EXPECT_EQ(note.wParam, 0u);
    EXPECT_EQ(note.dwData, row.kind);
    EXPECT_EQ(note.cbData, path.size() * 2);  // no terminator counted
    EXPECT_EQ(note.bytes, std::string(reinterpret_cast<const char*>(path.data()), path.size() * 2));
    // The acknowledgement carries the token before the code, "500,6124" for the first row, and has
    // to be the last decoder call logged.
    std::string ack = std::to_string(token) + "," + std::to_string(row.code);
    EXPECT_EQ(platform::board::ReadCallLog().back().args, ack);
  }
  EXPECT_EQ(CopyNotes("navo")[2].cbData, 38u);  // 6126: "\TPEGDATA\TPPOI.BIN", 19 characters

  // Events without a file are only acknowledged; a null first argument is
  // neither handled nor acknowledged; an empty transfer path sends nothing.
  // A sentinel event behind them shows that nothing else reached Navo.
  platform::board::ClearCallLog();
  // 6132 is raised last so that the recorded event code is known when the null call with 6126
  // follows; had that call been handled, the code would read 6126.
  for (int code : {6127, 6150, 6123, 6132}) platform::board::RaiseTpegEvent(code, 7);
  platform::board::FlushTpegEvents();
  TpegEventCallback(nullptr, 6126, 8);
  EXPECT_EQ(g_TpegControl.m_nEventCode, 6132);
  SetTransferDataPath(u"");
  platform::board::RaiseTpegEvent(6126, 9);
  // The event is handled on the decoder's thread, so it must be finished before the path is put
  // back, or it could still send a file name.
  platform::board::FlushTpegEvents();
  SetTransferDataPath(u"\\TPEGDATA");
  // The last one arrives as a line of the root's event file, as scripts raise them.
  WriteHostFile("../platform/board/tpeg-events.txt", "6149 10\n");
  ASSERT_TRUE(WaitForCopyNotes("navo", n + 1));
  // Navo's note does not prove that the acknowledgement is logged yet, so the events are flushed
  // again before the log is read.
  platform::board::FlushTpegEvents();
  std::vector<std::string> acks;
  for (const auto& r : platform::board::ReadCallLog())
    if (r.name == "Tpegdec_tdc:TTBEventComplete") acks.push_back(r.args);
  // Token 8 is absent because of its null argument, while token 9 is present: an empty path stops
  // the message but not the acknowledgement.
  EXPECT_EQ(acks, (std::vector<std::string>{"7,6127", "7,6150", "7,6123", "7,6132", "9,6126", "10,6149"}));
  auto notes = CopyNotes("navo");
  ASSERT_EQ(notes.size(), n + 1);
  EXPECT_EQ(notes.back().dwData, 30u);
}

TEST_F(TpegTest, WithoutTheNavigationWindowNothingIsSent) {
  ASSERT_TRUE(g_TpegControl.InitTpegModule(0));
  EXPECT_EQ(g_TpegControl.StartTpeg(), 1);  // the flag changes as ever
  EXPECT_EQ(g_TpegControl.m_bTpegStarted, 1);
  platform::board::ClearCallLog();
  ASSERT_TRUE(platform::board::RaiseTpegEvent(6126, 3));
  platform::board::FlushTpegEvents();
  EXPECT_EQ(platform::board::ReadCallLog().back().args, "3,6126");  // still acknowledged
  platform::DebugWrite(std::string_view("\n"));  // ends the debug output's open line
  std::string text = DebugText();
  // One miss comes from the start notice and one from the file event. The text was copied before
  // StopTpeg, so a miss reported by the stop cannot stand in for either.
  size_t first = text.find("Application not found [NaVo]");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("Application not found [NaVo]", first + 1), std::string::npos);  // twice
  EXPECT_EQ(g_TpegControl.StopTpeg(), 1);
  // A navigation window that starts afterwards got nothing of it.
  StartPeer(tdmbtest::kNavoPath, u"Navo");
  EXPECT_FALSE(HostExists("navo.antlv"));
  EXPECT_FALSE(HostExists("navo.copydata"));
}

// SetTpegTune gives up on shutdown, stops decoding for ensemble 0x1002, and otherwise needs a
// stored item and a suitable channel type. The service id is stored before the tune is tried, so
// it stays at 0xF1E00448 even where the result is 0.
TEST_F(TpegTest, SetTpegTuneTable) {
  StartPeer(tdmbtest::kNavoPath, u"Navo");
  // Index 0 in the item points at the first entry of mChannels and of mDataChannels. The channels
  // put in mChannels are copies, so no pointer sits in two lists. The store must be empty
  // beforehand, or the indexes would name older entries.
  auto linkedStore = [] {
    auto* dmb = new __TDMB_ITEM_INFO{};
    dmb->iChIDX = 0;
    dmb->iDataIDX = 0;
    dmb->Ch.Ensemble.Channel_Type = 2;
    g_FilterData.mChannels.push_back(new TDMB_CHANNEL(dmb->Ch));
    g_FilterData.mDMBInfo.push_back(dmb);
    auto* data = new TDMB_CHANNEL{};
    data->Ensemble.Service_Id = 0xF1E00448;
    data->Ensemble.Channel_Id = 5;
    data->Ensemble.Channel_Type = 3;
    g_FilterData.mChannels.push_back(new TDMB_CHANNEL(*data));
    g_FilterData.mDataChannels.push_back(data);
  };
  const std::vector<std::string> stops = {"Tpegdec_tdc:StopTpegDecoder", "Tdcdec:StopTDCDecode"};
  const struct {
    const char* name;
    bool exitRequested;
    bool store;
    bool tpegOnly;
    int channelType;
    DWORD ensemble;
    BOOL expected;
    std::vector<std::string> calls;
    const char* antlv;
    DWORD serviceId;
  } cases[] = {
      {"shutting down", true, true, true, 2, 0x1004, 0, {}, "", 0},
      {"another broadcaster stops decoding", false, true, false, 2, 0x1002, 1, stops, "0 0\n", 0},
      {"empty store", false, false, false, 2, 0x1004, 0, {}, "", 0},
      {"no DAB channel", false, true, false, 1, 0x1004, 0, {}, "", 0},
      // The graph holds no tuner yet, so the tune itself fails and Navo hears "stopped".
      {"tune fails", false, true, false, 2, 0x1004, 0, {}, "0 0\n", 0xF1E00448},
      {"TPEG-only takes the DMB channel", false, true, true, 1, 0x2004, 0, {}, "0 0\n", 0xF1E00448},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_FilterData.ClearChannels();
    // The last two rows expect the same id, so without this reset the last could pass on the value
    // left by the one before.
    g_FilterData.TpegServiceID = 0;
    if (c.store) linkedStore();
    g_FilterData.m_bExitRequested = c.exitRequested;
    g_TDMBState.SetTpegOnlyMode(c.tpegOnly);
    g_TsPlayer.SetChannelType(c.channelType);
    platform::board::ClearCallLog();
    size_t before = Antlv().size();
    EXPECT_EQ(g_TpegControl.SetTpegTune(TDMB_PROPERTY{}, c.ensemble), c.expected);
    EXPECT_EQ(DecoderCalls(), c.calls);
    EXPECT_EQ(Antlv().substr(before), c.antlv);
    EXPECT_EQ(g_FilterData.TpegServiceID, c.serviceId);
  }
  // The last row set the type to 1, so the 2 read here was put there by the TPEG-only tune. The
  // check depends on that row staying last.
  EXPECT_EQ(g_TsPlayer.GetChannelType(), 2);
  EXPECT_NE(DebugText().find("[CTpegControl::SetTpegTune] TpegChannelID = 5"), std::string::npos);
  EXPECT_NE(DebugText().find("[CTpegControl::SetTpegTune] Tpeg tune fail !!"), std::string::npos);
}

}  // namespace
