// The channel store: only what the TPEG hand-off uses of it so far (the
// channel-store work completes it).
#pragma once

#include <vector>

#include "kernel/types.h"

// The service descriptor as the tuner reports it during a scan.
struct TDMB_ENSEMBLE {
  DWORD Ensemble_Id;  // low four bits: the broadcaster (preference table)
  BYTE reserved0[20];
  int Ensemble_Band;
  int Ensemble_Freq;
  DWORD Service_Id;
  char Label[20];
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

// The broadcasters a default channel is chosen by; every caller uses row 0.
struct TDMB_PREFERENCE {
  const WCHAR* name;
  DWORD lowBits;  // of Ensemble_Id
};
extern const TDMB_PREFERENCE g_TDMBPreferenceTable[3];

class CFilterData {
 public:
  virtual ~CFilterData() = default;

  // Frees every record and item and empties the lists; both current indexes 0.
  void ClearChannels();
  // Takes the TPEG data service of the current channel (DAB or DMB by the
  // graph's channel type) into TpegServiceID and TpegChannelID; 0 when there
  // is none.
  BOOL SetTpegChannel();

  std::vector<TDMB_CHANNEL*> mChannels;
  std::vector<TDMB_CHANNEL*> mDataChannels;
  std::vector<__TDMB_ITEM_INFO*> mDMBInfo;
  std::vector<__TDMB_ITEM_INFO*> mDABInfo;
  int mDABChannelIndex = 0;
  int mDMBChannelIndex = 0;
  DWORD TpegServiceID = 0;
  int TpegChannelID = 0;
  // Set by the play control when T-DMB shuts down.
  BYTE m_bExitRequested = 0;
  BYTE m_bPlayThreadEnded = 0;
};

extern CFilterData g_FilterData;
