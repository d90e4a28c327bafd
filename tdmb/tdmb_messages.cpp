/*
 * Passes broadcast labels between threads through a bounded, locked queue and sends tuner messages
 * to a window, doing nothing for a null window.
 */
#include "tdmb/tdmb_messages.h"

void CTDMBLabelQueue::Push(WPARAM code, std::u16string label) {
  std::lock_guard<std::mutex> lock(m_lock);
  // A full queue loses its oldest label to make room, so Push neither blocks nor fails.
  if (m_labels.size() >= kMax) m_labels.pop_front();
  m_labels.emplace_back(code, std::move(label));
}

BOOL CTDMBLabelQueue::Pop(WPARAM* code, std::u16string* label) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_labels.empty()) return 0;
  if (code) *code = m_labels.front().first;
  if (label) *label = std::move(m_labels.front().second);
  m_labels.pop_front();
  return 1;
}

void CTDMBLabelQueue::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_labels.clear();
}

void PostTdmbMsg(HWND window, WPARAM wParam, LPARAM lParam) {
  if (window) PostMessageW(window, QVX_TDMB_MSG, wParam, lParam);
}

void SendNotifyTdmbMsg(HWND window, WPARAM wParam, LPARAM lParam) {
  if (window) SendNotifyMessageW(window, QVX_TDMB_MSG, wParam, lParam);
}
