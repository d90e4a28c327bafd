#include "playback/camera.h"

AviPlayCtl g_AviPlayCtl;

void AviPlayCtl::UpdateRenderer(BYTE red, BYTE green, BYTE blue) { m_keyColor = RGB(red, green, blue); }
