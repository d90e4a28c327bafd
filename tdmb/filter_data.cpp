#include "tdmb/filter_data.h"

#include "tdmb/tdmb_base.h"
#include "tdmb/ts_wrappers.h"

CFilterData g_FilterData;

const TDMB_PREFERENCE g_TDMBPreferenceTable[3] = {{u"KBS", 4}, {u"MBC", 2}, {u"YTN", 0}};

void CFilterData::ClearChannels() {
  for (TDMB_CHANNEL* c : mChannels) delete c;
  for (TDMB_CHANNEL* c : mDataChannels) delete c;
  for (__TDMB_ITEM_INFO* i : mDMBInfo) delete i;
  for (__TDMB_ITEM_INFO* i : mDABInfo) delete i;
  mChannels.clear();
  mDataChannels.clear();
  mDMBInfo.clear();
  mDABInfo.clear();
  mDABChannelIndex = 0;
  mDMBChannelIndex = 0;
}

BOOL CFilterData::SetTpegChannel() {
  if (mChannels.empty()) return 0;
  if (g_TDMBState.IsTpegOnlyMode()) g_TsPlayer.SetChannelType(2);
  int type = TsGetChannelType(&g_TDMBState);
  DbgPrintColor(102, u"[%s] GetChannelType() = %d, m_nPlayMode - %d", u"CFilterData::SetTpegChannel", type,
                g_TDMBState.GetPlayMode());
  const __TDMB_ITEM_INFO* item = nullptr;
  if (type == 1) {
    if (mDABChannelIndex < 0 || size_t(mDABChannelIndex) >= mDABInfo.size()) {
      DbgPrintColor(42, u"[%s] mDABChannelIndex(%d) is invalid !!", u"CFilterData::SetTpegChannel", mDABChannelIndex);
      return 0;
    }
    item = mDABInfo[size_t(mDABChannelIndex)];
  } else if (type == 2) {
    if (mDMBChannelIndex < 0 || size_t(mDMBChannelIndex) >= mDMBInfo.size()) {
      DbgPrintColor(42, u"[%s] mDMBChannelIndex(%d) is invalid !!", u"CFilterData::SetTpegChannel", mDMBChannelIndex);
      return 0;
    }
    item = mDMBInfo[size_t(mDMBChannelIndex)];
  } else {
    return 0;
  }
  // A link that names no data service is taken as no link.
  if (item->iDataIDX < 0 || size_t(item->iDataIDX) >= mDataChannels.size()) return 0;
  const TDMB_CHANNEL* data = mDataChannels[size_t(item->iDataIDX)];
  TpegServiceID = data->Ensemble.Service_Id;
  TpegChannelID = data->Ensemble.Channel_Id;
  DbgPrintColor(102, u"[%s] TpegServiceID = %x", u"CFilterData::SetTpegChannel", TpegServiceID);
  DbgPrintColor(102, u"[%s] TpegChannelID = %x", u"CFilterData::SetTpegChannel", TpegChannelID);
  return 1;
}
