// Draws the default skin: one picture per distinct image path, three themes, and a contact sheet.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "companions.h"
#include "framework/skin.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "paint.h"
#include "popup_pictures.h"
#include "screens_pictures.h"
#include "shell_pictures.h"

namespace {

// Owns a picture that GDI can draw on through dc while the painters write the same pixels through
// bits. It frees its handles itself, so it is handed around by pointer and reference.
struct Canvas {
  int w, h;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  Canvas(int width, int height) : w(width), h(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // The negative height makes the rows run top down, so pixel (x, y) is bits[y * w + x]. At 32
    // bits a pixel no row needs padding, which lets w serve as the stride.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    // The bitmap has to leave the device context before it is deleted, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  CDC& Dc() { return *CDC::FromHandle(dc); }
  // Coordinates are not checked here: x must lie in 0..w-1 and y in 0..h-1. The mask drops the top
  // byte, which holds no colour.
  COLORREF At(int x, int y) const { return platform::gdi::ColorFromPixel(bits[y * w + x] & 0xFFFFFF); }
};

// Builds a whole uncompressed BMP file in memory: 54 bytes of headers, then the rows bottom up in
// blue, green, red order. Header fields not set here stay zero from the string's initial fill, and
// so do the padding bytes at the end of a row.
std::string Bmp24(const Canvas& c) {
  // Rows in a BMP are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) &
  // ~3 gives 16.
  int stride = (c.w * 3 + 3) & ~3;
  uint32_t size = uint32_t(stride * c.h);
  std::string out(54 + size, '\0');
  // BMP numbers are little-endian, so the bytes are placed one by one and the host's byte order
  // does not matter: 0x1234 is stored as 34 12 00 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  out[0] = 'B', out[1] = 'M';
  put32(2, 54 + size), put32(10, 54), put32(14, 40), put32(18, uint32_t(c.w)), put32(22, uint32_t(c.h));
  out[26] = 1, out[28] = 24;
  put32(34, size);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      COLORREF col = c.At(x, y);
      // The header's positive height means the bottom row comes first, so y is flipped. In a 5x2
      // picture, pixel (1, 0) lands at 54 + 1 * 16 + 3 = 73.
      size_t at = 54 + size_t(c.h - 1 - y) * stride + size_t(x) * 3;
      out[at] = char(GetBValue(col)), out[at + 1] = char(GetGValue(col)), out[at + 2] = char(GetRValue(col));
    }
  return out;
}

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative values, which a plain char may hold
  // for bytes of UTF-8 text.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void DrawText(Canvas& c, const std::u16string& text, RECT r, int height, COLORREF colour, UINT format) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = 700;
  lf.lfQuality = 4;
  skingen::UseSkinFace(lf);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, colour);
  DrawTextW(c.dc, text.c_str(), int(text.size()), &r, format);
  // The old font goes back first, so that the new one is no longer in use when it is deleted.
  SelectObject(c.dc, old);
  DeleteObject(font);
}

// The size of a picture and its painting, from the file that draws it; false when none does.
bool Draw(const std::string& path, std::unique_ptr<Canvas>& canvas) {
  // Main\main_bg.bmp splits into the folder "main" and the name "main_bg.bmp". A path without a
  // backslash gives the whole path for both, because rfind's npos plus 1 wraps to 0.
  const std::string lower = Lower(path), folder = lower.substr(0, lower.find('\\')),
                    name = lower.substr(lower.rfind('\\') + 1);
  int w = 0, h = 0;
  auto make = [&] { canvas = std::make_unique<Canvas>(w, h); return canvas.get(); };
  // The first group whose size call knows the path decides the outcome: if its painter returns
  // false, so does this function, and the later groups are not tried. The order of these tests
  // therefore settles which one draws a path known to several.
  if (skingen::ShellPictureSize(lower, &w, &h)) return skingen::PaintShellPicture(make()->dc, canvas->bits, w, h, lower);
  if (PopupPictureSize(lower, &w, &h)) return PaintPopupPicture(make()->dc, canvas->bits, w, h, lower);
  if (skingen::ScreensPictureSize(folder, name, &w, &h))
    return skingen::PaintScreensPicture(make()->dc, canvas->bits, w, h, folder, name);
  // Companion pictures are found by file name alone, so the folder plays no part in which picture
  // is drawn.
  if (CompanionPictureSize(name, &w, &h)) return PaintCompanionPicture(make()->dc, w, h, name);
  return false;
}

// Makes every folder on the way to a device file, keeping the spelling of those that exist.
bool MakeFolders(const std::string& devicePath) {
  // Starting at 1 skips the leading backslash, and the part after the last one is taken as the
  // file and not created. For \ResidentFlash\System\VNR.ttf the steps are \ResidentFlash and
  // \ResidentFlash\System. Parents come first because create_directory makes a single level.
  for (size_t at = devicePath.find('\\', 1); at != std::string::npos; at = devicePath.find('\\', at + 1)) {
    platform::ResolvedPath folder = platform::ResolveDevicePath(platform::FromUtf8(devicePath.substr(0, at)));
    if (folder.status != platform::PathStatus::Ok) return false;
    std::error_code ec;
    if (!folder.exists && !std::filesystem::create_directory(folder.hostPath, ec)) return false;
  }
  return true;
}

// A finished picture waiting to be written. Its size is kept beside the encoded bytes because the
// contact sheet scales by it after the canvas is gone.
struct Made {
  int id;
  std::string path;
  std::string bytes;
  int w, h;
};

// Whether a file can be made at `host`: tried before any drawing, so a bad target fails at once.
bool CanWrite(const std::string& host) {
  const bool existed = std::filesystem::exists(host);
  // Append mode leaves the contents of an existing file alone, while a missing file is created
  // empty and removed again below.
  bool ok = std::ofstream(host, std::ios::binary | std::ios::app).good();
  if (ok && !existed) std::filesystem::remove(host);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments are checked before the root is taken, which makes the root when it is missing.
  std::string sheet;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The value of either option is skipped here, and the root itself is left to TakeRootArgument.
    // An option that comes last without its value fails this test and ends in the usage message.
    if ((a == "--sheet" || a == "--root") && i + 1 < argc) {
      if (a == "--sheet") sheet = argv[i + 1];
      ++i;
    } else if (a.rfind("--root=", 0) != 0) {
      std::fprintf(stderr, "usage: skingen [--root DIR] [--sheet FILE.png]\n");
      return 2;
    }
  }
  if (!sheet.empty() && !CanWrite(sheet)) {
    std::fprintf(stderr, "skingen: cannot write %s\n", sheet.c_str());
    return 1;
  }
  platform::TakeRootArgument(argc, argv);
  if (std::string why = platform::DeviceRootProblem(); !why.empty()) {
    std::fprintf(stderr, "skingen: cannot use the root %s: %s\n", platform::DeviceRoot().c_str(), why.c_str());
    return 1;
  }
  // The probe's name is never kept on disk: it makes MakeFolders create the Images folder, and
  // CanWrite then tries a file there and removes it.
  const std::string probe = "\\ResidentFlash\\System\\Images\\skingen.probe";
  platform::ResolvedPath images =
      MakeFolders(probe) ? platform::ResolveDevicePath(platform::FromUtf8(probe)) : platform::ResolvedPath{};
  if (images.status != platform::PathStatus::Ok || !CanWrite(images.hostPath)) {
    std::fprintf(stderr, "skingen: cannot write the pictures under %s\n", platform::DeviceRoot().c_str());
    return 1;
  }

  // Every distinct path, with the per-theme records for all three themes.
  static const char* kThemeFolders[] = {"Main\\", "Main2\\", "Main3\\"};
  static const char* kBrand[] = {"main_bi.bmp", "main_bi_blue.bmp", "main_bi_red.bmp"};
  // The position in this table is the picture's id, so the order matters, and the 28 in the loop
  // below must match the number of entries.
  static const char* kThemeFiles[] = {
      "main_avin_nor.bmp", "main_avin_sel.bmp", "main_bg.bmp", "main_dmb_nor.bmp", "main_dmb_sel.bmp",
      "main_movie_nor.bmp", "main_movie_sel.bmp", "main_music_nor.bmp", "main_music_sel.bmp", "main_navi_nor.bmp",
      "main_navi_sel.bmp", "main_picture_nor.bmp", "main_picture_sel.bmp", "main_setting_nor.bmp",
      "main_setting_sel.bmp", "main_lcdoff_nor.bmp", "main_lcdoff_sel.bmp", "main_voyra_nor.bmp",
      "main_voyra_sel.bmp", "main_home_nor.bmp", "main_home_sel.bmp", "main_comp_nor.bmp", "main_comp_sel.bmp",
      "main_recent_nor.bmp", "main_recent_sel.bmp", "main_add_nor.bmp", "main_add_sel.bmp", "main_clock_bg.bmp"};
  // Order counts: when a path occurs more than once, its first entry is the one drawn, and that
  // entry's id appears on the contact sheet.
  std::vector<std::pair<int, std::string>> wanted;
  for (int t = 0; t < 3; ++t) {
    // With t = 1 and id = 2 this gives Main2\main_bg.bmp. Each theme adds 28 such files and its
    // own brand picture under id 30, 87 entries in all.
    for (int id = 0; id < 28; ++id) wanted.push_back({id, std::string(kThemeFolders[t]) + kThemeFiles[id]});
    wanted.push_back({30, std::string(kThemeFolders[t]) + kBrand[t]});
  }
  for (int i = 0; i < SKIN_IMAGE_COUNT; ++i) {
    const SKIN_IMAGE& r = g_SkinImages[i];
    std::string path = platform::ToUtf8(r.path);
    // Records with an empty path or a single space name no picture.
    if (path.empty() || path == " ") continue;
    wanted.push_back({r.id, path});
  }
  // These pictures come as bare paths, so -1 stands in for the id and shows up in their label on
  // the sheet.
  for (const std::string& path : skingen::ScreensExtraPictures()) wanted.push_back({-1, path});
  for (const auto& row : CompanionImages()) wanted.push_back(row);

  std::map<std::string, bool> done;  // paths compare without regard to case, as on the device
  // Everything is drawn and encoded before the first picture is written, so a path without a
  // drawing ends the run with the existing pictures untouched.
  std::vector<Made> made;
  for (const auto& [id, path] : wanted) {
    if (done[Lower(path)]) continue;
    done[Lower(path)] = true;
    std::unique_ptr<Canvas> c;
    try {
      if (!Draw(path, c)) {
        std::fprintf(stderr, "skingen: no drawing for %s\n", path.c_str());
        return 1;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "skingen: %s: %s\n", path.c_str(), e.what());
      return 1;
    }
    made.push_back({id, path, Bmp24(*c), c->w, c->h});
  }

  int written = 0;
  for (const Made& m : made) {
    std::string device = "\\ResidentFlash\\System\\Images\\" + m.path;
    platform::ResolvedPath target =
        MakeFolders(device) ? platform::ResolveDevicePath(platform::FromUtf8(device)) : platform::ResolvedPath{};
    if (target.status != platform::PathStatus::Ok) {
      std::fprintf(stderr, "skingen: cannot place %s\n", m.path.c_str());
      return 1;
    }
    // The bytes go to a temporary name first, so a write that fails partway does not damage the
    // picture already in place.
    std::ofstream out(target.hostPath + ".tmp", std::ios::binary);
    out.write(m.bytes.data(), std::streamsize(m.bytes.size()));
    // Closing flushes the buffer, so the test after it also catches errors that appear only then,
    // such as a full disk.
    out.close();
    if (!out) {
      std::fprintf(stderr, "skingen: cannot write %s\n", target.hostPath.c_str());
      return 1;
    }
    std::filesystem::rename(target.hostPath + ".tmp", target.hostPath);
    ++written;
  }

  // The screen font that the shell adds at start-up: a Hangul-capable face under the unit's name.
  const char* fontSource = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
  if (MakeFolders("\\ResidentFlash\\System\\VNR.ttf") && std::filesystem::exists(fontSource)) {
    platform::ResolvedPath font = platform::ResolveDevicePath(u"\\ResidentFlash\\System\\VNR.ttf");
    std::error_code ec;
    // A font already in place is kept. The copy is optional: with no source font, or when copying
    // fails, the run goes on.
    if (font.status == platform::PathStatus::Ok && !font.exists)
      std::filesystem::copy_file(fontSource, font.hostPath, ec);
  }

  if (!sheet.empty()) {
    // Thumbnails of 120x80 in a grid, each with its id and file name.
    const int cols = 12, cellW = 132, cellH = 112;
    // Rounds up so that a part-filled last row gets its space: 87 pictures in 12 columns give (87
    // + 11) / 12 = 8 rows.
    int rows = int((made.size() + cols - 1) / cols);
    Canvas s(cols * cellW, rows * cellH);
    s.Dc().FillSolidRect(0, 0, s.w, s.h, RGB(60, 60, 60));
    for (size_t i = 0; i < made.size(); ++i) {
      // Picture 13 sits in column 1 of row 1, so x = 132 + 6 = 138 and y = 112 + 4 = 116.
      int x = int(i % cols) * cellW + 6, y = int(i / cols) * cellH + 4;
      // The sheet loads the written files back instead of reusing the bytes in memory. A picture
      // that does not load leaves its cell with the label alone.
      HBITMAP bm = SHLoadDIBitmap(platform::FromUtf8("\\ResidentFlash\\System\\Images\\" + made[i].path).c_str());
      if (bm) {
        HDC mem = CreateCompatibleDC(s.dc);
        HGDIOBJ old = SelectObject(mem, bm);
        // The smaller ratio keeps the proportions and fits both sides: 800x480 gives 0.15 and
        // 0.167, so it is shown at 120x72. Small pictures are enlarged the same way, 40x40
        // becoming 80x80.
        double kw = 120.0 / made[i].w, kh = 80.0 / made[i].h, k = kw < kh ? kw : kh;
        SetStretchBltMode(s.dc, HALFTONE);
        StretchBlt(s.dc, x, y, int(made[i].w * k), int(made[i].h * k), mem, 0, 0, made[i].w, made[i].h, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bm);
      }
      std::string label = std::to_string(made[i].id) + " " + made[i].path.substr(made[i].path.rfind('\\') + 1);
      DrawText(s, platform::FromUtf8(label), RECT{x, y + 82, x + 124, y + 106}, 11, RGB(240, 240, 240),
               DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    // By now the pictures are on disk, so a failure here costs only the sheet, though the exit
    // code is still 1.
    if (!platform::gdi::WritePng(s.bits, s.w, s.h, sheet)) {
      std::fprintf(stderr, "skingen: cannot write %s\n", sheet.c_str());
      return 1;
    }
  }
  std::fprintf(stdout, "skingen: %d pictures in %s\n", written, platform::DeviceRoot().c_str());
  return 0;
}
