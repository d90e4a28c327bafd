// What the movie controller's files share: the video rectangles, the popup
// kinds it opens, and small helpers on the frame, the lists and the records.
#pragma once

#include "framework/list_ctrl.h"
#include "kernel/types.h"
#include "mfc/cstring.h"
#include "playback/movie.h"

// Video rectangles as left, top, right, bottom in screen pixels.
constexpr RECT kMovieMainRect{94, 73, 464, 333};
constexpr RECT kMovieHalfRect{408, 107, 796, 383};
constexpr RECT kMovieFullRect{0, 0, 800, 480};
constexpr RECT kMovieHiddenRect{800, 16, 810, 484};

// Popup kinds of the popup message box that movie mode opens.
constexpr UINT kPopupNavoNotice = 0;
constexpr UINT kPopupDmbWarning = 7;
constexpr UINT kPopupSdCardLocked = 12;
constexpr UINT kPopupMovieErrorNext = 13;
constexpr UINT kPopupMovieErrorPrev = 14;
constexpr UINT kPopupMovieErrorNextPip = 15;
constexpr UINT kPopupMovieErrorPrevPip = 16;

namespace movie {
// The main frame, where every movie timer is set.
HWND Frame();
void Arm(UINT id, UINT ms);
void Kill(UINT id);
// The movie window's list control, listing into the browser list.
CDListCtrl& BrowserControl();
// The folder of a list's first entry; empty for an empty list or the roots.
CString FolderOf(CMediaList& list);
CString LastFile();
BOOL LastFileExists();
void RunPopup(UINT kind);
// The movie plays beside the navigation program, or the navigation program is in front.
bool BesideNavigation();
}  // namespace movie
