// The scrolling list element: cells of an attached media list laid out by a
// CDListLayout, paged with two scroll buttons and a scroll bar, reporting touches
// by posting configurable message numbers (0 = not posted) to the main window.
// Timers 4-7 of the owner window belong to the list.
#pragma once

#include <functional>
#include <vector>

#include "afxwin.h"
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

struct CDListTextField {
  CRect m_rect;
  COLORREF m_colors[3] = {0, 0, 0};  // normal, pressed, selected
  CUL2DFontSpec m_font;
  BYTE m_visible = 1;
  void SetColors(COLORREF normal, COLORREF pressed, COLORREF selected) {
    m_colors[0] = normal, m_colors[1] = pressed, m_colors[2] = selected;
  }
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
  // The records live as long as the program, like every list.
  void CreateImageFields(int n);
  void CreateTextFields(int n);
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
  CDListImageField* m_iconFields = nullptr;
  CDListPart m_groupPart;
  CDListPart m_extraPart;
};

struct CDListScrollButton {
  CRect m_rect;
  CRect m_touchRect;
  int m_images[3] = {0, 0, 0};  // released, pressed, at the end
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
  int m_thumbImages[3] = {0, 0, 0};
  CRect m_thumbImageRect;
  COLORREF m_thumbColor = 0;
};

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

  int GetItemCount() const;
  CMediaItem* GetItem(int i) const;
  CMediaList* GetMediaList() const { return m_pMediaList; }
  int GetTopIndex() const { return m_nTopIndex; }
  void SetTopIndex(int top) { m_nTopIndex = top; }
  int GetCellWidth() const { return m_layout.m_rcCell.Width() + m_nGapX; }
  int GetCellHeight() const { return m_layout.m_rcCell.Height() + m_nGapY; }

  BOOL OnLButtonDown(UINT flags, POINT pt);
  BOOL OnLButtonUp(UINT flags, POINT pt);
  BOOL OnMouseMove(UINT flags, POINT pt);
  BOOL OnLButtonDblClk(UINT flags, POINT pt);
  BOOL OnTimer(UINT_PTR id);
  int HitTest(POINT pt, int* pIndex, int* pField);

  // Paging, selection, sorting and filters.
  int GetPageCount() const;
  int GetRowCount() const;
  int GetPageOfItem(int i) const;
  BOOL IsFirstPage(int i) const { return GetPageOfItem(i) == 0; }
  BOOL IsLastPage(int i) const;
  int PageAtPoint(int x, int y) const;
  int TopOfPage(int page) const;
  BOOL SelectItem(int i, BOOL redraw);
  int GetSingleSelection() const;
  int CountSelected() const;
  void ClearSelection(BOOL redraw);
  void SelectAllFiles(BOOL redraw);
  BOOL AreAllFilesSelected() const;
  BOOL Sort();
  BOOL SortWith(const std::function<int(const CMediaItem*, const CMediaItem*)>& compare);
  static int CompareEntries(const CMediaItem* a, const CMediaItem* b);
  BOOL IsFileOfKind(const CString& name, int kind) const;
  static BOOL HasExtension(const CString& name, const CString& ext);
  static BOOL IsExcludedFolderName(const CString& path, const CString& name);
  static BOOL IsExcludedScanPath(const CString& path);
  BOOL AddItem(const CMediaItem* item, BOOL redraw);
  BOOL RemoveItem(int i, BOOL redraw);
  void Clear(BOOL redraw);
  void ResetScroll() { m_nScrollPos = 0, m_nTopIndex = 0, m_nRowShift = 0, m_nGroupsHeight = 0; }
  int GetCurrentPosition() const;

  // Folder browsing: "" is the virtual root of the storage volumes.
  BOOL BrowseFolder(const CString& folder, BOOL setTop, BOOL redraw);
  BOOL ListAllFiles(const CString& root, BOOL redraw);
  int FindEntryByText(const CString& text, BOOL ignoreCase) const;
  // Sets *found when a visible file of the list's kind lies in the tree; never clears it.
  void FolderHasMediaFiles(const CString& folder, BYTE* found) const;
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
  BOOL AddTreeFiles(const CString& folder);

  void DrawBackground(CDC* dc);
  // The full paint through an off-screen surface, blitted to dc at the list rectangle.
  void Draw(CDC* dc);
  // Background, entries and (withScrollParts) scroll parts straight into dc;
  // local: dc's origin is the list's top-left corner.
  void DrawInto(CDC* dc, BOOL local, BOOL withScrollParts);
  void DrawItems(CDC* dc, BOOL local);
  BOOL DrawItem(CDC* dc, BOOL local, int index, BOOL selected, BOOL pressed);
  void DrawScrollBar(CDC* dc, BOOL local, int page);
  void DrawScrollUpButton(CDC* dc, BOOL local, BOOL pressed);
  void DrawScrollDownButton(CDC* dc, BOOL local, BOOL pressed);
  void SendSelectionToPhotoWindow(int top, int direction);

  // Shared by every list of the program.
  static int s_lastDownY;
  static int s_lastPhotoTop;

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
  std::vector<CDListGroupItemInfo> m_vecGroups;
  BYTE m_bAutoScroll = 0, m_bScrollingDown = 0, m_bScrollingUp = 0, m_bDecelerate = 0;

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
  BYTE m_bNoPressRedraw = 0;
  CDListLayout m_layout;
  CDListScrollButton m_btnScrollUp, m_btnScrollDown;
  CDListScrollBar m_scrollBar;
  int m_folderRowImages[3] = {0, 0, 0};
  int m_fileRowImages[3] = {0, 0, 0};
  COLORREF m_crBack = 0;
  int m_nBackImage = -1;
  int m_nKind = 0;
  BYTE m_bShowExtra = 0;
  BYTE m_bPressMsgs = 0;
  BYTE m_bExtraRow = 0;
  std::vector<CString> m_vecRootPaths;

 private:
  void Post(UINT msg, WPARAM w, LPARAM l) const;
  void ArmTimer(UINT_PTR id, UINT ms);
  void StopTimer(UINT_PTR id);
  void ReleasePressFeedback();
  void StopAutoScroll();
  void StartDeceleration();
  void RedrawNow();
  void TurnPage(int page, int direction);
  CRect CellRect(int i) const;
  CRect FieldRect(const CDListImageField& f, int row) const;
  CRect PlaceForEntry(CRect r, int index, BOOL local) const;
  void DrawImageIn(CDC* dc, int id, const CRect& r);
  void DrawButton(CDC* dc, BOOL local, const CDListScrollButton& b, BOOL pressed, BOOL atEnd);
  bool InList(POINT pt) const;
  bool InListLessBar(POINT pt) const;
};
