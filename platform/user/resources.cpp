// The compiled-in resource tables of the program.
#include "user/resources.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "kernel/errors.h"
#include "user/input.h"

namespace platform::user {

namespace {

// One registry for the process. The mutex guards all of it, the loader included, and is not
// recursive, so code that may call back into these functions has to run after it is released.
struct Resources {
  std::mutex mutex;
  std::map<UINT, std::u16string> strings;
  std::map<UINT, std::string> bitmaps, icons;
  // Pictures already decoded, by icon id. A null result is kept like any other, so an icon whose
  // decoding failed is not tried again.
  std::map<UINT, HBITMAP> iconPictures;
  std::map<UINT, std::vector<ACCEL>> accelerators;
  std::map<UINT, std::vector<MenuItem>> menus;
  std::set<UINT> frames;
  std::map<UINT, DialogTemplate> dialogs;
  BitmapLoader loader = nullptr;
};

Resources& R() {
  // Made on first use and never deleted: a static initialiser in another source file can add its
  // table whatever the initialisation order, and lookups still work while statics are torn down at
  // exit.
  static auto* r = new Resources;
  return *r;
}

// Only numbered resources: names given as strings are not carried.
bool IdOf(LPCWSTR name, UINT* id) {
  // A null name would pass IS_INTRESOURCE as id 0, so it is refused separately.
  if (!IS_INTRESOURCE(name) || !name) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  *id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  return true;
}

// Handles of accelerator tables, menus and icons: 0x52 in the top byte and the id.
template <class H>
H Token(UINT kind, UINT id) {
  // Kinds in use are 1 for accelerators, 2 for menus and 3 for icons. Icon 131 (0x83) becomes
  // 0x52030083.
  return reinterpret_cast<H>(static_cast<uintptr_t>((0x52u << 24) | (kind << 16) | (id & 0xFFFF)));
}
bool FromToken(const void* h, UINT kind, UINT* id) {
  auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
  // Both the tag and the kind must match, so a menu handle passed as an icon is refused. The id
  // itself is not looked up here; callers still have to find it in their table.
  if ((v >> 24) != 0x52 || ((v >> 16) & 0xFF) != kind) return false;
  *id = v & 0xFFFF;
  return true;
}

}  // namespace

void AddResources(const ResourceTable& t) {
  Resources& r = R();
  std::lock_guard<std::mutex> g(r.mutex);
  // Assignment replaces an entry of the same id, while ids absent from this table keep what an
  // earlier call gave them.
  for (auto& [id, s] : t.strings) r.strings[id] = s;
  for (auto& [id, p] : t.bitmaps) r.bitmaps[id] = p;
  for (auto& [id, p] : t.icons) r.icons[id] = p;
  for (auto& [id, a] : t.accelerators) r.accelerators[id] = a;
  for (auto& [id, m] : t.menus) r.menus[id] = m;
  r.frames.insert(t.frames.begin(), t.frames.end());
  for (auto& [id, d] : t.dialogs) r.dialogs[id] = d;
}

bool FindDialogTemplate(UINT id, DialogTemplate* out) {
  std::lock_guard<std::mutex> g(R().mutex);
  auto it = R().dialogs.find(id);
  if (it == R().dialogs.end()) return false;
  *out = it->second;
  return true;
}

bool HasFrameResource(UINT id) {
  std::lock_guard<std::mutex> g(R().mutex);
  return R().frames.count(id) != 0;
}

void SetBitmapLoader(BitmapLoader loader) {
  std::lock_guard<std::mutex> g(R().mutex);
  R().loader = loader;
}

HBITMAP IconPicture(HICON icon) {
  UINT id;
  if (!FromToken(icon, 3, &id)) return nullptr;
  std::string path;
  BitmapLoader loader;
  {
    std::lock_guard<std::mutex> g(R().mutex);
    auto kept = R().iconPictures.find(id);
    if (kept != R().iconPictures.end()) return kept->second;
    auto it = R().icons.find(id);
    // Nothing is kept when no loader is set yet, so the same icon can still be decoded once
    // SetBitmapLoader has been called.
    if (it == R().icons.end() || !R().loader) return nullptr;
    path = it->second;
    loader = R().loader;
  }
  // The loader runs without the mutex, so decoding holds up no other lookup and may itself use
  // this registry. Two threads may therefore decode the same icon at once.
  HBITMAP b = loader(path);
  std::lock_guard<std::mutex> g(R().mutex);
  auto [at, made] = R().iconPictures.emplace(id, b);
  return at->second;  // a picture another thread decoded first stays the one
}

std::vector<MenuItem> MenuItems(HMENU menu) {
  UINT id;
  if (!FromToken(menu, 2, &id)) return {};
  std::lock_guard<std::mutex> g(R().mutex);
  auto it = R().menus.find(id);
  // Returned as a copy, so the caller can walk the items after the mutex is released.
  return it == R().menus.end() ? std::vector<MenuItem>{} : it->second;
}

}  // namespace platform::user

using namespace platform::user;

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int max) {
  std::lock_guard<std::mutex> g(R().mutex);
  auto it = R().strings.find(id);
  if (it == R().strings.end()) {
    // Leaves an empty string for callers that ignore the return value.
    if (buffer && max > 0) buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (!buffer || max <= 0) return 0;
  // Room is kept for the terminator: ten characters into a buffer of five copies four and puts the
  // zero in buffer[4].
  int n = std::min<int>(static_cast<int>(it->second.size()), max - 1);
  std::copy(it->second.begin(), it->second.begin() + n, buffer);
  buffer[n] = 0;
  return n;
}

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  UINT id;
  if (!IdOf(name, &id)) return nullptr;
  std::lock_guard<std::mutex> g(R().mutex);
  // Only the id is checked here; the image is decoded when IconPicture is first asked for it.
  if (!R().icons.count(id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return Token<HICON>(3, id);
}

HBITMAP LoadBitmapW(HINSTANCE, LPCWSTR name) {
  UINT id;
  if (!IdOf(name, &id)) return nullptr;
  std::string path;
  BitmapLoader loader;
  {
    std::lock_guard<std::mutex> g(R().mutex);
    auto it = R().bitmaps.find(id);
    if (it == R().bitmaps.end()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    path = it->second;
    loader = R().loader;
  }
  if (!loader) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // Called for each load, outside the mutex; unlike icon pictures, the result is not kept in the
  // registry.
  HBITMAP b = loader(path);
  if (!b) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return b;
}

HACCEL LoadAcceleratorsW(HINSTANCE, LPCWSTR name) {
  UINT id;
  if (!IdOf(name, &id)) return nullptr;
  std::lock_guard<std::mutex> g(R().mutex);
  if (!R().accelerators.count(id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return Token<HACCEL>(1, id);
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
  UINT id;
  if (!msg || !FromToken(table, 1, &id)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  UINT m = msg->message;
  bool keyMsg = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  bool charMsg = m == WM_CHAR || m == WM_SYSCHAR;
  if (!keyMsg && !charMsg) return 0;
  // Alt is carried by the message (its context bit); Control and Shift by the key state.
  bool alt = (msg->lParam & (1 << 29)) != 0;
  bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  WORD cmd = 0;
  {
    std::lock_guard<std::mutex> g(R().mutex);
    auto it = R().accelerators.find(id);
    if (it == R().accelerators.end()) return 0;
    for (const ACCEL& a : it->second) {
      bool virt = (a.fVirt & FVIRTKEY) != 0;
      // Virtual-key entries match key-down messages, and character entries match character
      // messages.
      if (virt != keyMsg || a.key != msg->wParam) continue;
      if (((a.fVirt & FALT) != 0) != alt) continue;
      // Control and Shift are compared for virtual keys only, because a character already reflects
      // them: Shift with the A key arrives as a different character.
      if (virt && (((a.fVirt & FCONTROL) != 0) != control || ((a.fVirt & FSHIFT) != 0) != shift)) continue;
      cmd = a.cmd;
      break;
    }
  }
  // Command 0 counts as no match.
  if (!cmd) return 0;
  // Sent after the mutex is released, since the window procedure may well load strings or menus in
  // answer.
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
  return 1;
}

HMENU LoadMenuW(HINSTANCE, LPCWSTR name) {
  UINT id;
  if (!IdOf(name, &id)) return nullptr;
  std::lock_guard<std::mutex> g(R().mutex);
  if (!R().menus.count(id)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return Token<HMENU>(2, id);
}

BOOL DestroyMenu(HMENU menu) {
  UINT id;
  // Checks the form of the handle and frees nothing: the table belongs to the registry, so the
  // same menu can be loaded again.
  return FromToken(menu, 2, &id) ? TRUE : FALSE;
}
