// The test probe on Win32: the state of windows and controls as the user sees them, read from the
// native windows, and input as the user would give it, sent to them.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/backend.h"
#include "gui/gui.h"
#include "gui/probe.h"
#include "gui/win32/backend_win32.h"

namespace gui {

using namespace win32;

std::optional<WindowState> QueryWindow(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return std::nullopt;
  WindowState state;
  state.title = WindowText(w->hwnd);
  RECT client;
  GetClientRect(w->hwnd, &client);
  state.clientWidth = client.right - client.left;
  state.clientHeight = client.bottom - client.top;
  RECT outer;
  GetWindowRect(w->hwnd, &outer);
  state.x = outer.left;
  state.y = outer.top;
  state.outerWidth = outer.right - outer.left;
  state.outerHeight = outer.bottom - outer.top;
  state.visible = IsWindowVisible(w->hwnd) != FALSE;
  state.minimised = IsIconic(w->hwnd) != FALSE;
  state.enabled = IsWindowEnabled(w->hwnd) != FALSE;
  const LONG_PTR style = GetWindowLongPtrW(w->hwnd, GWL_STYLE);
  state.fixedSize = (style & WS_THICKFRAME) == 0;
  state.closeButton = (style & WS_SYSMENU) != 0;
  state.minimiseButton = (style & WS_MINIMIZEBOX) != 0;
  state.maximiseButton = (style & WS_MAXIMIZEBOX) != 0;
  state.hasIcon = SendMessageW(w->hwnd, WM_GETICON, ICON_SMALL, 0) != 0 &&
                  SendMessageW(w->hwnd, WM_GETICON, ICON_BIG, 0) != 0;
  state.owner = w->owner;
  if (Window* owner = FindWindow(w->owner))
    state.keptAboveOwner = GetWindow(w->hwnd, GW_OWNER) == owner->hwnd;
  return state;
}

namespace {

// The size of `text` in the control's font; without `prefix` an "&" is drawn as it is.
SIZE CaptionSize(HWND hwnd, const std::string& text, bool prefix) {
  const std::wstring wide = Wide(text);
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  RECT rect = {0, 0, 0, 0};
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect,
            DT_CALCRECT | DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX));
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// The caption as drawn and the room the control's kind gives it: a text its whole client area, a
// push button its face within the edges and the focus rectangle, a check box what is right of the
// box, a frame its width past the caption's indent on either side.
void MeasureCaption(const Control& c, ControlState& state) {
  if (c.hwnd == nullptr || state.text.empty())
    return;
  RECT client;
  GetClientRect(c.hwnd, &client);
  int roomWidth = client.right;
  int roomHeight = client.bottom;
  bool prefix = true;
  std::string caption = state.text;
  switch (c.kind) {
    case ControlKind::LeftText:
    case ControlKind::CentredText:
      prefix = false;
      caption = state.shownText;
      break;
    case ControlKind::PushButton: {
      const int edge = GetSystemMetrics(SM_CXEDGE) + 1;
      roomWidth -= 2 * edge;
      roomHeight -= 2 * (GetSystemMetrics(SM_CYEDGE) + 1);
      break;
    }
    case ControlKind::CheckBox:
      roomWidth -= GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE);
      break;
    case ControlKind::Frame:
      roomWidth -= 2 * 8;
      break;
    default:
      return;
  }
  const SIZE size = CaptionSize(c.hwnd, caption, prefix);
  state.captionWidth = size.cx;
  state.captionHeight = size.cy;
  state.captionRoomWidth = roomWidth;
  state.captionRoomHeight = roomHeight;
}

}  // namespace

std::optional<ControlState> QueryControl(int window, int control) {
  Window* w = FindWindow(window);
  Control* c = FindControl(window, control);
  if (c == nullptr || c->hwnd == nullptr)
    return std::nullopt;
  ControlState state;
  state.kind = c->kind;
  RECT rect;
  GetWindowRect(c->hwnd, &rect);
  MapWindowPoints(nullptr, w->hwnd, reinterpret_cast<POINT*>(&rect), 2);
  state.x = rect.left;
  state.y = rect.top;
  state.width = rect.right - rect.left;
  state.height = rect.bottom - rect.top;
  state.text = ControlText(window, control);
  if (c->kind == ControlKind::LeftText || c->kind == ControlKind::CentredText)
    state.shownText = WindowText(c->hwnd);
  else
    state.shownText = state.text;
  state.toolTip = HasToolTip(*w, *c) ? c->toolTip : std::string();
  state.enabled = IsWindowEnabled(c->hwnd) && IsWindowEnabled(w->hwnd);
  state.visible = (GetWindowLongPtrW(c->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  state.takesFocus = (GetWindowLongPtrW(c->hwnd, GWL_STYLE) & WS_TABSTOP) != 0;
  state.showsFocusFrame = c->kind == ControlKind::PushButton && FocusedControl(window) == control &&
                          (SendMessageW(c->hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
  if (c->kind == ControlKind::CheckBox)
    state.checked = SendMessageW(c->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (c->kind == ControlKind::ProgressBar) {
    state.progress = static_cast<int>(SendMessageW(c->hwnd, PBM_GETPOS, 0, 0));
    state.progressMinimum = static_cast<int>(SendMessageW(c->hwnd, PBM_GETRANGE, TRUE, 0));
    state.progressMaximum = static_cast<int>(SendMessageW(c->hwnd, PBM_GETRANGE, FALSE, 0));
    state.progressTextVisible = false;  // the host's bar has no text
  }
  if (c->kind == ControlKind::Image)
    state.hasImage = c->image != nullptr;
  if (c->kind == ControlKind::ListBox) {
    const int count = static_cast<int>(SendMessageW(c->hwnd, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      state.lines.push_back(ToolTipOf(*c, i));
      state.shownLines.push_back(ShownListLine(*c, i));
    }
    state.selectedLine = SelectedListLine(window, control);
  }
  MeasureCaption(*c, state);
  LOGFONTW font = {};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(c->hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // Windows' own rounding: "8 points" is a height of 11 pixels at 96 dpi.
  state.fontPointSize = MulDiv(font.lfHeight < 0 ? -font.lfHeight : font.lfHeight, 72, dpi);
  return state;
}

std::vector<int> TabOrder(int window) {
  Window* w = FindWindow(window);
  std::vector<int> ids;
  if (w == nullptr)
    return ids;
  // As the dialog handling walks it: from the first control that takes the focus, on with Tab.
  HWND first = GetNextDlgTabItem(w->hwnd, nullptr, FALSE);
  HWND next = first;
  while (next != nullptr && ids.size() <= w->controls.size()) {
    if (Control* c = ControlOfHandle(*w, next))
      ids.push_back(c->id);
    next = GetNextDlgTabItem(w->hwnd, next, FALSE);
    if (next == first)
      break;
  }
  return ids;
}

int FocusedControl(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return -1;
  HWND focus = GetFocus();
  if (focus == nullptr || !IsChild(w->hwnd, focus))
    focus = w->lastFocus;
  Control* c = ControlOfHandle(*w, focus);
  return c != nullptr ? c->id : -1;
}

std::string ToolTipUnderPointer(int window, int control, int line) {
  Window* w = FindWindow(window);
  Control* c = FindControl(window, control);
  if (c == nullptr || !HasToolTip(*w, *c))
    return {};
  return ToolTipOf(*c, line);
}

int ToolTipLinesUnderPointer(int window, int control, int line) {
  Window* w = FindWindow(window);
  Control* c = FindControl(window, control);
  if (c == nullptr || !HasToolTip(*w, *c))
    return 0;
  const std::wstring text = Wide(ToolTipOf(*c, line));
  if (text.empty())
    return 0;
  // Laid out as the tip control lays out its text: in its font, broken into lines only where it
  // is given a widest line (TTM_SETMAXTIPWIDTH; -1 for none).
  const auto widest = static_cast<int>(SendMessageW(w->toolTips, TTM_GETMAXTIPWIDTH, 0, 0));
  HDC dc = GetDC(w->toolTips);
  HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(w->toolTips, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  RECT rect = {0, 0, widest >= 0 ? widest : 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_NOPREFIX | DT_EXTERNALLEADING | (widest >= 0 ? DT_WORDBREAK : 0));
  SelectObject(dc, old);
  ReleaseDC(w->toolTips, dc);
  const int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  return lineHeight > 0 ? (rect.bottom - rect.top) / lineHeight : 0;
}

namespace {

HWND InputTarget(int window, int control) {
  Control* c = FindControl(window, control);
  if (c == nullptr || !detail::ControlTakesInput(window, control))
    return nullptr;
  return c->hwnd;
}

void SendMouse(HWND target, UINT message, POINT at) {
  SendMessageW(target, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(at.x, at.y));
}

void SendClick(HWND target, POINT at, bool twice) {
  SendMouse(target, WM_LBUTTONDOWN, at);
  SendMouse(target, WM_LBUTTONUP, at);
  if (twice) {
    SendMouse(target, WM_LBUTTONDBLCLK, at);
    SendMouse(target, WM_LBUTTONUP, at);
  }
}

// The middle of a list line, scrolled into view; false when the line does not exist.
bool LinePoint(HWND list, int index, POINT& at) {
  if (index < 0 || index >= SendMessageW(list, LB_GETCOUNT, 0, 0))
    return false;
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
  RECT rect;
  if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&rect)) == LB_ERR)
    return false;
  at = POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  return true;
}

}  // namespace

bool detail::ClickOrDoubleClick(int window, int control, bool twice) {
  HWND target = InputTarget(window, control);
  if (target == nullptr)
    return false;
  Control* c = FindControl(window, control);
  switch (c->kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
      SendMessageW(target, BM_CLICK, 0, 0);
      if (twice)
        SendMessageW(target, BM_CLICK, 0, 0);
      return true;
    case ControlKind::ListBox: {
      POINT at;
      if (!LinePoint(target, SelectedListLine(window, control), at))
        return false;
      SendClick(target, at, twice);
      return true;
    }
    default: {
      RECT client;
      GetClientRect(target, &client);
      SendClick(target, POINT{client.right / 2, client.bottom / 2}, twice);
      return true;
    }
  }
}

namespace {

void SendKey(HWND target, WPARAM key) {
  // Delivered as the loop delivers a key: the dialog handling of its window sees it first.
  for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
    MSG msg = {};
    msg.hwnd = target;
    msg.message = message;
    msg.wParam = key;
    msg.lParam = message == WM_KEYUP ? static_cast<LPARAM>(0xC0000001) : 1;
    DeliverMessage(msg);
  }
}

}  // namespace

bool SelectListLine(int window, int control, int index) {
  HWND target = InputTarget(window, control);
  Control* c = FindControl(window, control);
  POINT at;
  if (target == nullptr || c->kind != ControlKind::ListBox || !LinePoint(target, index, at))
    return false;
  SendClick(target, at, false);
  return true;
}

bool PressKey(int window, int control, Key key) {
  HWND target = InputTarget(window, control);
  if (target == nullptr)
    return false;
  ::SetFocus(target);
  WPARAM code = VK_ESCAPE;
  switch (key) {
    case Key::Up:
      code = VK_UP;
      break;
    case Key::Down:
      code = VK_DOWN;
      break;
    case Key::Enter:
      code = VK_RETURN;
      break;
    case Key::Escape:
      code = VK_ESCAPE;
      break;
  }
  SendKey(target, code);
  return true;
}

bool TypeText(int window, int control, const std::string& text) {
  HWND target = InputTarget(window, control);
  Control* c = FindControl(window, control);
  if (target == nullptr || c->kind != ControlKind::TextField)
    return false;
  ::SetFocus(target);
  SendMessageW(target, EM_SETSEL, 0, -1);
  SendMessageW(target, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  return true;
}

void ShowBoxesOnInvisibleDisplay(bool) {
  // The boxes appear wherever a window can be made; where none can, nothing can show them.
}

std::optional<BoxState> QueryOpenBox() {
  HWND box = OpenQuestionBox();
  if (box == nullptr)
    return std::nullopt;
  BoxState state;
  state.title = WindowText(box);
  // The box's own controls: its text, its icon and its buttons (read across the box's thread).
  struct Seen {
    std::string text;
    bool warning = false;
    std::vector<std::pair<int, HWND>> buttons;  // by their left edge
  } seen;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        Seen& seen = *reinterpret_cast<Seen*>(data);
        if (!IsWindowVisible(child))
          return TRUE;
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        const std::wstring kind(name);
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        RECT rect;
        GetWindowRect(child, &rect);
        if (_wcsicmp(kind.c_str(), L"Button") == 0) {
          seen.buttons.emplace_back(rect.left, child);
        } else if (_wcsicmp(kind.c_str(), L"Static") == 0) {
          if ((style & SS_TYPEMASK) == SS_ICON) {
            const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            seen.warning = icon != nullptr && icon == LoadIconW(nullptr, IDI_WARNING);
          } else if (seen.text.empty()) {
            seen.text = WindowText(child);
          }
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  // The text as the program gave it: CR LF back to "\r".
  for (char c : seen.text) {
    if (c != '\n')
      state.text += c;
  }
  std::sort(seen.buttons.begin(), seen.buttons.end());
  for (const auto& [left, button] : seen.buttons) {
    state.buttons.push_back(WindowText(button));
    // The button that Enter presses is drawn as the default one.
    if ((GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      state.defaultButton = state.buttons.back();
  }
  state.icon = seen.warning ? BoxIcon::Warning : BoxIcon::None;
  return state;
}

bool PressKeyInBox(Key key) {
  HWND box = OpenQuestionBox();
  if (box == nullptr)
    return false;
  const WPARAM code = key == Key::Enter    ? VK_RETURN
                      : key == Key::Escape ? VK_ESCAPE
                      : key == Key::Up     ? VK_UP
                                           : VK_DOWN;
  // To the control with the focus in the box, through the box's own loop, which hands the keys
  // of a dialog to its dialog handling.
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  HWND target = box;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info) && info.hwndFocus != nullptr)
    target = info.hwndFocus;
  PostMessageW(target, WM_KEYDOWN, code, 1);
  PostMessageW(target, WM_KEYUP, code, static_cast<LPARAM>(0xC0000001));
  return true;
}

bool RequestMinimise(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return false;
  SendMessageW(w->hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  return true;
}

bool RequestClose(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr || S().modalDepth > 0)
    return false;
  SendMessageW(w->hwnd, WM_CLOSE, 0, 0);
  return true;
}

}  // namespace gui
