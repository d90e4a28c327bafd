/*
 * Supplies ffmpeg-made media and a graph fixture for the DirectShow tests. A name given to Put
 * goes through Medium, which finds or builds the ffmpeg arguments, and Made, which encodes only
 * when the build folder lacks the file; Put then copies the result into the test's own root.
 * Subtitle inputs are written byte by byte first, because ffmpeg needs them as files. The fixture
 * diverts sound and event posts during SetUp, and TearDown releases what the tests collected
 * before COM is closed.
 */
#include "media.h"

#include <unistd.h>

#include <cstdio>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/waveout.h"
#include "com/com.h"
#include "kernel/devroot.h"

namespace dshowtest {

namespace {
// Held for every access to g_posts: Record appends, Posts copies and SetUp clears under it.
std::mutex g_postLock;
std::vector<Post> g_posts;
// Takes the place of posting to a window: the message is only kept, and TRUE tells the caller that
// the post succeeded.
BOOL Record(HWND h, UINT m, WPARAM w, LPARAM l) {
  std::lock_guard<std::mutex> g(g_postLock);
  g_posts.push_back({h, m, w, l});
  return TRUE;
}

// Each value stands before the output path on ffmpeg's command line, so it holds inputs and output
// options. Changing a value does not remake a file already in the build folder, since Made looks
// only at the name.
const std::map<std::string, std::string>& Table() {
  static const std::map<std::string, std::string> t = {
      {"tone3.wav", "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=3 -ac 1 -c:a pcm_s16le"},
      {"tone20.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 -ac 1 -c:a pcm_s16le"},
      {"tone.mp3", "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=3 -ac 2 -c:a libmp3lame -b:a 128k"},
      {"tone.m4a", "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=3 -ac 2 -c:a aac -b:a 128k"},
      {"tone.wma", "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=3 -ac 2 -c:a wmav2 -b:a 128k"},
      {"movie.avi",
       "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=500:duration=2 "
       "-c:v mpeg4 -vtag DIVX -c:a libmp3lame -shortest"},
      {"movie.mp4",
       "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i sine=frequency=500:duration=3 "
       "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest"},
      {"two.mkv",
       "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
       "-f lavfi -i sine=frequency=880:duration=2 -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -c:a aac "
       "-shortest"},
      {"movie.ts",
       "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=500:duration=2 "
       "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest -f mpegts"},
  };
  return t;
}
}  // namespace

// Returns a copy, so the caller can walk it without holding the lock.
std::vector<Post> Posts() {
  std::lock_guard<std::mutex> g(g_postLock);
  return g_posts;
}

std::string Made(const std::string& name, const std::string& args) {
  std::string dir = hutest::BinaryDir() + "/tests/dshow-media";
  std::string path = dir + "/" + name;
  // A readable file counts as finished, whatever args now say; delete it to have it made again.
  if (access(path.c_str(), R_OK) == 0) return path;
  hutest::RunCommand("mkdir -p '" + dir + "'");
  // Made beside and renamed, so parallel tests never see half a file.
  std::string tmp = dir + "/." + std::to_string(getpid()) + "." + name;
  // ffmpeg picks the container from the last extension, so the temporary name repeats it: process
  // 12 writes tone.mp3 as ".12.tone.mp3.mp3". A name without a dot makes substr throw.
  std::string ext = name.substr(name.rfind('.'));
  // The && keeps a failed encode from being renamed into place; the path is returned even then,
  // and names no file.
  std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args + " '" + tmp + ext + "' && mv '" + tmp + ext +
                    "' '" + path + "'";
  hutest::RunCommand(cmd);
  return path;
}

namespace {
// A SubRip file beside the made media, for ffmpeg to mux.
std::string Srt(const std::string& name, const std::string& text) {
  std::string dir = hutest::BinaryDir() + "/tests/dshow-media";
  std::string path = dir + "/" + name;
  if (access(path.c_str(), R_OK) == 0) return path;
  hutest::RunCommand("mkdir -p '" + dir + "'");
  std::string tmp = dir + "/." + std::to_string(getpid()) + "." + name;
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  // Source and target share a directory, so the rename swaps in the whole file at once. Processes
  // that race here write the same text.
  std::rename(tmp.c_str(), path.c_str());
  return path;
}

// One DVD subtitle: a filled box of colour slot 1 (opaque) shown at `startMs`
// for `lengthMs`, in a VobSub .sub's MPEG program stream pack of 2048 bytes.
std::string VobSubPack(int startMs, int lengthMs, int x1, int y1, int x2, int y2) {
  // Appends the high byte first, the order that MPEG and DVD subtitle fields use.
  auto be16 = [](std::string& s, int v) {
    s += char((v >> 8) & 0xFF);
    s += char(v & 0xFF);
  };
  // Both corners are inclusive: rows 190 to 219 make 30, or 15 for each field. With an odd height
  // the top field gets the extra row.
  const int h = y2 - y1 + 1;
  // Each line is one run to its end (code 0000 0000 0000 00cc), top field then bottom field.
  std::string top, bottom;
  // The explicit length keeps the leading zero byte, where a plain C string would end.
  for (int i = 0; i < (h + 1) / 2; ++i) top += std::string("\x00\x01", 2);
  for (int i = 0; i < h / 2; ++i) bottom += std::string("\x00\x01", 2);
  // Offset of the first control block from the start of the unit: the 4-byte header plus two bytes
  // for each row, so 64 for 30 rows.
  const int control = 4 + int(top.size() + bottom.size());
  // The terms are the sizes of the pieces appended below: date and link, start, colours, opacity,
  // area, field offsets, end. They add up to 24, giving 88 after a control offset of 64; a command
  // added or removed must change this sum too.
  const int second = control + 4 + 1 + 3 + 3 + 7 + 5 + 1;
  std::string spu;
  spu += top + bottom;
  be16(spu, 0);  // shown at once
  be16(spu, second);
  spu += '\x01';                                  // start display
  spu += std::string("\x03\x00\x10", 3);          // slot 1: colour 1 of the palette
  spu += std::string("\x04\x00\xF0", 3);          // slot 1 opaque, the rest clear
  spu += '\x05';
  // Two 12-bit values share three bytes: 40 and 279 are 0x028 and 0x117, packed as 02 81 17. The
  // rows follow in the same way.
  spu += char(x1 >> 4);
  spu += char(((x1 & 0xF) << 4) | (x2 >> 8));
  spu += char(x2 & 0xFF);
  spu += char(y1 >> 4);
  spu += char(((y1 & 0xF) << 4) | (y2 >> 8));
  spu += char(y2 & 0xFF);
  spu += '\x06';
  // Where each field's runs begin, counted from the start of the unit and so past its 4-byte
  // header: 4 and 34 for 30 rows.
  be16(spu, 4);
  be16(spu, 4 + int(top.size()));
  spu += '\xFF';
  // The delay counts steps of 1024 ticks of the 90 kHz clock and rounds down: 1000 ms gives 87
  // steps, about 990 ms.
  be16(spu, lengthMs * 90 / 1024);  // then hidden
  // The last block links to itself, which ends the chain.
  be16(spu, second);
  spu += std::string("\x02\xFF", 2);
  std::string unit;
  // The size includes this 4-byte header.
  be16(unit, 4 + int(spu.size()));
  be16(unit, control);
  unit += spu;
  const int64_t pts = int64_t(startMs) * 90;
  std::string pes("\x81\x80\x05", 3);
  // The 33-bit time is split into 3, 15 and 15 bits, each part closed by a marker bit of 1. A
  // start of 500 ms is 45000 ticks and gives the bytes 21 00 03 5F 91.
  pes += char(0x21 | ((pts >> 29) & 0x0E));
  pes += char((pts >> 22) & 0xFF);
  pes += char(0x01 | ((pts >> 14) & 0xFE));
  pes += char((pts >> 7) & 0xFF);
  pes += char(0x01 | ((pts << 1) & 0xFE));
  pes += '\x20';  // subtitle stream 0
  pes += unit;
  std::string pack("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8\x00\x00\x01\xBD", 18);
  // The length counts only the bytes after itself, and is taken before the padding is added.
  be16(pack, int(pes.size()));
  pack += pes;
  // Padding gives every pack the same size, so cue offsets are multiples of 2048. A longer pack
  // would be cut here; the 30-row box uses 123 bytes.
  pack.resize(2048, '\xFF');
  return pack;
}

// A VobSub pair (.idx and .sub) of white boxes near the bottom of a 320x240 picture, for ffmpeg to mux.
std::string VobSub(const std::string& name, const std::vector<std::pair<int, int>>& cues) {
  std::string dir = hutest::BinaryDir() + "/tests/dshow-media";
  std::string idx = dir + "/" + name + ".idx";
  if (access(idx.c_str(), R_OK) == 0) return idx;
  hutest::RunCommand("mkdir -p '" + dir + "'");
  std::string sub, index =
                       "# VobSub index file, v7\nsize: 320x240\npalette: 000000, ffffff, 808080, 000000, 000000, "
                       "000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000\n"
                       "id: en, index: 0\n";
  for (auto [start, length] : cues) {
    char line[80];
    // The offset is the size of sub before this cue's pack is appended, so the second cue gets
    // 000000800. Hours and minutes are fixed at zero, so cues must start within the first minute.
    std::snprintf(line, sizeof line, "timestamp: 00:00:%02d:%03d, filepos: %09zx\n", start / 1000, start % 1000,
                  sub.size());
    index += line;
    sub += VobSubPack(start, length, 40, 190, 279, 219);
  }
  std::string tmp = dir + "/." + std::to_string(getpid()) + "." + name;
  for (auto [ext, bytes] : {std::pair<const char*, const std::string*>{".sub", &sub}, {".idx", &index}}) {
    FILE* f = std::fopen((tmp + ext).c_str(), "wb");
    if (!f) return idx;
    std::fwrite(bytes->data(), 1, bytes->size(), f);
    std::fclose(f);
  }
  // The .idx last: once it is there, its .sub is whole.
  std::rename((tmp + ".sub").c_str(), (dir + "/" + name + ".sub").c_str());
  std::rename((tmp + ".idx").c_str(), idx.c_str());
  return idx;
}
}  // namespace

std::string Medium(const std::string& name) {
  if (name == "dvdsubs.mkv") {
    // A plain blue picture, so that only the subtitle's box is white; its cues at 0.5-1.5 s and 2.0-3.0 s.
    std::string idx = VobSub("dvdsubs", {{500, 1000}, {2000, 1000}});
    // Copying the subtitle stream keeps the bitmaps as VobSubPack wrote them.
    return Made(name, "-f lavfi -i color=c=blue:size=320x240:rate=25:duration=3 -f lavfi -i "
                      "sine=frequency=440:duration=3 -i '" + idx +
                      "' -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -c:s copy -shortest");
  }
  if (name == "subs.mkv" || name == "subs.mp4") {
    // A plain blue picture, so that only caption text is white.
    std::string a = Srt("first.srt",
                        "1\n00:00:00,500 --> 00:00:01,500\nHello <i>there</i>\n\n"
                        "2\n00:00:02,000 --> 00:00:03,000\nFish &amp; chips\n\n");
    // This cue lies in the gap between the first file's cues, 1.5 s to 2.0 s, so the two streams
    // never show text at the same time.
    std::string b = Srt("second.srt", "1\n00:00:01,550 --> 00:00:01,950\nSecond stream\n\n");
    std::string video = "-f lavfi -i color=c=blue:size=320x240:rate=25:duration=3 ";
    // The MP4 gets only the first subtitle stream, converted to mov_text, the text form that
    // container takes.
    if (name == "subs.mp4")
      return Made(name, video + "-f lavfi -i sine=frequency=440:duration=3 -i '" + a +
                            "' -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -c:s mov_text -shortest");
    return Made(name, video + "-f lavfi -i sine=frequency=440:duration=3 -f lavfi -i sine=frequency=880:duration=3 -i '" +
                          a + "' -i '" + b +
                          "' -map 0 -map 1 -map 2 -map 3 -map 4 -c:v libx264 -pix_fmt yuv420p -c:a aac -c:s srt -shortest");
  }
  auto it = Table().find(name);
  // An unknown name gives an empty string, which Put reports as a test failure.
  return it == Table().end() ? std::string() : Made(name, it->second);
}

// An empty select asks about all streams. The output options drop section marks and key names,
// leaving bare values, one to a line; only the trailing line ends are removed, so several answers
// stay separated by newlines.
std::string Probe(const std::string& hostPath, const std::string& entries, const std::string& select) {
  std::string out;
  hutest::RunCommand("ffprobe -v error " + (select.empty() ? "" : "-select_streams " + select + " ") +
                         "-show_entries " + entries + " -of default=nw=1:nk=1 '" + hostPath + "'",
                     &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void GraphTest::SetUp() {
  DeviceTest::SetUp();
  platform::audio::ForceOutput(platform::audio::Output::Null);
  platform::audio::ClearNullDevice();
  platform::dshow::SetEventPoster(Record);
  {
    // The list outlives a test, so posts from an earlier one in the same process must go.
    std::lock_guard<std::mutex> g(g_postLock);
    g_posts.clear();
  }
  CoInitializeEx(nullptr, 0);
}

void GraphTest::TearDown() {
  // Newest first, and before CoUninitialize. Each entry owns one reference, including those the
  // tests push themselves.
  for (auto it = m_release.rbegin(); it != m_release.rend(); ++it) (*it)->Release();
  m_release.clear();
  CoUninitialize();
  DeviceTest::TearDown();
}

// The copy goes to Media under the test's host root, and the path returned is the device's name
// for it: "movie.mp4" becomes "\Media\movie.mp4".
std::u16string GraphTest::Put(const std::string& name) {
  std::string src = Medium(name);
  EXPECT_FALSE(src.empty()) << name;
  hutest::RunCommand("mkdir -p '" + HostPath("Media") + "' && cp '" + src + "' '" + HostPath("Media/" + name) + "'");
  return u"\\Media\\" + platform::FromUtf8(name);
}

IGraphBuilder* GraphTest::NewGraph() {
  IGraphBuilder* g = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&g)),
            S_OK);
  // The list owns the reference, so callers must not release the graph. A failed creation leaves
  // null, which is returned but not listed.
  if (g) m_release.push_back(g);
  return g;
}

IBaseFilter* GraphTest::NewFilter(const CLSID& clsid) {
  IBaseFilter* f = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f)),
            S_OK);
  // This reference is apart from the one a graph takes in AddFilter, so the filter lives until
  // TearDown.
  if (f) m_release.push_back(f);
  return f;
}

std::vector<std::string> GraphTest::Names(IGraphBuilder* g) {
  std::vector<std::string> names;
  IEnumFilters* e = nullptr;
  if (FAILED(g->EnumFilters(&e))) return names;
  IBaseFilter* f;
  while (e->Next(1, &f, nullptr) == S_OK) {
    FILTER_INFO fi;
    f->QueryFilterInfo(&fi);
    // QueryFilterInfo hands out a counted graph pointer; keeping it would stop the graph from ever
    // being destroyed.
    if (fi.pGraph) fi.pGraph->Release();
    names.push_back(platform::ToUtf8(fi.achName));
    f->Release();
  }
  e->Release();
  return names;
}

std::vector<std::string> GraphTest::Links(IGraphBuilder* g) {
  std::vector<std::string> links;
  IEnumFilters* e = nullptr;
  if (FAILED(g->EnumFilters(&e))) return links;
  IBaseFilter* f;
  auto pinName = [](IPin* p) {
    PIN_INFO pi;
    p->QueryPinInfo(&pi);
    FILTER_INFO fi;
    pi.pFilter->QueryFilterInfo(&fi);
    if (fi.pGraph) fi.pGraph->Release();
    // The pin information also carries a counted filter pointer, released only after the name has
    // been read through it.
    pi.pFilter->Release();
    return platform::ToUtf8(fi.achName) + "." + platform::ToUtf8(pi.achName);
  };
  while (e->Next(1, &f, nullptr) == S_OK) {
    IEnumPins* pe = nullptr;
    f->EnumPins(&pe);
    IPin* p;
    while (pe->Next(1, &p, nullptr) == S_OK) {
      PIN_DIRECTION d;
      p->QueryDirection(&d);
      IPin* peer = nullptr;
      // Looking only from the output side lists each connection once. An unconnected pin fails
      // ConnectedTo and leaves no peer to release.
      if (d == PINDIR_OUTPUT && p->ConnectedTo(&peer) == S_OK) {
        links.push_back(pinName(p) + " -> " + pinName(peer));
        peer->Release();
      }
      p->Release();
    }
    pe->Release();
    f->Release();
  }
  e->Release();
  return links;
}

}  // namespace dshowtest
