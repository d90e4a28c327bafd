// Draws the default skin: one picture per distinct image path, three themes, and a contact sheet.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dmb_pictures.h"
#include "companions.h"
#include "framework/skin.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "popup_pictures.h"
#include "screens_pictures.h"

namespace {

constexpr COLORREF kKey = SKIN_KEY_COLOUR;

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
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  CDC& Dc() { return *CDC::FromHandle(dc); }
  COLORREF At(int x, int y) const { return platform::gdi::ColorFromPixel(bits[y * w + x] & 0xFFFFFF); }
};

std::string Bmp24(const Canvas& c) {
  int stride = (c.w * 3 + 3) & ~3;
  uint32_t size = uint32_t(stride * c.h);
  std::string out(54 + size, '\0');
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
      size_t at = 54 + size_t(c.h - 1 - y) * stride + size_t(x) * 3;
      out[at] = char(GetBValue(col)), out[at + 1] = char(GetGValue(col)), out[at + 2] = char(GetRValue(col));
    }
  return out;
}

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

enum class State { Normal, Selected, Disabled, None };

State StateOf(const std::string& name) {
  // Bars and list highlights are panels, whatever their names say.
  if (Has(name, "timebar") || Has(name, "list_sel") || Has(name, "scroll")) return State::None;
  if (Has(name, "_sel") || Has(name, "_press") || Has(name, "_d.bmp")) return State::Selected;
  if (Has(name, "_dis")) return State::Disabled;
  if (Has(name, "_nor")) return State::Normal;
  return State::None;
}

// Accent of the folder: the three main-menu themes differ, the rest share one.
COLORREF Accent(const std::string& folder) {
  if (folder == "main") return RGB(0, 150, 140);
  if (folder == "main2") return RGB(40, 110, 220);
  if (folder == "main3") return RGB(200, 40, 50);
  return RGB(40, 130, 210);
}

COLORREF Mix(COLORREF a, COLORREF b, int t) {  // t of 256 towards b
  auto m = [t](int x, int y) { return x + (y - x) * t / 256; };
  return RGB(m(GetRValue(a), GetRValue(b)), m(GetGValue(a), GetGValue(b)), m(GetBValue(a), GetBValue(b)));
}

// A readable caption from a file name: "main_music_nor.bmp" -> "MUSIC".
std::u16string Caption(const std::string& file) {
  std::string s = Lower(file.substr(0, file.find('.')));
  for (const char* drop : {"_nor", "_sel", "_press", "_dis", "16bit_", "main_", "nquick_", "quick_", "nip_",
                           "video_", "mp3_", "photo_", "setting_", "setup_", "dmb_", "popup_", "option_", "avin_"}) {
    size_t at;
    while ((at = s.find(drop)) != std::string::npos) s.erase(at, std::string(drop).size());
  }
  for (char& c : s) c = c == '_' || c == '-' ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.size() > 12) s.resize(12);
  return platform::FromUtf8(s);
}

struct Size {
  int w, h;
};

Size SizeOf(const std::string& folder, const std::string& name) {
  if (Size s{}; skingen::DmbPictureSize(folder, name, &s.w, &s.h)) return s;
  if (Has(name, "full_screen") || name == "bg.bmp" || Has(name, "main_bg") || Has(name, "dmb_bg") ||
      Has(name, "movie_bg") || Has(name, "music_bg") || Has(name, "mp3_bg") || Has(name, "photo_bg") ||
      Has(name, "video_bg") || Has(name, "setting_screen_bg") || Has(name, "setting_other_bg") ||
      Has(name, "setting_avout_bg") || Has(name, "loading_bg") || Has(name, "nip_bg"))
    return {800, 480};
  if (Has(name, "popup") && (Has(name, "bg") || Has(name, "nosdcard") || Has(name, "novoyra"))) return {420, 240};
  if (Has(name, "_bg")) return {400, 240};
  if (Has(name, "level_")) return {80, 20};
  if (Has(name, "list_sel")) return {700, 52};
  if (Has(name, "timebar")) return {520, 14};
  if (Has(name, "scroll_bar")) return {24, 300};
  if (Has(name, "scroll-button")) return {24, 48};
  if (Has(name, "icon") || Has(name, "ball") || Has(name, "meta_ind")) return {32, 32};
  if (Has(name, "img_parking")) return {200, 160};
  if (Has(name, "qr")) return {120, 120};
  if (Has(name, "text")) return {300, 60};
  if (folder == "main" || folder == "main2" || folder == "main3") return {150, 110};
  if (Has(name, "quick") || Has(name, "vol_")) return {80, 64};
  if (Has(name, "clock")) return {160, 160};
  if (Has(name, "bi")) return {200, 50};
  return {110, 64};
}

void DrawText(Canvas& c, const std::u16string& text, RECT r, int height, COLORREF colour, UINT format) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = 700;
  lf.lfQuality = 4;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, colour);
  DrawTextW(c.dc, text.c_str(), int(text.size()), &r, format);
  SelectObject(c.dc, old);
  DeleteObject(font);
}

void VerticalGradient(Canvas& c, RECT r, COLORREF top, COLORREF bottom) {
  int h = r.bottom - r.top;
  for (int y = r.top; y < r.bottom; ++y)
    c.Dc().FillSolidRect(r.left, y, r.right - r.left, 1, Mix(top, bottom, h > 1 ? (y - r.top) * 256 / (h - 1) : 0));
}

void Paint(Canvas& c, const std::string& folder, const std::string& name) {
  if (skingen::PaintDmbPicture(c.dc, c.w, c.h, folder, name)) return;
  COLORREF accent = Accent(folder);
  RECT all{0, 0, c.w, c.h};
  State state = StateOf(name);
  std::u16string caption = Caption(name);
  if (c.w == 800 && c.h == 480) {  // a screen background
    VerticalGradient(c, all, RGB(18, 24, 34), RGB(6, 8, 12));
    c.Dc().FillSolidRect(0, 0, 800, 56, Mix(RGB(20, 26, 36), accent, 60));
    c.Dc().FillSolidRect(0, 56, 800, 2, accent);
    c.Dc().FillSolidRect(0, 420, 800, 60, RGB(14, 18, 26));
    return;
  }
  if (state == State::None) {  // panels, icons, bars
    if (Has(name, "level_")) {
      c.Dc().FillSolidRect(&all, RGB(30, 30, 30));
      int level = std::atoi(name.c_str() + name.find("level_") + 6);
      c.Dc().FillSolidRect(0, 0, c.w * level / 10, c.h, accent);
      return;
    }
    if (Has(name, "icon") && (Has(name, "dir") || Has(name, "folder"))) {  // a folder: tab and body
      c.Dc().FillSolidRect(&all, kKey);
      c.Dc().FillSolidRect(c.w / 10, c.h / 5, c.w * 2 / 5, c.h / 8, RGB(200, 140, 40));
      c.Dc().FillSolidRect(c.w / 10, c.h / 5 + c.h / 10, c.w * 4 / 5, c.h * 3 / 5, RGB(236, 178, 60));
      c.Dc().FillSolidRect(c.w / 10, c.h / 5 + c.h / 10, c.w * 4 / 5, 2, RGB(250, 214, 120));
      return;
    }
    if (Has(name, "icon") || Has(name, "ball") || Has(name, "meta_ind")) {
      c.Dc().FillSolidRect(&all, kKey);
      HBRUSH brush = CreateSolidBrush(accent);
      HGDIOBJ ob = SelectObject(c.dc, brush);
      HGDIOBJ op = SelectObject(c.dc, GetStockObject(NULL_PEN));
      Ellipse(c.dc, 2, 2, c.w - 2, c.h - 2);
      SelectObject(c.dc, op);
      SelectObject(c.dc, ob);
      DeleteObject(brush);
      return;
    }
    VerticalGradient(c, all, RGB(44, 52, 66), RGB(24, 28, 36));
    c.Dc().Draw3dRect(&all, Mix(RGB(44, 52, 66), accent, 160), RGB(10, 12, 16));
    if (Has(name, "sel") || Has(name, "scroll-button")) VerticalGradient(c, all, Mix(accent, RGB(255, 255, 255), 60), accent);
    // Row highlights and scroll parts sit under texts or are too narrow for a caption.
    const bool bare = Has(name, "bg") || Has(name, "list_sel") || Has(name, "scroll");
    if (c.h >= 40 && !bare) DrawText(c, caption, all, std::min(22, c.h / 2), RGB(235, 240, 245), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  // A button: rounded face on the key colour, caption centred.
  c.Dc().FillSolidRect(&all, kKey);
  COLORREF top = RGB(64, 72, 88), bottom = RGB(30, 34, 44), text = RGB(235, 240, 245);
  if (state == State::Selected) top = Mix(accent, RGB(255, 255, 255), 70), bottom = accent;
  if (state == State::Disabled) top = RGB(60, 60, 60), bottom = RGB(45, 45, 45), text = RGB(120, 120, 120);
  HBRUSH brush = CreateSolidBrush(Mix(top, bottom, 128));
  HPEN pen = CreatePen(PS_SOLID, 1, state == State::Selected ? RGB(255, 255, 255) : Mix(top, accent, 128));
  HGDIOBJ ob = SelectObject(c.dc, brush), op = SelectObject(c.dc, pen);
  RoundRect(c.dc, 0, 0, c.w, c.h, 16, 16);
  SelectObject(c.dc, ob);
  SelectObject(c.dc, op);
  DeleteObject(brush);
  DeleteObject(pen);
  VerticalGradient(c, RECT{6, 3, c.w - 6, c.h / 2}, top, Mix(top, bottom, 128));  // a soft highlight
  DrawText(c, caption, all, std::min(24, std::max(12, c.h / 3)), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Makes every folder on the way to a device file, keeping the spelling of those that exist.
bool MakeFolders(const std::string& devicePath) {
  for (size_t at = devicePath.find('\\', 1); at != std::string::npos; at = devicePath.find('\\', at + 1)) {
    platform::ResolvedPath folder = platform::ResolveDevicePath(platform::FromUtf8(devicePath.substr(0, at)));
    if (folder.status != platform::PathStatus::Ok) return false;
    std::error_code ec;
    if (!folder.exists && !std::filesystem::create_directory(folder.hostPath, ec)) return false;
  }
  return true;
}

struct Made {
  int id;
  std::string path;
  std::string bytes;
  int w, h;
};

// Whether a file can be made at `host`: tried before any drawing, so a bad target fails at once.
bool CanWrite(const std::string& host) {
  const bool existed = std::filesystem::exists(host);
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
  static const char* kThemeFiles[] = {
      "main_avin_nor.bmp", "main_avin_sel.bmp", "main_bg.bmp", "main_dmb_nor.bmp", "main_dmb_sel.bmp",
      "main_movie_nor.bmp", "main_movie_sel.bmp", "main_music_nor.bmp", "main_music_sel.bmp", "main_navi_nor.bmp",
      "main_navi_sel.bmp", "main_picture_nor.bmp", "main_picture_sel.bmp", "main_setting_nor.bmp",
      "main_setting_sel.bmp", "main_lcdoff_nor.bmp", "main_lcdoff_sel.bmp", "main_voyra_nor.bmp",
      "main_voyra_sel.bmp", "main_home_nor.bmp", "main_home_sel.bmp", "main_comp_nor.bmp", "main_comp_sel.bmp",
      "main_recent_nor.bmp", "main_recent_sel.bmp", "main_add_nor.bmp", "main_add_sel.bmp", "main_clock_bg.bmp"};
  std::vector<std::pair<int, std::string>> wanted;
  for (int t = 0; t < 3; ++t) {
    for (int id = 0; id < 28; ++id) wanted.push_back({id, std::string(kThemeFolders[t]) + kThemeFiles[id]});
    wanted.push_back({30, std::string(kThemeFolders[t]) + kBrand[t]});
  }
  for (int i = 0; i < SKIN_IMAGE_COUNT; ++i) {
    const SKIN_IMAGE& r = g_SkinImages[i];
    std::string path = platform::ToUtf8(r.path);
    if (path.empty() || path == " ") continue;
    wanted.push_back({r.id, path});
  }
  for (const std::string& path : skingen::ScreensExtraPictures()) wanted.push_back({-1, path});
  for (const auto& row : CompanionImages()) wanted.push_back(row);

  std::map<std::string, bool> done;  // paths compare without regard to case, as on the device
  std::vector<Made> made;
  for (const auto& [id, path] : wanted) {
    if (done[Lower(path)]) continue;
    done[Lower(path)] = true;
    size_t slash = path.rfind('\\');
    std::string folder = Lower(path.substr(0, path.find('\\')));
    std::string name = Lower(path.substr(slash + 1));
    Size size = SizeOf(folder, name);
    const bool popup = PopupPictureSize(Lower(path), &size.w, &size.h);
    bool own = !popup && skingen::ScreensPictureSize(folder, name, &size.w, &size.h);
    if (!popup && !own) CompanionPictureSize(name, &size.w, &size.h);
    Canvas c(size.w, size.h);
    if (popup) PaintPopupPicture(c.dc, c.w, c.h, Lower(path));
    else if (own && skingen::PaintScreensPicture(c.dc, c.bits, c.w, c.h, folder, name)) {
    } else if (!PaintCompanionPicture(c.dc, c.w, c.h, name)) Paint(c, folder, name);
    made.push_back({id, path, Bmp24(c), size.w, size.h});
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
    std::ofstream out(target.hostPath + ".tmp", std::ios::binary);
    out.write(m.bytes.data(), std::streamsize(m.bytes.size()));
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
    if (font.status == platform::PathStatus::Ok && !font.exists)
      std::filesystem::copy_file(fontSource, font.hostPath, ec);
  }

  if (!sheet.empty()) {
    // Thumbnails of 120x80 in a grid, each with its id and file name.
    const int cols = 12, cellW = 132, cellH = 112;
    int rows = int((made.size() + cols - 1) / cols);
    Canvas s(cols * cellW, rows * cellH);
    s.Dc().FillSolidRect(0, 0, s.w, s.h, RGB(60, 60, 60));
    for (size_t i = 0; i < made.size(); ++i) {
      int x = int(i % cols) * cellW + 6, y = int(i / cols) * cellH + 4;
      HBITMAP bm = SHLoadDIBitmap(platform::FromUtf8("\\ResidentFlash\\System\\Images\\" + made[i].path).c_str());
      if (bm) {
        HDC mem = CreateCompatibleDC(s.dc);
        HGDIOBJ old = SelectObject(mem, bm);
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
    if (!platform::gdi::WritePng(s.bits, s.w, s.h, sheet)) {
      std::fprintf(stderr, "skingen: cannot write %s\n", sheet.c_str());
      return 1;
    }
  }
  std::fprintf(stdout, "skingen: %d pictures in %s\n", written, platform::DeviceRoot().c_str());
  return 0;
}
