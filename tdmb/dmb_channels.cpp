// The T-DMB screen's channel lists: filled from the store or by the scan,
// marks, channel changes, the channel keys and the TV/radio switch.
#include "dmb_internal.h"
#include "kernel/debug.h"
#include "shell/module_trace.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "tdmb/dmb.h"
#include "tdmb/playctl.h"

using namespace dmbscreen;
using omnideck::TraceModuleCall;

namespace {
CString Trimmed(CString s) {
  s.Trim();
  return s;
}
}  // namespace

// Gives null for an unknown list kind, so callers that read the list must check the result first.
CMediaList* DMBController::CurrentList() {
  switch (g_DMBScreenState.Record().m_nListKind) {
    case DMB_LIST_DMB: return &m_dmbList;
    case DMB_LIST_DAB: return &m_dabList;
    default: return nullptr;
  }
}

BOOL DMBController::AddChannelItem(CMediaList& list, const CString& label) {
  CMediaItem item;
  item.SetType(1);
  item.SetIconMode(1);
  item.m_path = std::u16string(label.View());
  // FindChannelByName and MoveToRequested read the label from this text, so it must be filled for
  // every item.
  item.m_texts[0].text = item.m_path;
  item.m_imageParts[0].shown = 0;     // the mark
  item.m_imageParts[0].imageId = 60;  // the word after it
  list.Add(std::move(item));
  return 1;
}

BOOL DMBController::LoadChannelList() {
  TraceModuleCall("DMBController::LoadChannelList");
  g_DTDMBPlayCtl.LoadChannelList();
  FillChannelLists();
  return 1;
}

void DMBController::FillChannelLists() {
  m_dmbList.Clear();
  m_dabList.Clear();
  for (int type : {2, 1}) {
    CMediaList& list = type == 2 ? m_dmbList : m_dabList;
    const int n = g_DTDMBPlayCtl.GetChannelCount(type);
    for (int i = 0; i < n; ++i) {
      if (g_DTDMBPlayCtl.GetChannelType(i, type) != type) continue;
      CString label;
      g_DTDMBPlayCtl.GetChannelLabel(label, i, type);
      AddChannelItem(list, Trimmed(label));
    }
  }
  // A saved index past a list that holds channels (a band that has since
  // shrunk) is the list's first channel; an empty list keeps it.
  DMBConfig& r = g_DMBScreenState.Record();
  // With five channels a saved index of 7 becomes 0, while 4 is kept.
  if (m_dmbList.GetCount() > 0 && r.m_nDmbIndex >= m_dmbList.GetCount()) r.m_nDmbIndex = 0;
  if (m_dabList.GetCount() > 0 && r.m_nDabIndex >= m_dabList.GetCount()) r.m_nDabIndex = 0;
  if (r.m_nListKind == DMB_LIST_DMB) {
    g_DMBWnd.m_list.SetMediaList(&m_dmbList);
    m_nDmbChannelCount = m_dmbList.GetCount();
    g_DMBScreenState.m_nCurrentChannel = r.m_nDmbIndex;
  } else if (r.m_nListKind == DMB_LIST_DAB) {
    g_DMBWnd.m_list.SetMediaList(&m_dabList);
    m_nDabChannelCount = m_dabList.GetCount();
    g_DMBScreenState.m_nCurrentChannel = r.m_nDabIndex;
  }
  // The marks act on the list bound to the control, so SetMediaList has to come first.
  ClearItemMarks();
  SetItemMark(g_DMBScreenState.m_nCurrentChannel, 1);
  g_DMBView.RedrawList();
}

BOOL DMBController::SaveChannelList() {
  g_DTDMBPlayCtl.SaveChannelList();
  return 0;
}

BOOL DMBController::ChangeChannel(int index) {
  TraceModuleCall("DMBController::ChangeChannel", index);
  const DWORD start = GetTickCount();
  // Refused before anything is changed, so the scan's status text and list stay as they are.
  if (g_DTDMBPlayCtl.IsScanning()) return 0;
  m_nScreenStatus = DMBSCREEN_CHANGING_CHANNEL;
  g_DMBWnd.m_animation.SetVisible(1);
  g_DMBWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 1);
  g_DMBView.ShowStatusLabel(DmbStatusText(DMBSCREEN_CHANGING_CHANNEL));
  Kill(TID_DMB_SIGNAL);
  g_ScenarioController.DmbSetRenderHide();
  g_DMBModule.playing = 0;
  if (GetChannelCount() == 0) {
    g_DMBView.ShowStatusLabel(DmbStatusText(DMBSCREEN_NO_CHANNEL));
    m_nScreenStatus = DMBSCREEN_NO_CHANNEL;
    // An empty list is scanned again after 180000 ms, three minutes, when TID_DMB_RESCAN calls
    // StartScan.
    ArmTimer(TID_DMB_RESCAN, 180000);
    return 0;
  }
  g_DMBScreenState.m_nCurrentChannel = index;
  m_nRequestedIndex = index;
  // StartScan and StopPlaying leave -1 as the current channel; it is turned into the first channel
  // before the index is stored and tuned.
  if (index < 0) {
    platform::DebugPrintf("--------------index(%d)__________Total(%d)\r\n", index, g_DTDMBPlayCtl.GetTotalChannelCount());
    index = 0;
    g_DMBScreenState.m_nCurrentChannel = 0;
  }
  StoreIndexOfKind(index);
  CString name;
  GetCurrentChannelName(name);
  g_DMBView.SetChannelName(name);
  BOOL result = TuneChannel(index);
  platform::DebugPrintf("\nChannel change took %d ms", int(GetTickCount() - start));
  return result;
}

// The result is always 1 and says nothing about reception; a failed tune arrives later as
// TDMB_TUNE_FAIL.
BOOL DMBController::TuneChannel(int index) {
  g_DTDMBPlayCtl.ChangeChannel(index, 0);
  return 1;
}

void DMBController::ReplayCurrentChannel() {
  HideVideo();
  ChangeChannel(g_DMBScreenState.m_nCurrentChannel);
  ClearItemMarks();
  // The index is read again because ChangeChannel may have corrected it from -1 to 0.
  SetItemMark(g_DMBScreenState.m_nCurrentChannel, 1);
  g_DMBView.RedrawList();
}

// Does nothing without a bound list or an item at the index. It makes the row the control's
// current item even when it takes the mark off, so after ClearItemMarks the wanted row has to be
// set again.
void DMBController::SetItemMark(int index, BYTE on) {
  CDListCtrl& list = g_DMBWnd.m_list;
  CMediaList* media = list.GetMediaList();
  if (!media) return;
  // Held for as long as the item pointer is in use, so the item cannot go away under it.
  CMediaListLock lock(*media);
  CMediaItem* item = media->GetAt(index);
  if (!item) return;
  list.SetCurrentItem(index);
  item->m_selected = on;
  item->m_imageParts[0].shown = on;
}

void DMBController::ClearItemMarks() {
  const int n = g_DMBWnd.m_list.GetItemCount();
  for (int i = 0; i < n; ++i) SetItemMark(i, 0);
}

namespace {
// The common part of the two channel keys once the index is chosen.
void MoveToRequested(DMBController& c) {
  int index = c.m_nRequestedIndex;
  g_DMBScreenState.m_nCurrentChannel = index;
  c.ClearItemMarks();
  c.SetItemMark(index, 1);
  CDListCtrl& list = g_DMBWnd.m_list;
  // Rows are shown in pages of six, and the list turns only when the page differs: index 13 is on
  // page 2, so a top row of 6, page 1, is turned.
  if (index >= 0 && index / 6 != list.GetTopIndex() / 6) TurnListTo(index);
  if (CMediaList* media = c.CurrentList()) {
    CMediaListLock lock(*media);
    if (const CMediaItem* item = media->GetAt(index)) g_DMBView.SetChannelName(CString(std::u16string_view(item->m_texts[0].text)));
  }
  DMBConfig& r = g_DMBScreenState.Record();
  if (r.m_nListKind != DMB_LIST_DMB)
    r.m_nDabIndex = index;
  else
    r.m_nDmbIndex = index;
  g_DMBView.Redraw();
  // Each key press restarts the second, so stepping quickly through channels tunes only the one
  // stopped at.
  ArmTimer(TID_DMB_TUNE, 1000);
}
}  // namespace

// Wraps at the end: with five channels 4 goes to 0, and -1 also becomes 0.
void DMBController::ChannelUp() {
  const int n = GetChannelCount();
  m_nScreenStatus = DMBSCREEN_CHANGING_CHANNEL;
  g_DMBWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 0);
  m_nRequestedIndex = g_DMBScreenState.m_nCurrentChannel;
  if (m_nRequestedIndex < n - 1)
    ++m_nRequestedIndex;
  else if (m_nRequestedIndex == n - 1)
    m_nRequestedIndex = 0;
  MoveToRequested(*this);
}

// Wraps at the start: with five channels 0 goes to 4. An index of -1 stays, and ChangeChannel
// later makes it 0.
void DMBController::ChannelDown() {
  const int n = GetChannelCount();
  m_nScreenStatus = DMBSCREEN_CHANGING_CHANNEL;
  g_DMBWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 0);
  m_nRequestedIndex = g_DMBScreenState.m_nCurrentChannel;
  if (m_nRequestedIndex >= 1)
    --m_nRequestedIndex;
  else if (m_nRequestedIndex == 0)
    m_nRequestedIndex = n - 1;
  MoveToRequested(*this);
}

// The switch itself runs 50 ms later in OnTimer. Until then input is locked, and the list button
// has its own longer lock that also waits for the first frame.
void DMBController::RequestListToggle() {
  LockInput(1000);
  LockListToggle(2000);
  g_DMBWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 0);
  ArmTimer(TID_DMB_LIST_TOGGLE, 50);
}

void DMBController::LockListToggle(UINT ms) {
  g_DMBWnd.SetButtonDisabled(0, 1, 0);
  ArmTimer(TID_DMB_TOGGLE_LOCK, ms);
}

void DMBController::StopPlaying() {
  g_DMBModule.playing = 0;
  // Callers that go on to play must take the index from the record afterwards, as the list toggle
  // does.
  g_DMBScreenState.m_nCurrentChannel = -1;
  HideVideo();
}

// Leaves the name empty when there is no current channel or the list is empty. The player is asked
// with type 2 for DMB and 1 for DAB.
void DMBController::GetCurrentChannelName(CString& out) {
  out = CString();
  const int index = g_DMBScreenState.m_nCurrentChannel;
  CMediaList* list = CurrentList();
  if (index < 0 || !list || list->GetCount() == 0) return;
  g_DTDMBPlayCtl.GetChannelLabel(out, index, g_DMBScreenState.Record().m_nListKind == DMB_LIST_DMB ? 2 : 1);
  out.Trim();
}

int DMBController::FindChannelByName(const CString& name) {
  CString wanted = name;
  wanted.MakeUpper();
  CMediaListLock lock(m_dmbList);
  for (int i = 0; i < m_dmbList.GetCount(); ++i) {
    CString text{std::u16string_view(m_dmbList.GetAt(i)->m_texts[0].text)};
    text.MakeUpper();
    // A match with equal length means the whole name is equal, ignoring case: KBS does not find
    // KBS STAR.
    if (text.Find(wanted) >= 0 && text.GetLength() == wanted.GetLength()) return i;
  }
  return -1;
}

void DMBController::ClearLists() {
  g_ShellManager.ClearMediaItemMarks(&m_dmbList);
  g_ShellManager.ClearMediaItemMarks(&m_dabList);
  g_ShellManager.ResetList(&g_DMBWnd.m_list);
}
