// Decodes picture files through CImageLoader::Decode into a W x H surface
// and prints the mean time per decode of each file:
//   bench_image_decode W H REPEAT FILE...
// REPEAT 0 only sets up (the base for peak memory).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/devroot.h"
#include "media/image_loader.h"
#include "mfc/gdiobj.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s W H REPEAT FILE...\n", argv[0]);
    return 2;
  }
  int w = std::atoi(argv[1]), h = std::atoi(argv[2]), repeat = std::atoi(argv[3]);
  char root[] = "/tmp/hu-bench-XXXXXX";
  if (!mkdtemp(root)) return 1;
  std::string dir = std::string(root) + "/device/pics";
  std::system(("mkdir -p '" + dir + "'").c_str());
  platform::SetDeviceRoot(root);
  CImageLoader loader;
  loader.Init();
  CDC surface;
  surface.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateBitmap(w + 2, h + 2, 1, 32, nullptr);
  surface.SelectObject(&bitmap);
  int rc = 0;
  for (int i = 4; i < argc; ++i) {
    std::string name = "p" + std::to_string(i) + ".jpg";
    // A copy inside the root: the device reaches nothing outside it.
    std::error_code e;
    if (!std::filesystem::copy_file(argv[i], dir + "/" + name, e)) return 1;
    std::u16string path = platform::FromUtf8("\\pics\\" + name);
    auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < repeat; ++n)
      if (!loader.Decode(path.c_str(), w, h, 0, &surface, RGB(0, 0, 0), FALSE)) rc = 1;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %.6f\n", argv[i], repeat ? s / repeat : 0.0);
  }
  std::system(("rm -rf '" + std::string(root) + "'").c_str());
  return rc;
}
