#include "photo/photo.h"

#include "com/com.h"
#include "com/imaging.h"
#include "kernel/debug.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/records.h"
#include "shell/views.h"

PhotoController g_PhotoController;
CMediaList g_PhotoBrowseList;
CMediaList g_PhotoSavedList;
CUL2DWindow g_PhotoWnd;
PhotoView g_PhotoView;

namespace {
void ConstructPhoto() { g_PhotoController.m_loader.Init(); }
platform::mfc::StartupRegistration s_row(kRowPhoto, "photo viewer", &ConstructPhoto);
}  // namespace

void CImageLoader::Init() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (m_pFactory) return;
  HRESULT hr = CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&m_pFactory));
  if (FAILED(hr)) {
    platform::DebugPrintf("CoCreateInstance failed, hr: 0x%08x\r\n", unsigned(hr));
    m_pFactory = nullptr;
  }
}

void PhotoView::Init(HWND parent) { CreateScreenWindow(g_PhotoWnd, parent, 0, 0, 800, 480, 32); }
