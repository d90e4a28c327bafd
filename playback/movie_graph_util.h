// Small helpers of the movie graph's control: interface queries, filter walks.
#pragma once

#include "playback/movie_player.h"

namespace moviegraph {

template <class T>
T* Ask(IUnknown* object, REFIID iid) {
  void* p = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &p))) return nullptr;
  return static_cast<T*>(p);
}

template <class T>
void Drop(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Calls fn(filter, interface) for each filter of the graph that answers `iid`;
// fn returns false to stop. Every reference is given back.
template <class T, class Fn>
void ForEachAnswering(IGraphBuilder* graph, REFIID iid, Fn fn) {
  if (!graph) return;
  IEnumFilters* e = nullptr;
  if (FAILED(graph->EnumFilters(&e)) || !e) return;
  IBaseFilter* f = nullptr;
  bool go = true;
  while (go && e->Next(1, &f, nullptr) == S_OK) {
    if (T* i = Ask<T>(f, iid)) {
      go = fn(f, i);
      i->Release();
    }
    f->Release();
  }
  e->Release();
}

// The filter held under `name`, with a reference; null when none.
inline IBaseFilter* Named(IGraphBuilder* graph, LPCWSTR name) {
  IBaseFilter* f = nullptr;
  if (!graph || FAILED(graph->FindFilterByName(name, &f))) return nullptr;
  return f;
}

inline bool Holds(IGraphBuilder* graph, LPCWSTR name) {
  IBaseFilter* f = Named(graph, name);
  if (!f) return false;
  f->Release();
  return true;
}

}  // namespace moviegraph
