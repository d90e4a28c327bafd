/*
 * Hands out DWORD tokens that stand for buffer pointers, using two maps kept as inverses of each
 * other under one lock; a buffer keeps its token until it is released.
 */
#include "tdmb/buffer_token.h"

#include <map>
#include <mutex>

namespace {
std::mutex g_lock;
std::map<DWORD, void*> g_byToken;
std::map<void*, DWORD> g_byPointer;
DWORD g_next = 0x7D000000;
}  // namespace

DWORD TdmbBufferToken(void* buffer) {
  if (!buffer) return 0;
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_byPointer.find(buffer);
  if (it != g_byPointer.end()) return it->second;
  // Incremented before use, so the first token is 0x7D000001; a null buffer gets 0.
  DWORD token = ++g_next;
  g_byPointer[buffer] = token;
  g_byToken[token] = buffer;
  return token;
}

void* TdmbBufferFromToken(DWORD token) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_byToken.find(token);
  return it == g_byToken.end() ? nullptr : it->second;
}

void TdmbReleaseToken(DWORD token) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_byToken.find(token);
  if (it == g_byToken.end()) return;
  g_byPointer.erase(it->second);
  g_byToken.erase(it);
}
