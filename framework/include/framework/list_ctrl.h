// The scrolling list element: cells of an attached media list laid out by a
// CDListLayout, paged with two scroll buttons and a scroll bar, reporting touches
// by posting configurable message numbers (0 = not posted) to the main window.
// Timers 4-7 of the owner window belong to the list.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "afxwin.h"
#include "framework/button.h"
#include "framework/elements.h"
#include "framework/skin.h"
#include "media/media_list.h"

enum : int {
  LIST_ZONE_ITEM_FIELD = 2001,
  LIST_ZONE_GROUP_FIELD = 2002,
  LIST_ZONE_EXTRA_FIELD = 2003,
  LIST_ZONE_ITEM = 2004,
  LIST_ZONE_GROUP = 2005,
  LIST_ZONE_EXTRA = 2006,
  LIST_ZONE_SCROLL_UP = 2007,
  LIST_ZONE_SCROLL_DOWN = 2008,
  LIST_ZONE_SCROLLBAR = 2009,
  LIST_HIT_PART = 30010,
};

enum : int { LIST_KIND_AUDIO = 1, LIST_KIND_VIDEO = 2, LIST_KIND_PICTURE = 3, LIST_KIND_TEXT = 4 };

enum : UINT_PTR {
  LIST_TIMER_PAGE_DOWN = 4,
  LIST_TIMER_PAGE_UP = 5,
  LIST_TIMER_DECELERATE = 6,
  LIST_TIMER_LONG_PRESS = 7,
};

struct CDListImageField {
  int m_images[3] = {0, 0, 0};  // normal, pressed, selected
  CRect m_rect;
  BYTE m_fromEntry = 0;
  BYTE m_transparent = 0;
  COLORREF m_key = 0;
  BYTE m_visible = 1;
  int m_fixedImage = 0;
  BYTE m_useFixed = 0;
};

// The same state order as an entry's row images (CMediaItem::SetColors), which is
// how the screens give them.
struct CDListTextField {
  CRect m_rect;
  COLORREF m_colors[3] = {0, 0, 0};  // normal, selected, pressed
  CUL2DFontSpec m_font;
  BYTE m_visible = 1;
  void SetColors(COLORREF normal, COLORREF selected, COLORREF pressed) {
    m_colors[0] = normal, m_colors[1] = selected, m_colors[2] = pressed;
  }
};

// An entry's icon i is drawn in icon field i.
struct CDListIconField {
  CRect m_rect;
  BYTE m_visible = 1;
};

struct CDListPart {
  BYTE m_shown = 0;
  CRect m_rect;
  int m_groupColumn = -1;
  int m_backImage = 0;
  COLORREF m_backColor = 0;
  CDListTextField m_text;
  int m_imageFieldCount = 0;
  CDListImageField* m_imageFields = nullptr;
  BYTE m_followsContent = 0;
};

struct CDListGroupItemInfo {
  CRect m_rect;
  int m_index = 0;
};

class CDListLayout {
 public:
  // The layout owns the records; the pointers below are their views. A count outside
  // 0..kMaxFields makes no records.
  static constexpr int kMaxFields = 1024;
  void CreateImageFields(int n);
  void CreateTextFields(int n);
  void CreatePictureFields(int n);  // the icon fields
  int Columns() const { return m_nColumns > 0 ? m_nColumns : 1; }

  int m_nLeadCells = 0;
  int m_nPerPage = 0;
  int m_nColumns = 1;
  BYTE m_bFlag = 0;
  BYTE m_bNumberFiles = 0;
  int m_nScrollMode = 0;
  CRect m_rcCell{1, 1, 1, 1};
  int m_nImageFieldCount = 0;
  CDListImageField* m_imageFields = nullptr;
  int m_nTextFieldCount = 0;
  CDListTextField* m_textFields = nullptr;
  int m_nIconFieldCount = 0;
  CDListIconField* m_iconFields = nullptr;
  CDListPart m_groupPart;
  CDListPart m_extraPart;

 private:
  std::unique_ptr<CDListImageField[]> m_ownImageFields;
  std::unique_ptr<CDListTextField[]> m_ownTextFields;
  std::unique_ptr<CDListIconField[]> m_ownIconFields;
};

struct CDListScrollButton {
  CDListScrollButton() { m_images.Set(0, 0, 0); }
  CRect m_rect;
  CRect m_touchRect;
  CUL2DImageSet m_images;  // released, pressed, at the end
  BYTE m_flag = 0;  // drawn pressed
  BYTE m_transparent = 0;
  COLORREF m_key = 0;
};

struct CDListScrollBar {
  CRect m_rect;
  CRect m_touchRect;
  int m_barImage = -1;
  COLORREF m_barColor = 0;
  CRect m_thumbRect;
  CRect m_trackRect;
  CDListScrollBar() { m_thumbImages.Set(0, 0, 0); }
  CUL2DImageSet m_thumbImages;  // a picture thumb when the first two are both set
  CRect m_thumbImageRect;
  COLORREF m_thumbColor = 0;
  int m_nDecorationCount = 0;
  CDListImageField* m_decorations = nullptr;  // drawn over the bar at their own rectangles
  void CreateDecorations(int n);

 private:
  std::unique_ptr<CDListImageField[]> m_ownDecorations;
};

// Shared by every list of the program: the y of the last press, and the last top index
// sent to the photo window (0 also when nothing was sent).
extern int g_nListLastDownY;
extern int g_nListLastPhotoTop;

class CDListCtrl : public CUL2DElement {
 public:
  CDListCtrl();
  ~CDListCtrl();
  CDListCtrl(const CDListCtrl&) = delete;
  CDListCtrl& operator=(const CDListCtrl&) = delete;

  void SetOwner(CWnd* owner) { m_pOwner = owner; }
  void SetDrawer(CUL2DDrawer* drawer) { m_pDrawer = drawer; }
  void SetMediaList(CMediaList* list) { m_pMediaList = list; }
  void SetVisible(BOOL on) { m_visible = on ? 1 : 0; }
  void SetRect(int x, int y, int w, int h) { m_x = x, m_y = y, m_w = w, m_h = h; }
  void SetFolderClickMsg(UINT m) { m_nFolderClickMsg = m; }
  void SetItemClickMsg(UINT m) { m_nItemClickMsg = m; }
  void SetPhotoWindowMsg(UINT m) { m_nPhotoWindowMsg = m; }
  void SetScrollMode(int mode) { m_layout.m_nScrollMode = mode; }
  void SetOptionNoOp(...) {}
  void SetScrollPadding(int x, int y);
  void SetItemGap(int x, int y) { m_nGapX = x, m_nGapY = y; }
  void SetRootDrives(BYTE sd, BYTE usb) { m_bRootSD = sd, m_bRootUSB = usb; }
  void SetInputDisabled(BOOL on) { m_bInputDisabled = on ? 1 : 0; }
  BOOL IsInputDisabled() const { return m_bInputDisabled; }
  // Row backgrounds of the entries the folder browser builds.
  void SetFolderRowImages(int normal, int selected, int pressed);
  void SetFileRowImages(int normal, int pressed, int selected);
  // Picture icons: the DC an icon's picture token stands for (null: the icon's image is drawn).
  using IconPictureSource = std::function<CDC*(UINT token)>;
  void SetIconPictureSource(IconPictureSource source) { m_iconPictures = std::move(source); }

  int GetItemCount() const;
  CMediaItem* GetItem(int i) const;
  CMediaList* GetMediaList() const { return m_pMediaList; }
  int GetTopIndex() const { return m_nTopIndex; }
  void SetTopIndex(int top) { m_nTopIndex = top; }
  int GetCellWidth() const { return m_layout.m_rcCell.Width() + m_nGapX; }
  int GetCellHeight() const { return m_layout.m_rcCell.Height() + m_nGapY; }
  int GetContentX() const { return m_nContentX; }
  int GetContentY() const { return m_nContentY; }
  int GetGapX() const { return m_nGapX; }
  int GetGapY() const { return m_nGapY; }
  CUL2DMemDC& GetMemDC() { return m_memDC; }

  // Input, with points in window coordinates; each returns FALSE.
  BOOL OnLButtonDown(UINT flags, POINT pt);
  BOOL OnLButtonUp(UINT flags, POINT pt);
  BOOL OnMouseMove(UINT flags, POINT pt);
  BOOL OnLButtonDblClk(UINT flags, POINT pt);
  BOOL OnTimer(UINT_PTR id);
  int HitTest(POINT pt, int* pIndex, int* pField);
  int HitTestFields(POINT pt, int* pIndex, int* pField);
  int HitTestCells(POINT pt, int* pIndex);

  // Scrolling in the scroll modes 1 (cell steps) and 2 (pixels).
  void ScrollStepDown();
  void ScrollStepUp();
  void DragTowardsEnd(int distance);
  void DragTowardsStart(int distance);
  void StopAutoScroll();
  void StartDeceleration();
  void ArmScrollDownTimer();
  void ArmScrollUpTimer();
  // One scroll operation on a worker thread; the list's handlers and drawing take the
  // same lock, and a worker is joined before the next one starts or the list goes.
  BOOL StartDragEndWorker(int distance);
  BOOL StartDragStartWorker(int distance);
  BOOL StartStepDownWorker();
  BOOL StartStepUpWorker();
  void JoinWorker();

  // Paging, selection, sorting and filters.
  int GetPageCount() const;
  int GetRowCount() const;
  int GetPageOfItem(int i) const;
  BOOL IsFirstPage(int i) const { return GetPageOfItem(i) == 0; }
  BOOL IsLastPage(int i) const;
  BOOL ShowPage(CDC* dc, BOOL local, int page);
  int PageAtPoint(int x, int y) const;
  long long ScrollPosAtPoint(int x, int y) const;
  void ClampScroll(BOOL full);
  void SyncTopFromScroll(BOOL groups);
  int TopOfPage(int page) const;
  BOOL GetCellRectOf(CRect base, int index, BOOL onPage, CRect* out) const;
  BOOL GetCellRect(int index, CRect* out) const { return GetCellRectOf(m_layout.m_rcCell, index, FALSE, out); }
  BOOL GetCellRectOnPage(int index, CRect* out) const { return GetCellRectOf(m_layout.m_rcCell, index, TRUE, out); }
  BOOL SelectItem(int i, BOOL redraw);
  int GetSingleSelection() const;
  int CountSelected() const;
  void ClearSelection(BOOL redraw);
  void SelectAllFiles(BOOL redraw);
  BOOL AreAllFilesSelected() const;
  BOOL ContainsFileNamed(const CMediaItem* item) const;
  BOOL Sort();
  BOOL SortWith(const std::function<int(const CMediaItem*, const CMediaItem*)>& compare);
  static int CompareEntries(const CMediaItem* a, const CMediaItem* b);
  // Sorts a media list in CompareEntries' order (the list control's sort), equal entries keeping theirs.
  static void SortEntries(CMediaList& list);
  BOOL IsFileOfKind(const CString& name, int kind) const;
  static BOOL HasExtension(const CString& name, const CString& ext);
  static BOOL IsExcludedFolderName(const CString& path, const CString& name);
  static BOOL IsExcludedScanPath(const CString& path);
  BOOL AddItem(const CMediaItem* item, BOOL redraw);
  BOOL RemoveItem(int i, BOOL redraw);
  void Clear(BOOL redraw);
  BOOL MoveSelectedUp(int i);
  BOOL MoveSelectedDown(int i);
  void ScrollCurrentIntoView(int n, BOOL redraw);
  BOOL IsCurrentItemShown() const;
  void ResetScroll() { m_nScrollPos = 0, m_nTopIndex = 0, m_nRowShift = 0, m_nGroupsHeight = 0; }
  // Forwards to the media list.
  int GetCurrentPosition() const;
  int GetCurrentItemIndex() const;
  void SetCurrentItem(int p);
  int NextItem();
  int PrevItem();
  void BuildPlayOrder(BOOL shuffle);
  static BOOL AllEntriesUnassigned(const CMediaList* list);

  // Folder browsing: "" is the virtual root of the storage volumes. Like the handlers and the
  // drawing, the browser takes the list's lock before its media list's: never call it holding the latter.
  BOOL BrowseFolder(const CString& folder, BOOL setTop, BOOL redraw);
  BOOL ListAllFiles(const CString& root, BOOL redraw);
  int FindEntryByText(const CString& text, BOOL ignoreCase) const;
  // Sets *found when a visible file of the list's kind lies in the tree; never clears it.
  void FolderHasMediaFiles(const CString& folder, BYTE* found) const;
  // The browser lists a folder only on the way to one of these roots.
  void AddRootPath(const CString& path);
  void RemoveRootPath(const CString& path);
  CString GetCurrentFolder() const { return m_strFolder; }
  BOOL IsTopFolder(const CString& path) const;
  BOOL IsAtTopFolder() const { return IsTopFolder(GetCurrentFolder()); }
  static CString BuildChildPath(const CString& base, const CString& name);
  BOOL IsOnRootPath(const CString& path) const;
  static BOOL PathExists(const CString& path);
  BOOL AddFolderEntry(const CString& name);
  BOOL AddFileEntry(const CString& name);
  // The same with the entry's path (BuildChildPath of the current folder and name) made already.
  BOOL AddFolderEntryAt(const CString& name, CString path);
  BOOL AddFileEntryAt(const CString& name, CString path);
  BOOL AddSdDiskEntry();
  BOOL AddUsbDiskEntry();
  BOOL AddTreeFiles(const CString& folder);

  void DrawBackground(CDC* dc);
  // The full paint through an off-screen surface, blitted to dc at the list rectangle.
  void Draw(CDC* dc);
  void DrawFromTop(CDC* dc, int top);
  void DrawToMemDC();
  // Background, entries and (withScrollParts) scroll parts straight into dc;
  // local: dc's origin is the list's top-left corner.
  void DrawInto(CDC* dc, BOOL local, BOOL withScrollParts);
  void DrawItems(CDC* dc, BOOL local, int top = 0);
  BOOL DrawItem(CDC* dc, BOOL local, int index, BOOL selected, BOOL pressed);
  BOOL DrawItemAt(CDC* dc, BOOL local, int index);
  BOOL EraseItem(CDC* dc, BOOL local, int index);
  BOOL DrawPart(CDC* dc, BOOL local, CDListPart part, int index, const CString& text, BOOL selected, BOOL pressed);
  void DrawTextField(CDC* dc, int index, const CString& text, CRect r, CUL2DFontSpec font);
  void DrawScrollBar(CDC* dc, BOOL local, int page);
  void DrawScrollUpButton(CDC* dc, BOOL local, BOOL pressed);
  void DrawScrollDownButton(CDC* dc, BOOL local, BOOL pressed);
  void RedrawEntryIcon(int index);
  void DrawEntryIcon(CDC* dc, int index, BOOL shift);
  void SendSelectionToPhotoWindow(int top, int direction);

  int m_nTopIndex = 0;
  int m_nPressZone = -1;
  int m_nPressIndex = -1;
  int m_nPressField = 0;
  BYTE m_bRootSD = 0, m_bRootUSB = 0;
  CString m_strTopFolder, m_strFolder;
  long long m_nScrollPos = 0;
  int m_nContentX = 0, m_nContentY = 0;
  int m_nGapX = 0, m_nGapY = 0;
  int m_nRowShift = 0;
  int m_nGroupsHeight = 0;
  int m_nScrollStep = 10;
  int m_nDragDelta = 0;
  std::vector<CDListGroupItemInfo> m_vecGroups;
  BYTE m_bGroupShiftPending = 0;
  CPoint m_ptDragAnchor, m_ptDragStart, m_ptDragNow;
  BYTE m_bAutoScroll = 0, m_bScrollingDown = 0, m_bScrollingUp = 0, m_bDecelerate = 0;
  UINT m_dwDragTick = 0;

  UINT m_nFolderClickMsg = 0, m_nItemLeaveMsg = 0, m_nItemPressMsg = 0, m_nItemClickMsg = 0;
  UINT m_nGroupLeaveMsg = 0, m_nGroupPressMsg = 0, m_nGroupClickMsg = 0;
  UINT m_nExtraLeaveMsg = 0, m_nExtraPressMsg = 0, m_nExtraClickMsg = 0;
  UINT m_nItemFieldDownMsg = 0, m_nItemFieldUpMsg = 0, m_nGroupFieldDownMsg = 0, m_nGroupFieldUpMsg = 0;
  UINT m_nExtraFieldDownMsg = 0, m_nExtraFieldUpMsg = 0, m_nPhotoWindowMsg = 0;
  UINT m_nScrollDownPressMsg = 0, m_nScrollUpPressMsg = 0, m_nScrollBarPressMsg = 0;
  UINT m_nPageChangeMsg = 0, m_nDoubleClickMsg = 0, m_nLongPressMsg = 0;
  BYTE m_bLeavePosted = 0;
  BYTE m_bDoubleClick = 0;
  int m_nLongPressIndex = -1;
  UINT m_nScrollEndMsg = 0;
  BYTE m_bInputDisabled = 0;
  UINT m_dwDownTick = 0;
  int m_nPageCount = 0, m_nCurPage = 0;
  CWnd* m_pOwner = nullptr;
  UINT m_armedTimers = 0;  // bit per timer id the list set on its owner and has not killed
  CUL2DDrawer* m_pDrawer = nullptr;
  CMediaList* m_pMediaList = nullptr;
  CUL2DMemDC m_memDC;
  BYTE m_bNoPressRedraw = 0;
  CDListLayout m_layout;
  CDListScrollButton m_btnScrollUp, m_btnScrollDown;
  CDListScrollBar m_scrollBar;
  int m_folderRowImages[3] = {0, 0, 0};  // normal, selected, pressed
  int m_fileRowImages[3] = {0, 0, 0};    // normal, pressed, selected
  COLORREF m_crBack = 0;
  int m_nBackImage = -1;
  int m_nKind = 0;
  BYTE m_bShowExtra = 0;
  BYTE m_bPressMsgs = 0;
  BYTE m_bExtraRow = 0;
  std::vector<CString> m_vecRootPaths;

 private:
  class Guard;
  void Post(UINT msg, WPARAM w, LPARAM l) const;
  void ArmTimer(UINT_PTR id, UINT ms);
  void StopTimer(UINT_PTR id);
  void ReleasePressFeedback();
  void RedrawNow();
  void TurnPage(int page, int direction);
  void StartWorker(int op, int distance);
  static UINT WorkerProc(LPVOID list);
  long long ContentHeight(BOOL full) const;
  int VisibleHeight() const;
  CRect CellRect(int i) const;
  CRect FieldRect(const CDListImageField& f, int row) const;
  CRect PlaceForEntry(CRect r, int index, BOOL local) const;
  BOOL StartsGroup(int index, CString* text) const;
  int WalkGroupsFor(CRect* r, POINT pt, bool needX, int* headerIndex) const;
  void DrawImageIn(CDC* dc, int id, const CRect& r);
  void DrawKeyedImage(CDC* dc, int id, const CRect& r, BYTE transparent, COLORREF key);
  void DrawImageFields(CDC* dc, const CMediaItem& item, int index, BOOL local, BOOL withRowShift, BOOL selected,
                       BOOL pressed);
  void DrawButton(CDC* dc, BOOL local, const CDListScrollButton& b, BOOL pressed, BOOL atEnd);
  void DrawIcons(CDC* dc, const CMediaItem& item, int index, BOOL local, BOOL withRowShift, int firstOnly);
  bool InList(POINT pt) const;
  bool InListLessBar(POINT pt) const;

  mutable CRITICAL_SECTION m_lock;  // the worker entry points against the UI thread
  CWinThread* m_worker = nullptr;
  int m_workerOp = 0, m_workerDistance = 0;
  IconPictureSource m_iconPictures;
};

// Holds the list's lock and then its media list's for a scope: scan workers may add entries
// while a handler holds an entry. Both are recursive, so handlers may call each other.
class CDListCtrl::Guard {
 public:
  explicit Guard(const CDListCtrl& list) : m_list(list) {
    EnterCriticalSection(&m_list.m_lock);
    m_media = m_list.m_pMediaList;
    if (m_media) m_media->Lock();
  }
  ~Guard() {
    if (m_media) m_media->Unlock();
    LeaveCriticalSection(&m_list.m_lock);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  const CDListCtrl& m_list;
  const CMediaList* m_media = nullptr;
};
