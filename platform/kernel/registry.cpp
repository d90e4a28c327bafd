/*
 * Implements the Win32 registry calls over one UTF-8 text file that several processes may share. A
 * call turns its handle into a key path, joins a subkey where it takes one, and hands a lambda to
 * WithStore, which takes an in-process mutex and a file lock, brings the cached map up to date,
 * runs the lambda and rewrites the file if the lambda reports a change. Keys sit in a flat map
 * under their case-folded full path, so parent and child are related by string prefix alone.
 * Handles carry a path rather than a pointer into the map, because a reload rebuilds the map
 * between calls.
 */
#define PLATFORM_HOST_STDIO
#include "kernel/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "kernel/debug.h"
#include "kernel/devroot.h"
#include "kernel/errors.h"
#include "kernel/files_private.h"
#include "kernel/object.h"

namespace platform {
namespace {

// --- The store ------------------------------------------------------------------

struct RegValue {
  std::u16string name;
  DWORD type = REG_NONE;
  // Raw bytes as the caller passed them, string terminators included; the type does not constrain
  // them, so a REG_DWORD may hold other than 4 bytes.
  std::string data;
};

struct RegKey {
  std::u16string path;  // as spelled when made: "HKEY_LOCAL_MACHINE\Drivers\BuiltIn\GPS"
  // Kept in the order added, which is also the order in the file and the index order of
  // RegEnumValueW.
  std::vector<RegValue> values;
};

using Store = std::map<std::u16string, RegKey>;  // by folded path

// The order is that of the predefined handles 0x80000000 to 0x80000003: KeyPath indexes this array
// with the handle's low part, so 0x80000002 must find HKEY_LOCAL_MACHINE at index 2.
const char16_t* const kRoots[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USERS"};

// Names fold ASCII letters only; the registry's own names are ASCII.
std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return out;
}

// Folding keeps the length, so the size test settles most mismatches before two strings are built.
bool SameName(std::u16string_view a, std::u16string_view b) { return a.size() == b.size() && Fold(a) == Fold(b); }

// Must follow each clear of a store: calls on a predefined handle look its key up like another and
// would report ERROR_KEY_DELETED without it.
void EnsureRoots(Store& s) {
  for (const char16_t* r : kRoots) {
    auto& k = s[Fold(r)];
    if (k.path.empty()) k.path = r;
  }
}

// Creates the key and every key above it; gives the key.
RegKey& EnsureKey(Store& s, const std::u16string& path) {
  // Walks the path one separator at a time: "HKEY_LOCAL_MACHINE\Drivers\GPS" makes or finds the
  // root, then "...\Drivers", then the whole path. No key is thus left without its parent, which
  // enumeration relies on. An existing key keeps its spelling, and the path must have no empty
  // parts.
  size_t at = 0;
  for (;;) {
    size_t cut = path.find(u'\\', at);
    std::u16string part = path.substr(0, cut);
    auto& k = s[Fold(part)];
    if (k.path.empty()) k.path = part;
    if (cut == std::u16string::npos) return k;
    at = cut + 1;
  }
}

RegValue* FindValue(RegKey& k, std::u16string_view name) {
  for (auto& v : k.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

// Both paths must be folded already. The separator test keeps "...\GPS2" from counting as a child
// of "...\GPS", and a key is not below itself.
bool IsBelowKey(const std::u16string& folded, const std::u16string& foldedParent) {
  return folded.size() > foldedParent.size() && folded.compare(0, foldedParent.size(), foldedParent) == 0 &&
         folded[foldedParent.size()] == u'\\';
}

// Writes UTF-16 low byte first whatever the host's byte order; "A" with its terminator becomes 41
// 00 00 00.
std::string WideBytes(std::u16string_view s, bool terminate) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  if (terminate) out.append(2, '\0');
  return out;
}

std::u16string BytesWide(std::string_view b) {
  std::u16string out;
  // The casts to uint8_t stop a byte of 0x80 or more from being sign-extended over the other half
  // of the unit. An odd last byte is dropped, so callers that must keep data exactly test for even
  // length first.
  for (size_t i = 0; i + 1 < b.size(); i += 2)
    out += static_cast<char16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
  return out;
}

// --- The file's text form -----------------------------------------------------------
// ; comment lines
// [HKEY_LOCAL_MACHINE\Drivers\BuiltIn\GPS]
// "Index"=dword:00000007
// "Name"="text"            REG_SZ; expand_sz:"text" for REG_EXPAND_SZ
// "List"=multi_sz:"a","b"
// "Blob"=hex:01,ff         REG_BINARY; hex(N): for any other type or irregular data
// ; end                    the last line: a file without it is damaged

constexpr const char* kHeader = "; Device registry. One [key] a section, its values below it.\n";
constexpr const char* kTrailer = "; end";

// False for text that UTF-8 cannot carry back unchanged, such as an unpaired surrogate. Such names
// are refused and such values are written as hex, so saving does not alter them.
bool RoundTrips(std::u16string_view s) { return FromUtf8(ToUtf8(s)) == s; }

std::string Quote(std::u16string_view s) {
  std::string out = "\"";
  // Works on UTF-8 bytes, unsigned so that those from 0x80 up are not taken for control
  // characters. A line feed becomes \x0A, which keeps a value on one line, as the line-based
  // parser needs.
  for (unsigned char c : ToUtf8(s)) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Hex(std::string_view data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    char buf[4];
    snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", static_cast<uint8_t>(data[i]));
    out += buf;
  }
  return out;
}

// Gives the strings of well-formed REG_MULTI_SZ data (each ended, then one more end).
bool SplitMulti(std::string_view data, std::vector<std::u16string>& out) {
  // Two terminators are the least that can be well formed, hence 4 bytes.
  if (data.size() < 4 || data.size() % 2) return false;
  std::u16string all = BytesWide(data);
  if (all[all.size() - 1] != 0 || all[all.size() - 2] != 0) return false;
  std::u16string cur;
  // Stops before the last unit, the list's own end. For a,0,b,0,0 it sees a,0,b,0 and gives "a"
  // and "b".
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    if (all[i] == 0) {
      // An empty string inside the list cannot be told from its end. A list of just two
      // terminators lands here too and is therefore stored as hex(7):00,00,00,00.
      if (cur.empty()) return false;
      out.push_back(cur);
      cur.clear();
    } else {
      cur += all[i];
    }
  }
  for (auto& s : out)
    if (!RoundTrips(s)) return false;
  return true;
}

// Accepts just what Parser::Value would rebuild byte for byte from quoted text: even length, one
// terminator at the end, none inside. A REG_SZ stored without its terminator fails and keeps its
// exact bytes in hex form.
bool IsPlainString(std::string_view data, std::u16string& out) {
  if (data.size() < 2 || data.size() % 2) return false;
  out = BytesWide(data);
  if (out.back() != 0) return false;
  out.pop_back();
  return out.find(u'\0') == std::u16string::npos && RoundTrips(out);
}

// Picks the readable form when it gives the same type and bytes back on parsing, and otherwise
// falls through to hex(N). A REG_DWORD of 2 bytes, for instance, is written as hex(4): and its two
// bytes.
std::string FormatValue(const RegValue& v) {
  std::string line = Quote(v.name) + "=";
  std::u16string text;
  std::vector<std::u16string> list;
  if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t d;
    std::memcpy(&d, v.data.data(), 4);
    char buf[24];
    snprintf(buf, sizeof buf, "dword:%08x", d);
    return line + buf;
  }
  if (v.type == REG_SZ && IsPlainString(v.data, text)) return line + Quote(text);
  if (v.type == REG_EXPAND_SZ && IsPlainString(v.data, text)) return line + "expand_sz:" + Quote(text);
  if (v.type == REG_MULTI_SZ && SplitMulti(v.data, list)) {
    line += "multi_sz:";
    for (size_t i = 0; i < list.size(); ++i) line += (i ? "," : "") + Quote(list[i]);
    return line;
  }
  if (v.type == REG_BINARY) return line + "hex:" + Hex(v.data);
  char buf[24];
  snprintf(buf, sizeof buf, "hex(%x):", v.type);
  return line + buf + Hex(v.data);
}

std::string FormatStore(const Store& s) {
  std::string out = kHeader;
  // Map order puts a parent before its children. Keys without values are written as well, since
  // their section line is the sole record that they exist.
  for (const auto& [folded, key] : s) {
    out += "\n[" + ToUtf8(key.path) + "]\n";
    for (const RegValue& v : key.values) out += FormatValue(v) + "\n";
  }
  out += "\n";
  out += kTrailer;
  out += "\n";
  return out;
}

// Parsing: any line that does not read cleanly makes the whole file damaged.
struct Parser {
  // A cursor over one line. The readers move pos forward as they accept text; after a failed
  // Quoted, HexBytes or Value the position is of no use, and the caller gives up on the line.
  std::string_view line;
  size_t pos = 0;

  bool Eat(char c) {
    if (pos < line.size() && line[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // Leaves pos alone on a mismatch, so Value can try one prefix after another.
  bool EatWord(std::string_view w) {
    if (line.substr(pos, w.size()) != w) return false;
    pos += w.size();
    return true;
  }
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool Quoted(std::u16string& out) {
    if (!Eat('"')) return false;
    std::string utf8;
    while (pos < line.size() && line[pos] != '"') {
      char c = line[pos++];
      if (c != '\\') {
        utf8 += c;
        continue;
      }
      if (pos >= line.size()) return false;
      char e = line[pos++];
      if (e == '\\' || e == '"') {
        utf8 += e;
      } else if (e == 'x' && pos + 2 <= line.size() && HexDigit(line[pos]) >= 0 && HexDigit(line[pos + 1]) >= 0) {
        // Escapes give bytes, not characters, so they are collected with the rest and the UTF-8 is
        // decoded once at the end.
        utf8 += static_cast<char>(HexDigit(line[pos]) * 16 + HexDigit(line[pos + 1]));
        pos += 2;
      } else {
        return false;
      }
    }
    if (!Eat('"')) return false;
    out = FromUtf8(utf8);
    return true;
  }
  bool HexBytes(std::string& out) {
    while (pos < line.size()) {
      // The comma is due before each byte but the first, told by out being empty, so out must come
      // in empty. "01,ff" gives two bytes, no text gives empty data, and a trailing comma fails
      // for want of digits.
      if (!out.empty() && !Eat(',')) return false;
      if (pos + 2 > line.size()) return false;
      int hi = HexDigit(line[pos]), lo = HexDigit(line[pos + 1]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      pos += 2;
    }
    return true;
  }
  bool Value(RegValue& v) {
    if (!Quoted(v.name) || !Eat('=')) return false;
    std::u16string text;
    if (line.substr(pos, 1) == "\"") {
      if (!Quoted(text)) return false;
      v.type = REG_SZ;
      v.data = WideBytes(text, true);
    } else if (EatWord("expand_sz:")) {
      if (!Quoted(text)) return false;
      v.type = REG_EXPAND_SZ;
      v.data = WideBytes(text, true);
    } else if (EatWord("dword:")) {
      // Exactly eight digits, as FormatValue writes them, which also keeps d from overflowing.
      if (line.size() - pos != 8) return false;
      uint32_t d = 0;
      for (; pos < line.size(); ++pos) {
        int h = HexDigit(line[pos]);
        if (h < 0) return false;
        d = d * 16 + static_cast<uint32_t>(h);
      }
      v.type = REG_DWORD;
      // Host byte order, matching the memcpy in FormatValue.
      v.data.assign(reinterpret_cast<const char*>(&d), 4);
    } else if (EatWord("multi_sz:")) {
      v.type = REG_MULTI_SZ;
      do {
        if (!Quoted(text)) return false;
        // Each string brings its own terminator and the append after the loop ends the list:
        // "a","b" becomes five UTF-16 units, 10 bytes.
        v.data += WideBytes(text, true);
      } while (Eat(','));
      v.data.append(2, '\0');
    } else if (EatWord("hex:")) {
      v.type = REG_BINARY;
      if (!HexBytes(v.data)) return false;
    } else if (EatWord("hex(")) {
      size_t close = line.find("):", pos);
      // At least one digit and at most eight, so the type fits in 32 bits.
      if (close == std::string_view::npos || close == pos || close - pos > 8) return false;
      uint32_t t = 0;
      for (; pos < close; ++pos) {
        int h = HexDigit(line[pos]);
        if (h < 0) return false;
        t = t * 16 + static_cast<uint32_t>(h);
      }
      pos += 2;
      v.type = t;
      if (!HexBytes(v.data)) return false;
    } else {
      return false;
    }
    // Leftover text after a complete value makes the line bad.
    return pos == line.size();
  }
};

bool IsRootName(std::u16string_view part) {
  for (const char16_t* r : kRoots)
    if (SameName(part, r)) return true;
  return false;
}

// Fills s from the file's text, or gives false with the reason in why. On failure s holds whatever
// was read up to then, so the caller must discard it.
bool ParseStore(const std::string& text, Store& s, std::string& why) {
  s.clear();
  EnsureRoots(s);
  // Points into the map across later insertions, which std::map permits because its nodes do not
  // move.
  RegKey* current = nullptr;
  size_t i = 0;
  int lineNo = 0;
  bool ended = false;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    // FormatStore ends its lines with a newline, so one without it means the write or a copy
    // stopped midway.
    if (nl == std::string::npos) {
      why = "the last line is cut short";
      return false;
    }
    std::string_view line(text.data() + i, nl - i);
    i = nl + 1;
    ++lineNo;
    // Accepts files saved with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (ended) {
      if (!line.empty()) {
        why = "text after the end line";
        return false;
      }
      continue;
    }
    // Tested before the comment rule below, since the end line starts with ';' as well and would
    // be skipped as a comment.
    if (line == kTrailer) {
      ended = true;
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.size() < 3 || line.back() != ']') {
        why = "line " + std::to_string(lineNo) + ": a key line without its ']'";
        return false;
      }
      std::u16string path = FromUtf8(line.substr(1, line.size() - 2));
      // The root must be a known one, and empty parts are refused because EnsureKey would make a
      // nameless key of them. An empty path already fails the root test, so back() is not reached
      // on it.
      if (!IsRootName(path.substr(0, path.find(u'\\'))) || path.find(u"\\\\") != std::u16string::npos ||
          path.back() == u'\\') {
        why = "line " + std::to_string(lineNo) + ": not a key of the registry";
        return false;
      }
      current = &EnsureKey(s, path);
      // The key's own section line decides its spelling, even if a child's line earlier in the
      // file created it with another.
      current->path = path;
      continue;
    }
    RegValue v;
    Parser p{line};
    // A value before the first section, or a name repeated in a key without regard to case, counts
    // as damage rather than letting one of the two win.
    if (!current || !p.Value(v) || FindValue(*current, v.name)) {
      why = "line " + std::to_string(lineNo) + ": not a value line";
      return false;
    }
    current->values.push_back(std::move(v));
  }
  if (!ended) {
    why = "the end line is missing (the file is cut short)";
    return false;
  }
  return true;
}

// --- What a unit ships with ----------------------------------------------------------

struct Seed {
  const char16_t* key;
  const char16_t* name;
  DWORD type;
  // Used for REG_DWORD entries; the others take text, which must then not be null.
  DWORD number;
  const char16_t* text;
};

// Written when there is no registry file yet. SeedStore appends without looking for duplicates, so
// a key and name pair may appear here just once; a repeated one would make the saved file fail to
// parse.
const Seed kSeeds[] = {
    {u"HKEY_LOCAL_MACHINE\\Platform\\OS", u"Version", REG_SZ, 0, u"6.00"},
    {u"HKEY_LOCAL_MACHINE\\Platform\\OS", u"Date", REG_SZ, 0, u"2012/02/02"},
    {u"HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\GPS", u"Index", REG_DWORD, 7, nullptr},
    {u"HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\CamModuleDrv", u"Prefix", REG_SZ, 0, u"MOD"},
    {u"HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\CamModuleDrv", u"CaptureWidth", REG_DWORD, 640, nullptr},
    {u"HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\CamModuleDrv", u"CaptureHeight", REG_DWORD, 480, nullptr},
    {u"HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\TVP5150", u"Prefix", REG_SZ, 0, u"DEC"},
    {u"HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\TVP5150", u"CaptureWidth", REG_DWORD, 720, nullptr},
    {u"HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\TVP5150", u"CaptureHeight", REG_DWORD, 480, nullptr},
    {u"HKEY_LOCAL_MACHINE\\Drivers\\Display\\QVX78X\\CONFIG", u"LCD_Width", REG_DWORD, 800, nullptr},
    {u"HKEY_LOCAL_MACHINE\\Drivers\\Display\\QVX78X\\CONFIG", u"LCD_Height", REG_DWORD, 480, nullptr},
    {u"HKEY_LOCAL_MACHINE\\Drivers\\Qorvex\\CONFIG", u"CIFMODULE_TYPE", REG_DWORD, 4, nullptr},
};

void SeedStore(Store& s) {
  s.clear();
  EnsureRoots(s);
  for (const Seed& seed : kSeeds) {
    RegKey& k = EnsureKey(s, seed.key);
    RegValue v;
    v.name = seed.name;
    v.type = seed.type;
    if (seed.type == REG_DWORD)
      v.data.assign(reinterpret_cast<const char*>(&seed.number), 4);
    else
      v.data = WideBytes(seed.text, true);
    k.values.push_back(std::move(v));
  }
}

// --- Loading and saving under the lock -------------------------------------------------

struct Cache {
  // The parsed store, with the path and stat data of the file it came from. Both the mutex and the
  // file lock are held around its use.
  std::mutex mutex;
  std::string file;
  ino_t ino = 0;
  off_t size = -1;
  struct timespec mtime {};
  Store store;
  bool valid = false;
};

Cache& TheCache() {
  // Left allocated on purpose of lifetime: static destructors that still call the registry at exit
  // find a live mutex and store.
  static Cache* c = new Cache;
  return *c;
}

class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    // O_CLOEXEC keeps the descriptor, and the lock tied to it, from passing to a program started
    // meanwhile.
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
      BlockingScope blocked;  // another process may hold it for a moment
      // A signal can interrupt the wait, which is then taken up again.
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    // Closing the descriptor releases the lock.
    if (m_fd >= 0) close(m_fd);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int m_fd = -1;
};

// Must run while the file lock is held, or the stat could describe another process's newer file
// while the store holds the older content.
void Remember(Cache& c, const std::string& file) {
  struct stat st;
  c.valid = stat(file.c_str(), &st) == 0;
  c.file = file;
  c.ino = st.st_ino;
  c.size = st.st_size;
  c.mtime = st.st_mtim;
}

bool Save(Cache& c, const std::string& file) {
  if (!ReplaceFileAtomically(file, FormatStore(c.store))) {
    // The store now holds a change the file lacks; dropping validity makes the next Load rebuild
    // it from disk, so the failed change does not linger.
    c.valid = false;  // read again from the file next time
    return false;
  }
  Remember(c, file);
  return true;
}

// With the cache's mutex and the file lock held: the store as the file has it now.
Store& Load(Cache& c, const std::string& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    // No file yet: the seeds are served even if they cannot be written, and the next call tries
    // again.
    SeedStore(c.store);
    if (!Save(c, file)) DebugWrite("registry: cannot write " + file + ": " + std::strerror(errno) + "\n");
    return c.store;
  }
  // Unchanged path, inode, size and modification time to the nanosecond mean the parsed store is
  // still current, which spares a parse on each call. The path is compared because it is worked
  // out afresh for each call.
  if (c.valid && c.file == file && c.ino == st.st_ino && c.size == st.st_size &&
      c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return c.store;
  std::string text, why;
  if (!ReadWholeFile(file, text)) {
    why = std::string("cannot be read: ") + std::strerror(errno);
  } else if (ParseStore(text, c.store, why)) {
    Remember(c, file);
    return c.store;
  }
  // Damaged: kept aside for a look, and the registry starts empty.
  std::string aside = file + ".damaged";
  // Moved away before Save below puts a new file in its place. An earlier file under the .damaged
  // name is replaced.
  rename(file.c_str(), aside.c_str());
  DebugWrite("registry: " + file + " is damaged (" + why + "); starting with an empty registry, the damaged file is kept as " +
             aside + "\n");
  c.store.clear();
  EnsureRoots(c.store);
  Save(c, file);
  return c.store;
}

// Runs `op` on the current store; when it reports a change, the store is written back.
template <class Op>
LONG WithStore(Op op) {
  // Runs op with both locks held. op must not call a registry function, since the mutex is not
  // recursive and the thread would wait for itself. It must also copy out what it needs, because
  // references into the store are not valid once the locks are gone.
  Cache& c = TheCache();
  std::lock_guard<std::mutex> g(c.mutex);
  std::string file = RegistryFilePath();
  // A file of its own carries the lock: the registry file is replaced on saving, and a lock on the
  // old file would not hold off a process that opened the new one.
  FileLock lock(file.substr(0, file.rfind('/')) + "/registry.lock");
  Store& s = Load(c, file);
  bool changed = false;
  LONG r = op(s, changed);
  // A failed write overrides the result of op, so a caller is not told of success for a change
  // that is not on disk.
  if (changed && !Save(c, file)) return ERROR_CANTWRITE;
  return r;
}

// --- Key handles ------------------------------------------------------------------------

struct KeyObject : KernelObject {
  KeyObject() : KernelObject(ObjectKind::Other) {}
  // The key is looked up by this path in each call. After a deletion the handle gives
  // ERROR_KEY_DELETED, and it works again if a key of that path is created anew.
  std::u16string path;
};

// Gives the folded-free path of a key handle (a root or an opened key).
LONG KeyPath(HKEY h, std::u16string& path) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // Predefined roots are plain numbers, not entries of the handle table, and must be caught before
  // the lookup.
  if (v >= 0x80000000u && v <= 0x80000003u) {
    path = kRoots[v - 0x80000000u];
    return ERROR_SUCCESS;
  }
  auto key = std::dynamic_pointer_cast<KeyObject>(LookupHandle(reinterpret_cast<HANDLE>(h)));
  if (!key) return ERROR_INVALID_HANDLE;
  path = key->path;
  return ERROR_SUCCESS;
}

// Joins a subkey onto a key path; leading, trailing and doubled separators are
// dropped ("\Platform\OS" opens like "Platform\OS").
LONG Join(const std::u16string& base, LPCWSTR sub, std::u16string& out) {
  // A null or empty subkey leaves the base itself, which is how a key can be reopened or deleted
  // through its own handle.
  out = base;
  if (!sub) return ERROR_SUCCESS;
  std::u16string_view s(sub);
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(u'\\', i);
    if (j == std::u16string_view::npos) j = s.size();
    std::u16string_view part = s.substr(i, j - i);
    for (char16_t c : part)
      if (c < 0x20) return ERROR_INVALID_PARAMETER;
    if (part.size() > 255 || !RoundTrips(part)) return ERROR_INVALID_PARAMETER;  // the file holds UTF-8
    if (!part.empty()) {
      out += u'\\';
      out += part;
    }
    i = j + 1;
  }
  return ERROR_SUCCESS;
}

HKEY NewKeyHandle(const std::u16string& path) {
  auto obj = std::make_shared<KeyObject>();
  obj->path = path;
  return reinterpret_cast<HKEY>(InsertHandle(obj));
}

LONG CopyOut(const std::string& data, LPBYTE out, LPDWORD size) {
  // With neither buffer nor size the call just tests that the value exists, and may fetch its
  // type.
  if (!size) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD need = static_cast<DWORD>(data.size());
  // A null buffer with a size is a query for the length and succeeds; a buffer that is too small
  // gets no partial data, just the size needed.
  if (out && *size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  if (out) std::memcpy(out, data.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

LONG CopyName(const std::u16string& name, LPWSTR out, LPDWORD chars) {
  if (!out || !chars) return ERROR_INVALID_PARAMETER;
  // The count includes the terminator on the way in and when reporting a short buffer, but not on
  // success: "GPS" needs 4 and gives back 3.
  if (*chars < name.size() + 1) {
    *chars = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  *chars = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// For a root without separator rfind gives npos, which plus 1 wraps to 0, so the whole name comes
// back.
std::u16string LastPart(const std::u16string& path) { return path.substr(path.rfind(u'\\') + 1); }

}  // namespace

std::string RegistryFilePath() { return PlatformDir("registry") + "/registry.txt"; }

}  // namespace platform

using namespace platform;

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  std::u16string base, path;
  if (LONG e = KeyPath(hKey, base)) return e;
  if (LONG e = Join(base, lpSubKey, path)) return e;
  bool created = false;
  LONG r = WithStore([&](Store& s, bool& changed) -> LONG {
    // Without this test EnsureKey would quietly bring back a deleted parent along with the new
    // key.
    if (!s.count(Fold(base))) return ERROR_KEY_DELETED;
    if (!s.count(Fold(path))) {
      EnsureKey(s, path);
      // An existing key leaves changed false, so merely opening it does not rewrite the file.
      changed = created = true;
    }
    return ERROR_SUCCESS;
  });
  if (r != ERROR_SUCCESS) return r;
  HKEY h = NewKeyHandle(path);
  if (!h) return ERROR_NOT_ENOUGH_MEMORY;
  *phkResult = h;
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  std::u16string base, path;
  if (LONG e = KeyPath(hKey, base)) return e;
  if (LONG e = Join(base, lpSubKey, path)) return e;
  std::u16string spelled;
  LONG r = WithStore([&](Store& s, bool&) -> LONG {
    auto it = s.find(Fold(path));
    if (it == s.end()) return ERROR_FILE_NOT_FOUND;
    // The handle takes the stored spelling rather than the caller's, copied here while the locks
    // are held.
    spelled = it->second.path;
    return ERROR_SUCCESS;
  });
  if (r != ERROR_SUCCESS) return r;
  HKEY h = NewKeyHandle(spelled);
  if (!h) return ERROR_NOT_ENOUGH_MEMORY;
  *phkResult = h;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  std::u16string path;
  if (LONG e = KeyPath(hKey, path)) return e;
  // A null name means the key's unnamed value, stored under the empty name.
  std::u16string name = lpValueName ? lpValueName : u"";
  return WithStore([&](Store& s, bool&) -> LONG {
    auto it = s.find(Fold(path));
    if (it == s.end()) return ERROR_KEY_DELETED;
    RegValue* v = FindValue(it->second, name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    // Set before the copy, so a caller that gets ERROR_MORE_DATA still learns the type.
    if (lpType) *lpType = v->type;
    return CopyOut(v->data, lpData, lpcbData);
  });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  std::u16string path;
  if (LONG e = KeyPath(hKey, path)) return e;
  // Data is limited to 1 MiB, and a length without a pointer is refused.
  if ((cbData && !lpData) || cbData > (1u << 20)) return ERROR_INVALID_PARAMETER;
  std::u16string name = lpValueName ? lpValueName : u"";
  if (name.size() > 16383 || !RoundTrips(name)) return ERROR_INVALID_PARAMETER;
  std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  return WithStore([&](Store& s, bool& changed) -> LONG {
    auto it = s.find(Fold(path));
    if (it == s.end()) return ERROR_KEY_DELETED;
    RegValue* v = FindValue(it->second, name);
    if (!v) {
      it->second.values.push_back(RegValue{name, dwType, data});
      // Setting a value to what it already holds skips this and the write of the file.
      changed = true;
    } else if (v->type != dwType || v->data != data) {
      // Replaced in place: the value keeps its index and the spelling of its name.
      v->type = dwType;
      v->data = data;
      changed = true;
    }
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  std::u16string base, path;
  if (LONG e = KeyPath(hKey, base)) return e;
  if (LONG e = Join(base, lpSubKey, path)) return e;
  // Also catches a predefined handle with a null or empty subkey, which would otherwise empty a
  // whole root.
  if (IsRootName(path)) return ERROR_ACCESS_DENIED;
  return WithStore([&](Store& s, bool& changed) -> LONG {
    std::u16string folded = Fold(path);
    auto it = s.find(folded);
    if (it == s.end()) return ERROR_FILE_NOT_FOUND;
    // The whole subtree goes, as on the device.
    for (auto k = s.begin(); k != s.end();) {
      // The whole map is scanned because a subtree need not be contiguous: '2' sorts before the
      // separator, so "...\GPS2" stands between "...\GPS" and "...\GPS\X".
      if (k->first == folded || IsBelowKey(k->first, folded))
        k = s.erase(k);
      else
        ++k;
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  std::u16string path;
  if (LONG e = KeyPath(hKey, path)) return e;
  std::u16string name = lpValueName ? lpValueName : u"";
  return WithStore([&](Store& s, bool& changed) -> LONG {
    auto it = s.find(Fold(path));
    if (it == s.end()) return ERROR_KEY_DELETED;
    auto& vals = it->second.values;
    for (auto v = vals.begin(); v != vals.end(); ++v) {
      if (SameName(v->name, name)) {
        // Later values move down one index, which matters to a caller that deletes while
        // enumerating.
        vals.erase(v);
        changed = true;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  std::u16string path;
  if (LONG e = KeyPath(hKey, path)) return e;
  return WithStore([&](Store& s, bool&) -> LONG {
    std::u16string folded = Fold(path);
    if (!s.count(folded)) return ERROR_KEY_DELETED;
    DWORD index = 0;
    // Starts past the key itself and counts direct children in folded order. With the seeds,
    // HKEY_LOCAL_MACHINE gives "Drivers" at index 0 and "Platform" at 1.
    for (auto it = s.upper_bound(folded); it != s.end(); ++it) {
      if (!IsBelowKey(it->first, folded)) continue;  // keys of other parents sort in between
      // Skips grandchildren. For the 18 characters of HKEY_LOCAL_MACHINE the child's separator is
      // at 18, so a further one found from 19 on means a deeper key.
      if (it->first.find(u'\\', folded.size() + 1) != std::u16string::npos) continue;
      if (index++ != dwIndex) continue;
      if (lpClass && lpcchClass && *lpcchClass) {
        // The store keeps neither class names nor write times, so both are reported as empty.
        lpClass[0] = 0;
        *lpcchClass = 0;
      }
      if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
      return CopyName(LastPart(it->second.path), lpName, lpcchName);
    }
    return ERROR_NO_MORE_ITEMS;
  });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData) {
  std::u16string path;
  if (LONG e = KeyPath(hKey, path)) return e;
  return WithStore([&](Store& s, bool&) -> LONG {
    auto it = s.find(Fold(path));
    if (it == s.end()) return ERROR_KEY_DELETED;
    if (dwIndex >= it->second.values.size()) return ERROR_NO_MORE_ITEMS;
    const RegValue& v = it->second.values[dwIndex];
    // The name goes first: if its buffer is too short, type and data are left untouched.
    if (LONG e = CopyName(v.name, lpValueName, lpcchValueName)) return e;
    if (lpType) *lpType = v.type;
    return CopyOut(v.data, lpData, lpcbData);
  });
}

LONG RegFlushKey(HKEY hKey) {
  std::u16string path;
  return KeyPath(hKey, path);  // every change is on disk when its call returns
}

LONG RegCloseKey(HKEY hKey) {
  uintptr_t v = reinterpret_cast<uintptr_t>(hKey);
  // Roots have no handle table entry, so closing one succeeds and does nothing.
  if (v >= 0x80000000u && v <= 0x80000003u) return ERROR_SUCCESS;
  HANDLE h = reinterpret_cast<HANDLE>(hKey);
  // Keeps a handle of another kind, such as a process, from being closed through this call.
  if (!std::dynamic_pointer_cast<KeyObject>(LookupHandle(h))) return ERROR_INVALID_HANDLE;
  return CloseHandle(h) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
