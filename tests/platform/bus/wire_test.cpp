// The decoder of frames from other processes.
#include <gtest/gtest.h>

#include <cstring>

#include "bus/wire.h"
#include "user/messages.h"

using namespace platform::bus;

namespace {

// Checks that the decoder takes well-formed messages, surface records and frame headers and
// refuses bytes that contradict themselves. The refusal cases start from a valid encoding, change
// a byte or a length, and expect false. The message built here carries a payload and serves both
// the round trip and the damaged copies.
WireMessage CopyData(std::vector<uint8_t> payload) {
  WireMessage m;
  m.hwnd = 0x200005;
  m.msg = WM_COPYDATA;
  m.wParam = 0xC001;
  m.copyData = true;
  m.dwData = 9;
  m.payload = std::move(payload);
  return m;
}

TEST(WireTest, MessagesRoundTrip) {
  WireMessage out;
  ASSERT_TRUE(DecodeMessage(EncodeMessage(CopyData({1, 2, 3})), &out));
  EXPECT_EQ(out.msg, static_cast<UINT>(WM_COPYDATA));
  EXPECT_EQ(out.wParam, 0xC001u);
  EXPECT_EQ(out.dwData, 9u);
  EXPECT_EQ(out.payload, (std::vector<uint8_t>{1, 2, 3}));
  WireMessage plain;
  plain.msg = WM_APP;
  // All 64 bits are set, so a value cut to 32 bits on the way would show.
  plain.lParam = 0xFFFFFFFFFFFFFFFFull;
  ASSERT_TRUE(DecodeMessage(EncodeMessage(plain), &out));
  EXPECT_EQ(out.lParam, plain.lParam);
  // out still held 1, 2, 3 from the first decode, so the decoder has to clear it.
  EXPECT_TRUE(out.payload.empty());
}

TEST(WireTest, RefusesWhatDoesNotAddUp) {
  WireMessage out;
  std::vector<uint8_t> good = EncodeMessage(CopyData({1, 2, 3, 4}));
  // The offsets depend on the record's layout and must move with it. Byte 4 is the low byte of
  // msg: 0x11 turns WM_COPYDATA (0x004A) into another message while the payload flag stays set.
  // Byte 28 holds the flags, and 40 and 41 belong to cbData.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"payload shorter than cbData", [](auto& b) { b.pop_back(); }},
      {"payload longer than cbData", [](auto& b) { b.push_back(0); }},
      {"cbData beyond the frame", [](auto& b) { b[40] = 0xFF; b[41] = 0xFF; }},
      {"truncated record", [](auto& b) { b.resize(20); }},
      {"unknown flag", [](auto& b) { b[28] |= 2; }},
      {"payload flag on another message", [](auto& b) { b[4] = 0x11; }},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> b = good;
    c.spoil(b);
    EXPECT_FALSE(DecodeMessage(b, &out)) << c.what;
  }
  WireMessage plain;
  plain.msg = WM_APP;
  std::vector<uint8_t> b = EncodeMessage(plain);
  b.push_back(7);  // bytes after a message without payload
  EXPECT_FALSE(DecodeMessage(b, &out));
}

TEST(WireTest, SurfacePicturesMustHoldTheirPixels) {
  SurfaceRecord r{0x200005, 2, 3, 0};
  // 2 x 3 pixels of 4 bytes make 24; the pop_back below leaves 23, which is refused.
  std::vector<uint8_t> body(sizeof r + 2 * 3 * 4);
  std::memcpy(body.data(), &r, sizeof r);
  SurfaceRecord out;
  std::span<const uint8_t> pixels;
  EXPECT_TRUE(DecodeSurface(body, true, &out, &pixels));
  EXPECT_EQ(pixels.size(), 24u);
  EXPECT_FALSE(DecodeSurface(body, false, &out, &pixels));  // a read request carries none
  body.pop_back();
  EXPECT_FALSE(DecodeSurface(body, true, &out, &pixels));
  r.width = 5000;  // beyond any screen
  std::memcpy(body.data(), &r, sizeof r);
  // Passed without pixels, so the width is the reason for the refusal.
  EXPECT_FALSE(DecodeSurface(std::span(body).first(sizeof r), false, &out, &pixels));
}

TEST(WireTest, FrameHeadersAreChecked) {
  std::vector<uint8_t> f = EncodeFrame(kPost, 1, 2, {});
  FrameHeader h;
  EXPECT_TRUE(DecodeFrameHeader(std::span(f).first(sizeof h), &h));
  // Spoils one byte of a fresh copy, so each refusal comes from that byte alone.
  auto spoiled = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> g = f;
    g[at] = v;
    return DecodeFrameHeader(std::span(g).first(sizeof h), &h);
  };
  EXPECT_FALSE(spoiled(0, 0));     // magic
  EXPECT_FALSE(spoiled(4, 0x50));  // unknown kind
  EXPECT_FALSE(spoiled(11, 0x7F)); // body far too large
}

}  // namespace
