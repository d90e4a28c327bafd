// Pixel effects on 24-bit bottom-up DIB sections, in integer arithmetic.
//
// A worker computes Q from two pictures A and B of one size and returns 1, or
// 0 when it refuses them (headers unreadable, formats differ, A not 24 bits in
// one plane, no pixel memory), leaving Q unchanged. Rows are stored rows: row 0
// is the bottom of the picture.
//
// A DC wrapper copies the w x h area of the source DC at (srcX, srcY) (the new
// picture) into A and the same area of the destination at (x, y) (the current
// picture) into B, runs its worker once or once a step, and blits Q to (x, y)
// after each run. Wrappers return 0; a wrapper with fewer than one step draws
// nothing.
#pragma once

#include "gdi/gdi.h"
#include "kernel/types.h"

// Helpers.
HBITMAP CreateDib24(HDC hdc, int width, int height);
bool IsSameDibFormat(const BITMAP& a, const BITMAP& b);

// Workers.
int BlendDibs(HBITMAP a, HBITMAP b, HBITMAP q, UINT level);
int BlendDibsByTable(HBITMAP a, HBITMAP b, HBITMAP q, UINT level);
// Mode 1: TA[A]; any other mode: TB[B].
int FadeDib(HBITMAP a, HBITMAP b, HBITMAP q, UINT level, int mode);
int BrickBlindsDib(HBITMAP a, HBITMAP b, HBITMAP q, int revealed, int segmentWidth, int bandHeight,
                   int segmentCount);
int IrisDib(HBITMAP a, HBITMAP b, HBITMAP q, int cx, int cy, int radius);
int FanWipeDib(HBITMAP a, HBITMAP b, HBITMAP q, int x0, int y0, int angle);
int ZoomDib(HBITMAP a, HBITMAP b, HBITMAP q, int cx, int cy, int zoomedWidth, int zoomedHeight);
int RotateDib(HBITMAP a, HBITMAP b, HBITMAP q, int angle);     // about (400, 245)
int RotateDibAlt(HBITMAP a, HBITMAP b, HBITMAP q, int angle);  // about (400, 246)
int RotateDibAtCentre(HBITMAP a, HBITMAP b, HBITMAP q, int, int, int angle);  // about (400, 240)
int RotoZoomDib(HBITMAP a, HBITMAP b, HBITMAP q, int cx, int cy, int zoomedWidth, int zoomedHeight,
                int angle);

// DC wrappers.
int BlendDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int, int, int, int,
            UINT level);
int BlendDC2(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, DWORD delayMs);
// The same cross-fade, ended early once `stop` (an event) is set: it is looked at before each
// step and the pause between steps waits on it. Returns 1 when stopped, else 0.
int BlendDC2(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, DWORD delayMs,
             HANDLE stop);
int BlendDCOnce(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, UINT level);
int FadeDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, UINT level);
int FadeThroughBlackDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps,
                       DWORD delayMs);
int BrickBlindsDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, int,
                  int segments, DWORD delayMs);
int IrisDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, BOOL open, int steps,
           DWORD delayMs);
int FanWipeDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, DWORD delayMs);
int ZoomOutDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, DWORD delayMs);
int RunActionEffect(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps);
int RotoZoomDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, DWORD delayMs);
// Copies the pw x ph area of the source at (x, y) into A at (px, py), turns A
// and draws it over the destination with black transparent.
int DrawRotatedDC(HDC dest, int x, int y, int w, int h, HDC src, int px, int py, int pw, int ph, int angle);
int DrawRotatedDCAlt(HDC dest, int x, int y, int w, int h, HDC src, int px, int py, int pw, int ph,
                     int angle);
// The part of the destination either may draw on (empty when nothing).
RECT RotatedDCArea(int x, int y, int w, int h, int px, int py, int pw, int ph, int angle, bool alt);

// Tint and screen copy.
extern COLORREF g_ColorRamp[256];
void BuildColorRamp(COLORREF col0, COLORREF col1);
// A new 32-bit bottom-up picture (caller frees), or null; the picture is not changed.
HBITMAP TintDib(HBITMAP picture, double percent);
// The body of CUL2DWindow::DrawTintedScreen: the source must be a memory DC;
// draws nothing when it has no picture selected or tinting fails.
void DrawTintedScreen(HDC src, COLORREF col0, COLORREF col1, double percent, HDC dest, const RECT& area,
                      int x, int y);
// A new bitmap of that part of the screen clamped to the screen, or null when empty.
HBITMAP CaptureScreenRect(const RECT* rect);
