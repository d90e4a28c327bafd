// The channel store: every service a scan found, the DMB and DAB lists, the
// TPEG data services, and the channel-list file pair in "\DataStorage".
#pragma once

#include <string>
#include <vector>

#include "kernel/types.h"

// The service descriptor as the tuner reports it during a scan.
struct TDMB_ENSEMBLE {
  DWORD Ensemble_Id;  // low four bits: the broadcaster (preference table)
  BYTE reserved0[20];
  int Ensemble_Band;
  int Ensemble_Freq;
  DWORD Service_Id;
  char Label[20];  // zero-terminated only when shorter than 20
  int Channel_Id;
  int Channel_Type;  // 1 DAB radio, 2 DMB television, 3 data service
  int Channel_BitRate;
  BYTE reserved1[8];
};
static_assert(sizeof(TDMB_ENSEMBLE) == 76);

struct TDMB_CHANNEL {
  TDMB_ENSEMBLE Ensemble;
  BYTE ObjType;
  BYTE pad[3];
  int CH_Config;
  int SamplingFreq;
};
static_assert(sizeof(TDMB_CHANNEL) == 88);

struct __TDMB_ITEM_INFO {
  int iChIDX;    // in mChannels
  int iDataIDX;  // in mDataChannels: the TPEG data service of the ensemble, -1 none
  TDMB_CHANNEL Ch;
};
static_assert(sizeof(__TDMB_ITEM_INFO) == 96);

// What the screen is given about one list entry.
struct TDMB_CHANNEL_ENTRY {
  int iDataIDX;
  WCHAR Label[64];
  DWORD Ensemble_Id;
  int Channel_Id;
  DWORD Service_Id;
  int Ensemble_Freq;
  int Channel_Type;
};
static_assert(sizeof(TDMB_CHANNEL_ENTRY) == 152);

// The broadcasters a default channel is chosen by; every caller uses row 0.
struct TDMB_PREFERENCE {
  const WCHAR* name;
  DWORD lowBits;  // of Ensemble_Id
};
extern const TDMB_PREFERENCE g_TDMBPreferenceTable[3];

// The two service identifiers that mark a data service as TPEG.
constexpr DWORD TDMB_TPEG_SERVICE_A = 0xF1E00448;
constexpr DWORD TDMB_TPEG_SERVICE_B = 0xF1E00248;
constexpr int TDMB_CHANNEL_FILE_VERSION = 300;

// The file pairs: header and records, normal and TPEG-only mode.
extern const WCHAR kTdmbChannelHeaderFile[];
extern const WCHAR kTdmbChannelRecordsFile[];
extern const WCHAR kTpegChannelHeaderFile[];
extern const WCHAR kTpegChannelRecordsFile[];

class CFilterData {
 public:
  CFilterData();
  // Releases the four lists, not the records (the program is ending).
  virtual ~CFilterData();

  BOOL AddChannel(const TDMB_CHANNEL* record, BOOL notify);
  // Frees every record and item and empties the lists; count and both current
  // indexes 0; the previous indexes and TPEG identifiers stay.
  void ClearChannels();
  BOOL LinkTpegData();
  BOOL OpenChannelFiles(BOOL notify);
  BOOL LoadChList(BOOL notify);
  BOOL SaveChList();
  BOOL SaveChHeader();
  BOOL LoadChHeader();
  int GetLastChannelIndex(int type);
  void SetNotifyWindow(HWND window) { m_hNotifyWnd = window; }
  HWND GetNotifyWindow() const { return m_hNotifyWnd; }
  BOOL SelectChannel(int index, int type, TDMB_CHANNEL* destination);
  BOOL SetCurrentChannelIDX(int iChannelIDX, int type);
  BOOL SetDefaultChannel(int row);
  BOOL SetOlnyTpegModeChannel(int* outType);
  // Takes the TPEG data service of the current channel (DAB or DMB by the
  // graph's channel type) into TpegServiceID and TpegChannelID; 0 when there
  // is none.
  BOOL SetTpegChannel();
  // A current index outside its list acts as for an empty list.
  BOOL GetCurrentChannel(int type, TDMB_CHANNEL* destination);
  // A current index outside its list writes nothing and gives 0.
  BOOL UpdateCurrentChannel(const TDMB_CHANNEL* record);
  BOOL GetChannelInfo(int index, TDMB_CHANNEL_ENTRY* destination, int type);
  int GetChannelCount(int type);
  DWORD GetTpegServiceId(int playMode);
  DWORD GetTpegEnsembleId(int playMode);
  BOOL DeleteScanFile();
  BOOL DeleteChannelFile();
  const WCHAR* RecordsPath() const { return m_szScanFile; }
  const WCHAR* HeaderPath() const { return m_szChFile; }

  std::vector<TDMB_CHANNEL*> mChannels;
  std::vector<TDMB_CHANNEL*> mDataChannels;
  std::vector<__TDMB_ITEM_INFO*> mDMBInfo;
  std::vector<__TDMB_ITEM_INFO*> mDABInfo;
  int m_nVersion = TDMB_CHANNEL_FILE_VERSION;
  int m_nBandCode = 82;
  int m_nBandWord = 0;
  int m_nChannelCount = 0;
  int mDABChannelIndex = 0;
  int mDMBChannelIndex = 0;
  int mPrevDABChannelIndex = -1;
  int mPrevDMBChannelIndex = -1;
  DWORD TpegServiceID = 0;
  int TpegChannelID = 0;
  HWND m_hNotifyWnd = nullptr;
  WCHAR m_szScanFile[260];
  WCHAR m_szChFile[260];
  TDMB_CHANNEL m_CurrentChannel{};
  // Set by the play control when T-DMB shuts down.
  BYTE m_bExitRequested = 0;
  BYTE m_bPlayThreadEnded = 0;

 private:
  const __TDMB_ITEM_INFO* CurrentItem(int type) const;
};

extern CFilterData g_FilterData;

// The records file's text from a list of services ("300", then 12 lines a
// record), and its reader: records are read until the end of the text, the
// first field that does not convert, or `count` records, whichever comes
// first; never more than the text holds. Returns the version read, or -1.
std::string FormatChannelRecords(const std::vector<TDMB_CHANNEL*>& channels);
int ParseChannelRecords(const char* text, size_t size, int count, std::vector<TDMB_CHANNEL>* out);
