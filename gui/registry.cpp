// The program's windows and their controls by number, shared by every backend, and what the
// window system does with them without the toolkit: whether a window exists, and taking one down
// with its waiting events.
#include "gui/registry.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "gui/backend.h"
#include "gui/gui.h"

namespace gui {

namespace detail {

namespace {

// Never destroyed: a process that did not close the window system may still have windows at its
// exit, when the toolkit's own globals may already be gone.
std::map<int, std::unique_ptr<WindowRecord>>& Windows() {
  static auto* windows = new std::map<int, std::unique_ptr<WindowRecord>>;
  return *windows;
}

}  // namespace

bool WindowNumberFree(int window) {
  return Windows().count(window) == 0;
}

void AddWindowRecord(std::unique_ptr<WindowRecord> record) {
  const int number = record->number;
  Windows()[number] = std::move(record);
}

WindowRecord* FindWindowRecord(int window) {
  auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : it->second.get();
}

std::vector<WindowRecord*> WindowRecords() {
  std::vector<WindowRecord*> all;
  for (auto& [number, window] : Windows())
    all.push_back(window.get());
  return all;
}

bool ControlIdFree(int window, int control) {
  WindowRecord* w = FindWindowRecord(window);
  return w != nullptr && w->controls.count(control) == 0;
}

void AddControlRecord(std::unique_ptr<ControlRecord> record) {
  WindowRecord* w = FindWindowRecord(record->window);
  const int id = record->id;
  w->controls[id] = std::move(record);
  w->order.push_back(id);
}

ControlRecord* FindControlRecord(int window, int control) {
  WindowRecord* w = FindWindowRecord(window);
  if (w == nullptr)
    return nullptr;
  auto it = w->controls.find(control);
  return it == w->controls.end() ? nullptr : it->second.get();
}

void RemoveAllWindows() {
  auto& windows = Windows();
  while (!windows.empty()) {
    std::unique_ptr<WindowRecord> gone = std::move(windows.begin()->second);
    windows.erase(windows.begin());
    gone.reset();
  }
  DropAllEvents();
}

}  // namespace detail

void DestroyWindow(int window) {
  auto& windows = detail::Windows();
  auto it = windows.find(window);
  if (it == windows.end())
    return;
  // Taken out first: messages sent while the window goes no longer find it.
  std::unique_ptr<detail::WindowRecord> gone = std::move(it->second);
  windows.erase(it);
  gone.reset();
  detail::DropEventsOf(window);
}

bool WindowExists(int window) {
  return detail::FindWindowRecord(window) != nullptr;
}

}  // namespace gui
