/*
 * Keeps the services a scan found and carries them to and from a pair of text files, a short
 * header and a longer list of records. Records enter through AddChannel, from a loaded file or
 * from a caller, and are copied into the full list and, by type, into the DAB, DMB or data list.
 * LinkTpegData then ties DMB entries to data services. Selection works through two current
 * indexes, one per list, which the header file also stores. OpenChannelFiles picks the file pair
 * by mode and has to come before loading, saving or deleting, since these use the paths it leaves
 * in the object.
 */
#include "tdmb/filter_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/files.h"
#include "kernel/strings.h"
#include "kernel/text.h"
#include "tdmb/tdmb_base.h"
#include "tdmb/tdmb_messages.h"
#include "tdmb/ts_player.h"
#include "tdmb/ts_wrappers.h"


const TDMB_PREFERENCE g_TDMBPreferenceTable[3] = {{u"KBS", 4}, {u"MBC", 2}, {u"YTN", 0}};

const WCHAR kTdmbChannelHeaderFile[] = u"\\DataStorage\\TDmbCh_HR640_V1030K.dat";
const WCHAR kTdmbChannelRecordsFile[] = u"\\DataStorage\\TDScan_HR640_V1030K.dat";
const WCHAR kTpegChannelHeaderFile[] = u"\\DataStorage\\TPegCh_HR640_V1030K.dat";
const WCHAR kTpegChannelRecordsFile[] = u"\\DataStorage\\TPScan_HR640_V1030K.dat";

namespace {

// Counts up to the first zero byte but stops at 20, because a label that fills the array has no
// terminator: "KBS" gives 3, a full label 20.
size_t LabelLength(const char (&label)[20]) {
  size_t n = 0;
  while (n < 20 && label[n] != 0) ++n;
  return n;
}

// The length goes along explicitly, so the conversion does not depend on a terminator that a full
// label lacks.
std::u16string LabelText(const char (&label)[20]) {
  return platform::AcpToWide(std::string_view(label, LabelLength(label)));
}

// Refuses both ends: -1, which marks an item without a data service, and an index equal to size,
// as for any index into an empty list.
bool InList(int index, size_t size) { return index >= 0 && size_t(index) < size; }

// Far more than the channels a band holds take: a larger file is no channel file.
constexpr size_t kMaxChannelFile = 4 << 20;

// Reads a whole file of the device; false when it does not open or is larger than kMaxChannelFile.
bool ReadWholeFile(const WCHAR* path, std::string* out) {
  out->clear();
  if (platform::ReadDeviceFile(path, *out, kMaxChannelFile)) return true;
  out->clear();
  return false;
}

// A cursor over the lines of a channel file; every read fails once the text
// ends or a field does not convert.
class LineReader {
 public:
  // The text is not copied. It must outlive the reader and the views that Line and Bytes hand out.
  LineReader(const char* text, size_t size) : m_p(text), m_end(text + size) {}

  // A last line without a line feed still counts as a line, while a line feed at the very end of
  // the text does not produce an extra empty one.
  bool Line(std::string_view* line) {
    if (m_p >= m_end) return false;
    const char* eol = static_cast<const char*>(std::memchr(m_p, '\n', size_t(m_end - m_p)));
    const char* stop = eol ? eol : m_end;
    *line = std::string_view(m_p, size_t(stop - m_p));
    // Accepts files with CR LF line ends as well; the CR would otherwise stay part of the field.
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    m_p = eol ? eol + 1 : m_end;
    return true;
  }
  // Takes exactly one line as one number. Blanks may follow the digits, but anything else after
  // them fails, so "12 " gives 12 and "12a" in base 10 is refused. The line is used up even when
  // the conversion fails.
  bool Number(long long* value, int base) {
    std::string_view line;
    if (!Line(&line) || line.empty() || line.size() > 24) return false;
    // strtoll needs a terminated string, and the view points into the middle of the file text.
    std::string text(line);
    char* end = nullptr;
    // strtoll reports overflow through errno and does not reset it on success, so an old value
    // would look like a failure here.
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, base);
    if (end == text.c_str() || errno != 0) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != 0) return false;
    *value = v;
    return true;
  }
  bool Int(int* value) {
    long long v;
    if (!Number(&v, 10) || v < INT32_MIN || v > INT32_MAX) return false;
    *value = int(v);
    return true;
  }
  // Goes through a 64-bit value because identifiers use all 32 bits: f1e00448 is above INT32_MAX
  // and would fail in Int.
  bool Hex(DWORD* value) {
    long long v;
    if (!Number(&v, 16) || v < 0 || v > 0xFFFFFFFFLL) return false;
    *value = DWORD(v);
    return true;
  }
  // n bytes as they are, then the line feed after them.
  bool Bytes(size_t n, std::string_view* bytes) {
    // Compares with what is left before moving, so a length larger than the rest of the file fails
    // instead of running past the end.
    if (size_t(m_end - m_p) < n) return false;
    *bytes = std::string_view(m_p, n);
    m_p += n;
    if (m_p < m_end && *m_p == '\r') ++m_p;
    if (m_p < m_end && *m_p == '\n') ++m_p;
    return true;
  }

 private:
  const char* m_p;
  const char* m_end;
};

// Reads the fields in the order FormatChannelRecords writes them; the two must change together.
// Values go straight into *c, so after a failure it is partly filled and the caller has to drop
// it.
bool ReadRecord(LineReader& in, TDMB_CHANNEL* c) {
  TDMB_ENSEMBLE& e = c->Ensemble;
  int length = 0, objType = 0;
  std::string_view label;
  if (!in.Hex(&e.Ensemble_Id) || !in.Int(&e.Ensemble_Band) || !in.Int(&e.Ensemble_Freq) ||
      !in.Hex(&e.Service_Id) || !in.Int(&length) || length < 0 || !in.Bytes(size_t(length), &label) ||
      !in.Int(&e.Channel_Id) || !in.Int(&e.Channel_Type) || !in.Int(&e.Channel_BitRate) || !in.Int(&objType) ||
      !in.Int(&c->CH_Config) || !in.Int(&c->SamplingFreq))
    return false;
  // A stated length above 20 is skipped over in full, but just the first 20 bytes are kept. A
  // shorter label relies on the caller having zeroed the record, which supplies its terminator.
  std::memcpy(e.Label, label.data(), std::min<size_t>(label.size(), sizeof e.Label));
  c->ObjType = BYTE(objType);
  return true;
}

}  // namespace

// The label is preceded by its length, so it may contain line feeds without upsetting the lines
// after it. "KBS" is written as a line "3" and then a line "KBS". The reserved bytes are not
// written and come back as zero.
std::string FormatChannelRecords(const std::vector<TDMB_CHANNEL*>& channels) {
  std::string out = "300\n";
  char line[64];
  for (const TDMB_CHANNEL* c : channels) {
    const TDMB_ENSEMBLE& e = c->Ensemble;
    size_t n = LabelLength(e.Label);
    std::snprintf(line, sizeof line, "%x\n%d\n%d\n%x\n%d\n", e.Ensemble_Id, e.Ensemble_Band, e.Ensemble_Freq,
                  e.Service_Id, int(n));
    out += line;
    out.append(e.Label, n);
    std::snprintf(line, sizeof line, "\n%d\n%d\n%d\n%d\n%d\n%d\n", e.Channel_Id, e.Channel_Type, e.Channel_BitRate,
                  int(c->ObjType), c->CH_Config, c->SamplingFreq);
    out += line;
  }
  return out;
}

// Appends to *out without clearing it. A file of another version yields that version and no
// records; -1 means that not even the version line converted.
int ParseChannelRecords(const char* text, size_t size, int count, std::vector<TDMB_CHANNEL>* out) {
  LineReader in(text, size);
  int version = 0;
  if (!in.Int(&version)) return -1;
  if (version != TDMB_CHANNEL_FILE_VERSION) return version;
  for (int i = 0; i < count; ++i) {
    TDMB_CHANNEL c{};
    // A bad field leaves the cursor somewhere inside a record, so reading ends here; the records
    // completed before it stay in *out.
    if (!ReadRecord(in, &c)) break;
    out->push_back(c);
  }
  return version;
}

CFilterData::CFilterData() {
  std::memset(m_szScanFile, 0, sizeof m_szScanFile);
  std::memset(m_szChFile, 0, sizeof m_szChFile);
}

CFilterData::~CFilterData() = default;

// Makes separate copies for the full list and for the type's own list, so a later change to one
// does not reach the other. A record of a type other than 1, 2 or 3 is kept in mChannels alone.
BOOL CFilterData::AddChannel(const TDMB_CHANNEL* record, BOOL notify) {
  mChannels.push_back(new TDMB_CHANNEL(*record));
  int n = int(mChannels.size());
  int type = record->Ensemble.Channel_Type;
  if (type == 1 || type == 2) {
    // n - 1 is the place of the copy just added: the third service gets iChIDX 2. The data link
    // starts at -1 and is set by LinkTpegData.
    auto* item = new __TDMB_ITEM_INFO{n - 1, -1, *record};
    (type == 1 ? mDABInfo : mDMBInfo).push_back(item);
    if (notify && m_hNotifyWnd) {
      WPARAM code = type == 1 ? TDMB_SCAN_DAB_ADDING_CHANNEL : TDMB_SCAN_DMB_ADDING_CHANNEL;
      // The label is queued before the message goes out, so it is already there when the window
      // handles the code.
      g_TDMBAddedLabels.Push(code, LabelText(record->Ensemble.Label));
      SendNotifyTdmbMsg(m_hNotifyWnd, code, 0);
    }
  } else if (type == 3) {
    mDataChannels.push_back(new TDMB_CHANNEL(*record));
  }
  return 1;
}

// Each list holds its own allocations from AddChannel, so the four loops free nothing twice.
// Pointers taken from the lists, such as a CurrentItem result, are invalid afterwards.
void CFilterData::ClearChannels() {
  for (TDMB_CHANNEL* c : mChannels) delete c;
  for (TDMB_CHANNEL* c : mDataChannels) delete c;
  for (__TDMB_ITEM_INFO* i : mDMBInfo) delete i;
  for (__TDMB_ITEM_INFO* i : mDABInfo) delete i;
  mChannels.clear();
  mDataChannels.clear();
  mDMBInfo.clear();
  mDABInfo.clear();
  m_nChannelCount = 0;
  mDABChannelIndex = 0;
  mDMBChannelIndex = 0;
}

// Joins by frequency: a TPEG service at place 3 of mDataChannels sets iDataIDX to 3 in every DMB
// entry on the same frequency. With two TPEG services on one frequency the later one wins. Returns
// 1 when at least one entry was linked. DAB entries are not touched and keep their -1.
BOOL CFilterData::LinkTpegData() {
  BOOL linked = 0;
  for (size_t i = 0; i < mDataChannels.size(); ++i) {
    const TDMB_ENSEMBLE& data = mDataChannels[i]->Ensemble;
    if (data.Service_Id != TDMB_TPEG_SERVICE_A && data.Service_Id != TDMB_TPEG_SERVICE_B) continue;
    for (size_t j = 0; j < mDMBInfo.size(); ++j) {
      if (mDMBInfo[j]->Ch.Ensemble.Ensemble_Freq != data.Ensemble_Freq) continue;
      mDMBInfo[j]->iDataIDX = int(i);
      DbgPrintColor(102, u"iDataCnt = %d, mDMBInfo[%d]->iDataIDX = %d", int(i), int(j), int(i));
      linked = 1;
    }
  }
  return linked;
}

// The mode is looked at here and the paths stay in the object, so after a change of mode the old
// pair remains in use until this is called again.
BOOL CFilterData::OpenChannelFiles(BOOL notify) {
  std::memset(m_szScanFile, 0, sizeof m_szScanFile);
  std::memset(m_szChFile, 0, sizeof m_szChFile);
  bool tpeg = g_TDMBState.IsTpegOnlyMode();
  wcscpy(m_szChFile, tpeg ? kTpegChannelHeaderFile : kTdmbChannelHeaderFile);
  wcscpy(m_szScanFile, tpeg ? kTpegChannelRecordsFile : kTdmbChannelRecordsFile);
  return LoadChList(notify);
}

// Returns 1 even when the file is absent or has another version. The caller sees this by the
// count, which ClearChannels has set to 0 beforehand.
BOOL CFilterData::LoadChHeader() {
  std::string text;
  if (!ReadWholeFile(m_szChFile, &text)) return 1;
  LineReader in(text.data(), text.size());
  if (!in.Int(&m_nVersion) || m_nVersion != TDMB_CHANNEL_FILE_VERSION) return 1;
  // A field that does not convert ends the header; those before it are kept.
  in.Int(&m_nBandCode) && in.Int(&m_nBandWord) && in.Int(&m_nChannelCount) && in.Int(&mDABChannelIndex) &&
      in.Int(&mDMBChannelIndex);
  return 1;
}

// The header has to be read before the records, as its count limits how many are taken: with a
// count of 5, a sixth record in the file is ignored, and without a readable header none is loaded.
BOOL CFilterData::LoadChList(BOOL notify) {
  ClearChannels();
  LoadChHeader();
  std::string text;
  if (ReadWholeFile(m_szScanFile, &text)) {
    std::vector<TDMB_CHANNEL> records;
    m_nVersion = ParseChannelRecords(text.data(), text.size(), m_nChannelCount, &records);
    for (const TDMB_CHANNEL& c : records) AddChannel(&c, notify);
  }
  DbgPrintColor(33, u"[DMB] LoadChList :: mDABInfo - %d, mDMBInfo - %d\r\n", int(mDABInfo.size()),
                int(mDMBInfo.size()));
  // The result tells whether there is a DMB entry to show, not whether loading worked: with DAB
  // entries alone it is 0, though the lists are filled.
  if (mDMBInfo.empty()) return 0;
  // Linking stands first in the condition so that it runs in both modes; a missing link counts as
  // failure just in TPEG-only mode.
  if (!LinkTpegData() && g_TDMBState.IsTpegOnlyMode()) return 0;
  return 1;
}

// LoadChHeader and GetLastChannelIndex read these six numbers by position, so their order is
// fixed. The count comes from mChannels itself, not from m_nChannelCount. Six numbers of at most
// 11 characters and a line feed each make 72, which fits the buffer.
BOOL CFilterData::SaveChHeader() {
  char text[128];
  int n = std::snprintf(text, sizeof text, "%d\n%d\n%d\n%d\n%d\n%d\n", m_nVersion, m_nBandCode, m_nBandWord,
                        int(mChannels.size()), mDABChannelIndex, mDMBChannelIndex);
  // Replaced whole, so a power cut leaves the old header or the new one.
  return platform::ReplaceRecordFile(m_szChFile, text, DWORD(n)) ? 1 : 0;
}

// An empty store removes both files and gives 0, so an earlier list does not come back at the next
// load.
BOOL CFilterData::SaveChList() {
  m_nChannelCount = int(mChannels.size());
  if (m_nChannelCount == 0) {
    DeleteChannelFile();
    DeleteScanFile();
    return 0;
  }
  SaveChHeader();
  std::string records = FormatChannelRecords(mChannels);
  platform::ReplaceRecordFile(m_szScanFile, records.data(), DWORD(records.size()));
  return 1;
}

// Reads the normal mode's header from storage, whatever the current mode, and leaves the loaded
// lists and indexes alone. All six numbers must convert, otherwise the result is -1. Type 1 gives
// the DAB index, the fifth number; other types give the DMB index, the sixth.
int CFilterData::GetLastChannelIndex(int type) {
  std::string text;
  if (!ReadWholeFile(kTdmbChannelHeaderFile, &text)) return -1;
  LineReader in(text.data(), text.size());
  int v[6];
  for (int i = 0; i < 6; ++i)
    if (!in.Int(&v[i])) return -1;
  if (v[0] != TDMB_CHANNEL_FILE_VERSION) return -1;
  return type == 1 ? v[4] : v[5];
}

// The index is stored after all checks, so a refused call leaves both the selection and
// *destination as they were. A null destination just selects.
BOOL CFilterData::SelectChannel(int index, int type, TDMB_CHANNEL* destination) {
  if (type != 1 && type != 2) return 0;
  auto& list = type == 1 ? mDABInfo : mDMBInfo;
  if (!InList(index, list.size())) return 0;
  (type == 1 ? mDABChannelIndex : mDMBChannelIndex) = index;
  if (destination) *destination = list[size_t(index)]->Ch;
  return 1;
}

// Any type other than 1 is looked up in the DMB list. An index outside the list changes nothing
// and gives 0.
BOOL CFilterData::SetCurrentChannelIDX(int iChannelIDX, int type) {
  bool dab = type == 1;
  auto& list = dab ? mDABInfo : mDMBInfo;
  if (!InList(iChannelIDX, list.size())) return 0;
  int entryType = list[size_t(iChannelIDX)]->Ch.Ensemble.Channel_Type;
  DbgPrintColor(33, u"[SetCurrentChannelIDX] iChannelIDX - %d, Channel_Type - %d", iChannelIDX, entryType);
  if (entryType != type) {
    if (!dab) DbgPrintColor(33, u"\n\nmDMBInfo[iChannelIDX]->Ch.Ensemble.Channel_Type != ChannelType\n");
    SetDefaultChannel(0);
  }
  (dab ? mDABChannelIndex : mDMBChannelIndex) = iChannelIDX;
  return 1;
}

// Picks the first entry of the current play mode's list that fits the preference row, and entry 0
// when none does. A row outside 0 to 2 is taken as row 0. The choice also goes into
// m_CurrentChannel.
BOOL CFilterData::SetDefaultChannel(int row) {
  const TDMB_PREFERENCE& pref = g_TDMBPreferenceTable[row >= 0 && row < 3 ? row : 0];
  int mode = g_TDMBState.GetPlayMode();
  // Without a DAB or DMB play mode there is no list to choose from; the call counts as done and
  // changes nothing.
  if (mode != 1 && mode != 2) return 1;
  auto& list = mode == 1 ? mDABInfo : mDMBInfo;
  if (list.empty()) {
    DbgPrintColor(33, u"[%s] Enpty list !!", u"CFilterData::SetDefaultChannel");
    return 0;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const TDMB_ENSEMBLE& e = list[i]->Ch.Ensemble;
    // The low four bits name the broadcaster: an Ensemble_Id of 0xE014 gives 4 and fits row 0.
    if ((e.Ensemble_Id & 0x0F) != pref.lowBits) continue;
    // Television entries must also carry the row's name somewhere in the label; for DAB the bits
    // alone decide.
    if (mode == 2 && LabelText(e.Label).find(pref.name) == std::u16string::npos) continue;
    SelectChannel(int(i), mode, &m_CurrentChannel);
    return 1;
  }
  DbgPrintColor(33, u"[%s] Tpeg channel not found.", u"CFilterData::SetDefaultChannel");
  SelectChannel(0, mode, &m_CurrentChannel);
  return 1;
}

// Looks in the DMB list whenever it has entries and takes the first one that has row 0's low bits
// and is of type 2. When nothing fits, the indexes and *outType stay unchanged and the result is
// 0.
BOOL CFilterData::SetOlnyTpegModeChannel(int* outType) {
  DbgPrintColor(102, u"\nIN FUNCTION SetOlnyTpegModeChannel");
  if (mDMBInfo.empty() && mDABInfo.empty()) return 0;
  bool dab = mDMBInfo.empty();
  auto& list = dab ? mDABInfo : mDMBInfo;
  for (size_t i = 0; i < list.size(); ++i) {
    const TDMB_ENSEMBLE& e = list[i]->Ch.Ensemble;
    if ((e.Ensemble_Id & 0x0F) != g_TDMBPreferenceTable[0].lowBits || e.Channel_Type != 2) continue;
    if (dab) {
      mPrevDABChannelIndex = mDABChannelIndex;
      mDABChannelIndex = int(i);
    } else {
      // The old index is saved before it is overwritten, so the channel in use until now remains
      // known.
      mPrevDMBChannelIndex = mDMBChannelIndex;
      mDMBChannelIndex = int(i);
    }
    if (outType) *outType = e.Channel_Type;
    DbgPrintColor(102, u"\nEND FUNCTION SetOlnyTpegModeChannel");
    return 1;
  }
  return 0;
}

// Follows the chain from current index to list item to iDataIDX to mDataChannels. With
// mDMBChannelIndex 1 and iDataIDX 0 in that item, the identifiers come from mDataChannels[0].
BOOL CFilterData::SetTpegChannel() {
  if (mChannels.empty()) return 0;
  if (g_TDMBState.IsTpegOnlyMode()) g_TsPlayer.SetChannelType(2);
  int type = TsGetChannelType(&g_TDMBState);
  DbgPrintColor(102, u"[%s] GetChannelType() = %d, m_nPlayMode - %d", u"CFilterData::SetTpegChannel", type,
                g_TDMBState.GetPlayMode());
  const __TDMB_ITEM_INFO* item = nullptr;
  if (type == 1) {
    if (!InList(mDABChannelIndex, mDABInfo.size())) {
      DbgPrintColor(42, u"[%s] mDABChannelIndex(%d) is invalid !!", u"CFilterData::SetTpegChannel", mDABChannelIndex);
      return 0;
    }
    item = mDABInfo[size_t(mDABChannelIndex)];
  } else if (type == 2) {
    if (!InList(mDMBChannelIndex, mDMBInfo.size())) {
      DbgPrintColor(42, u"[%s] mDMBChannelIndex(%d) is invalid !!", u"CFilterData::SetTpegChannel", mDMBChannelIndex);
      return 0;
    }
    item = mDMBInfo[size_t(mDMBChannelIndex)];
  } else {
    return 0;
  }
  // A link that names no data service is taken as no link.
  if (!InList(item->iDataIDX, mDataChannels.size())) return 0;
  const TDMB_CHANNEL* data = mDataChannels[size_t(item->iDataIDX)];
  // Reached after every check has passed; a call that gives 0 leaves the identifiers of the
  // previous service in place.
  TpegServiceID = data->Ensemble.Service_Id;
  TpegChannelID = data->Ensemble.Channel_Id;
  DbgPrintColor(102, u"[%s] TpegServiceID = %x", u"CFilterData::SetTpegChannel", TpegServiceID);
  DbgPrintColor(102, u"[%s] TpegChannelID = %x", u"CFilterData::SetTpegChannel", TpegChannelID);
  return 1;
}

// The indexes can come from the header file and the lists from the records file, so they need not
// match; the range is checked at each use. The pointer belongs to the list and lasts until
// ClearChannels.
const __TDMB_ITEM_INFO* CFilterData::CurrentItem(int type) const {
  if (type == 1) return InList(mDABChannelIndex, mDABInfo.size()) ? mDABInfo[size_t(mDABChannelIndex)] : nullptr;
  if (type == 2) return InList(mDMBChannelIndex, mDMBInfo.size()) ? mDMBInfo[size_t(mDMBChannelIndex)] : nullptr;
  return nullptr;
}

// Reports both outcomes to the window too: a tune failure when there is no current entry,
// otherwise the channel's index, even if destination is null.
BOOL CFilterData::GetCurrentChannel(int type, TDMB_CHANNEL* destination) {
  const __TDMB_ITEM_INFO* item = mChannels.empty() ? nullptr : CurrentItem(type);
  if (!item) {
    PostTdmbMsg(m_hNotifyWnd, TDMB_STATUS_NOTIFY, TDMB_TUNE_FAIL);
    return 0;
  }
  if (destination) *destination = item->Ch;
  PostTdmbMsg(m_hNotifyWnd, TDMB_CHANNEL_INFO, type == 1 ? mDABChannelIndex : mDMBChannelIndex);
  return 1;
}

// Play modes other than 1 are treated as DMB. The entry stays in its list even if the new record
// has another type.
BOOL CFilterData::UpdateCurrentChannel(const TDMB_CHANNEL* record) {
  int type = g_TDMBState.GetPlayMode() == 1 ? 1 : 2;
  auto* item = const_cast<__TDMB_ITEM_INFO*>(CurrentItem(type));
  if (!item || !record) return 0;
  // SaveChList writes from mChannels, so its copy has to be updated along with the list item's, or
  // the change would be lost on saving.
  if (InList(item->iChIDX, mChannels.size())) *mChannels[size_t(item->iChIDX)] = *record;
  item->Ch = *record;
  return 1;
}

// Gives 0 for a null destination alone. A wrong type or index gives 1 with an all-zero entry, so
// the result does not tell whether the entry exists.
BOOL CFilterData::GetChannelInfo(int index, TDMB_CHANNEL_ENTRY* destination, int type) {
  if (!destination) return 0;
  std::memset(destination, 0, sizeof *destination);
  if (type != 1 && type != 2) return 1;
  auto& list = type == 1 ? mDABInfo : mDMBInfo;
  if (!InList(index, list.size())) return 1;
  const __TDMB_ITEM_INFO* item = list[size_t(index)];
  const TDMB_ENSEMBLE& e = item->Ch.Ensemble;
  destination->iDataIDX = item->iDataIDX;
  std::u16string label = LabelText(e.Label);
  // At most 63 of the 64 characters are copied; the zeroed last one remains as the terminator.
  size_t n = std::min<size_t>(label.size(), 63);
  std::memcpy(destination->Label, label.data(), n * sizeof(WCHAR));
  destination->Ensemble_Id = e.Ensemble_Id;
  destination->Channel_Id = e.Channel_Id;
  destination->Service_Id = e.Service_Id;
  destination->Ensemble_Freq = e.Ensemble_Freq;
  destination->Channel_Type = e.Channel_Type;
  return 1;
}

int CFilterData::GetChannelCount(int type) {
  if (type == 2) return int(mDMBInfo.size());
  if (type == 1) return int(mDABInfo.size());
  if (type == 3) return int(mDataChannels.size());
  return 0;
}

// Gives the service linked to the current channel in modes 1 and 2, and the first data service in
// any other mode. 888 is returned when there is no such service.
DWORD CFilterData::GetTpegServiceId(int playMode) {
  int data = 0;
  if (playMode == 1 || playMode == 2) {
    const __TDMB_ITEM_INFO* item = CurrentItem(playMode);
    data = item ? item->iDataIDX : -1;
  }
  if (!InList(data, mDataChannels.size())) return 888;
  return mDataChannels[size_t(data)]->Ensemble.Service_Id;
}

// Chooses the data service as GetTpegServiceId does, so both answers describe the same one; 888
// again stands for none.
DWORD CFilterData::GetTpegEnsembleId(int playMode) {
  int data = 0;
  if (playMode == 1 || playMode == 2) {
    const __TDMB_ITEM_INFO* item = CurrentItem(playMode);
    data = item ? item->iDataIDX : -1;
  }
  if (!InList(data, mDataChannels.size())) return 888;
  return mDataChannels[size_t(data)]->Ensemble.Ensemble_Id;
}

// DeleteFileW also fails for a file that does not exist, so 0 can mean there was nothing to
// delete.
BOOL CFilterData::DeleteScanFile() { return DeleteFileW(m_szScanFile) ? 1 : 0; }
BOOL CFilterData::DeleteChannelFile() { return DeleteFileW(m_szChFile) ? 1 : 0; }
