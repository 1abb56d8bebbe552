// The controls of the program's windows on Win32, by id: texts, frames, push buttons, check boxes,
// text fields, the list box, the progress bar and the image, each in the system's default GUI
// font; their tool tips, the texts shortened in the middle, and the image drawn with its alpha.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/backend.h"
#include "gui/gui.h"
#include "gui/win32/backend_win32.h"

namespace gui {

namespace win32 {

namespace {

const wchar_t kEllipsis[] = L"\u2026";

// The host's own procedure of list boxes, which ListProc hands everything on to.
WNDPROC hostListProc = nullptr;

// `full` shortened with "…" so that it fits `room` pixels in the window system's font: in the
// middle, or at its end.
std::wstring Elided(HWND hwnd, const std::wstring& full, int room, bool middle) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, S().font);
  auto width = [dc](const std::wstring& text) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
  };
  // Keeps `keep` characters: in the middle the first half from the start, the rest from the end;
  // never half of a surrogate pair.
  auto shortened = [&full, middle](size_t keep) {
    size_t head = middle ? (keep + 1) / 2 : keep;
    size_t tail = middle ? full.size() - keep / 2 : full.size();
    if (head > 0 && head < full.size() && IS_LOW_SURROGATE(full[head]))
      --head;
    if (tail < full.size() && IS_LOW_SURROGATE(full[tail]))
      ++tail;
    return full.substr(0, head) + kEllipsis + full.substr(tail);
  };
  std::wstring result = full;
  if (!full.empty() && width(full) > room) {
    size_t low = 0;
    size_t high = full.size() - 1;  // keeps that fit lie below `high`, at least 0
    while (low < high) {
      const size_t middle = (low + high + 1) / 2;
      if (width(shortened(middle)) <= room)
        low = middle;
      else
        high = middle - 1;
    }
    result = shortened(low);
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return result;
}

// Puts a text control's text on the screen: whole, or shortened with the whole as its tool tip.
void ShowText(Control& c) {
  std::wstring shown = Wide(c.text);
  if (c.elideMiddle && c.hwnd != nullptr) {
    RECT client;
    GetClientRect(c.hwnd, &client);
    shown = Elided(c.hwnd, shown, client.right - client.left, true);
    c.shownText = Utf8(shown);
    c.toolTip = c.shownText == c.text ? std::string() : c.text;
  } else {
    c.shownText = c.text;
  }
  if (c.hwnd != nullptr)
    SetWindowTextW(c.hwnd, shown.c_str());
}

HWND ToolTipsOf(Window& w) {
  if (w.toolTips == nullptr && !S().invisible) {
    w.toolTips =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, w.hwnd, nullptr, S().instance, nullptr);
  }
  return w.toolTips;
}

TTTOOLINFOW ToolOf(const Window& w, const Control& c) {
  TTTOOLINFOW tool = {};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the common controls
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = w.hwnd;
  tool.uId = reinterpret_cast<UINT_PTR>(c.hwnd);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  return tool;
}

// Gives the control a tool whose text is asked for when the tip appears (ToolTipOf).
void AddTool(Window& w, const Control& c) {
  HWND tips = ToolTipsOf(w);
  if (tips == nullptr || c.hwnd == nullptr || HasToolTip(w, c))
    return;
  TTTOOLINFOW tool = ToolOf(w, c);
  SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// A list line's text is drawn this far from the line's left and right edges.
constexpr int kLinePadding = 2;

std::wstring ListLine(HWND list, int line) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, line, 0);
  if (length == LB_ERR)
    return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(list, LB_GETTEXT, line, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// A list line as drawn within `width` pixels: shortened at its end with "…" where it does not fit.
std::wstring ShownListLine(HWND list, int line, int width) {
  return Elided(list, ListLine(list, line), width - 2 * kLinePadding, false);
}

// Draws a line of a list box as the host's own list box does, shortened where it does not fit.
void DrawListLine(const DRAWITEMSTRUCT& item) {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (item.itemID != static_cast<UINT>(-1)) {
    const int colour = (item.itemState & ODS_DISABLED) != 0 ? COLOR_GRAYTEXT
                       : selected                           ? COLOR_HIGHLIGHTTEXT
                                                            : COLOR_WINDOWTEXT;
    const std::wstring shown = ShownListLine(item.hwndItem, static_cast<int>(item.itemID),
                                             item.rcItem.right - item.rcItem.left);
    RECT text = item.rcItem;
    text.left += kLinePadding;
    text.right -= kLinePadding;
    HGDIOBJ old = SelectObject(item.hDC, S().font);
    SetTextColor(item.hDC, GetSysColor(colour));
    SetBkMode(item.hDC, TRANSPARENT);
    DrawTextW(item.hDC, shown.c_str(), static_cast<int>(shown.size()), &text,
              DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_LEFT);
    SelectObject(item.hDC, old);
  }
  if ((item.itemState & ODS_FOCUS) != 0)
    DrawFocusRect(item.hDC, &item.rcItem);
}

int LineAt(HWND list, POINT client) {
  const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
  return HIWORD(hit) == 0 ? static_cast<int>(LOWORD(hit)) : -1;
}

// List boxes: with no line selected, Down and Up select the first line (the host's list box would
// go on from its caret); the tip follows the line under the pointer.
LRESULT CALLBACK ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && (wParam == VK_DOWN || wParam == VK_UP) &&
      GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0 &&
      SendMessageW(hwnd, LB_GETCURSEL, 0, 0) == LB_ERR &&
      SendMessageW(hwnd, LB_GETCOUNT, 0, 0) > 0) {
    SendMessageW(hwnd, LB_SETCURSEL, 0, 0);
    SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(hwnd));
    return 0;
  }
  if (message == WM_MOUSEMOVE) {
    Window* w = WindowOfHandle(GetParent(hwnd));
    Control* c = w != nullptr ? ControlOfHandle(*w, hwnd) : nullptr;
    if (c != nullptr) {
      const int line = LineAt(
          hwnd, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      if (line != c->hoverLine) {
        c->hoverLine = line;
        if (w->toolTips != nullptr)
          SendMessageW(w->toolTips, TTM_POP, 0, 0);  // the next tip shows the new line
      }
    }
  }
  return CallWindowProcW(hostListProc, hwnd, message, wParam, lParam);
}

struct NativeKind {
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

NativeKind NativeKindOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::LeftText:
      return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0};
    case ControlKind::CentredText:
      return {L"STATIC", SS_CENTER | SS_NOPREFIX | SS_NOTIFY, 0};
    case ControlKind::Frame:
      return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::PushButton:
      return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::CheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
    case ControlKind::TextField:
      return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::ListBox:
      // Drawn by the window: a line too long for the box is shortened with "…".
      return {L"LISTBOX",
              LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL |
                  WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    case ControlKind::ProgressBar:
      return {PROGRESS_CLASSW, 0, 0};
    case ControlKind::Image:
      return {L"STATIC", SS_OWNERDRAW | SS_NOTIFY, 0};
  }
  return {L"STATIC", 0, 0};
}

}  // namespace

HBITMAP PremultipliedBitmap(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
    return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr)
    return nullptr;
  auto* out = static_cast<uint8_t*>(bits);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    const unsigned alpha = image.pixels[i + 3];
    out[i] = static_cast<uint8_t>(image.pixels[i + 2] * alpha / 255);  // blue
    out[i + 1] = static_cast<uint8_t>(image.pixels[i + 1] * alpha / 255);
    out[i + 2] = static_cast<uint8_t>(image.pixels[i] * alpha / 255);
    out[i + 3] = static_cast<uint8_t>(alpha);
  }
  return bitmap;
}

std::string ToolTipOf(const Control& control, int line) {
  if (control.kind == ControlKind::ListBox) {
    if (control.hwnd == nullptr || line < 0 ||
        line >= SendMessageW(control.hwnd, LB_GETCOUNT, 0, 0))
      return {};
    return Utf8(ListLine(control.hwnd, line));
  }
  return control.toolTip;
}

std::string ShownListLine(const Control& control, int line) {
  RECT rect;
  if (control.hwnd == nullptr ||
      SendMessageW(control.hwnd, LB_GETITEMRECT, static_cast<WPARAM>(line),
                   reinterpret_cast<LPARAM>(&rect)) == LB_ERR)
    return {};
  return Utf8(ShownListLine(control.hwnd, line, rect.right - rect.left));
}

bool HasToolTip(const Window& window, const Control& control) {
  if (window.toolTips == nullptr || control.hwnd == nullptr)
    return false;
  TTTOOLINFOW tool = ToolOf(window, control);
  tool.lpszText = nullptr;
  return SendMessageW(window.toolTips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
}

bool HandleControlMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT& result) {
  switch (message) {
    case WM_COMMAND: {
      // Only what a control itself reports counts (a menu or an accelerator has no handle).
      Control* c = ControlOfHandle(window, reinterpret_cast<HWND>(lParam));
      if (c == nullptr)
        return false;
      const WORD code = HIWORD(wParam);
      if (c->kind == ControlKind::PushButton && code == BN_CLICKED)
        PostControlEvent(window.number, c->id, ControlEventType::Click);
      else if (c->kind == ControlKind::ListBox && code == LBN_SELCHANGE)
        PostControlEvent(window.number, c->id, ControlEventType::SelectionChange);
      else if (c->kind == ControlKind::ListBox && code == LBN_DBLCLK)
        PostControlEvent(window.number, c->id, ControlEventType::DoubleClick);
      else if (c->kind == ControlKind::Image && code == STN_CLICKED)
        PostControlEvent(window.number, c->id, ControlEventType::Click);
      else if (c->kind == ControlKind::Image && code == STN_DBLCLK)
        PostControlEvent(window.number, c->id, ControlEventType::DoubleClick);
      result = 0;
      return true;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->code != TTN_GETDISPINFOW || header->hwndFrom != window.toolTips)
        return false;
      auto* request = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      Control* c = ControlOfHandle(window, reinterpret_cast<HWND>(header->idFrom));
      if (c == nullptr)
        return false;
      int line = -1;
      if (c->kind == ControlKind::ListBox) {
        POINT at;
        GetCursorPos(&at);
        ScreenToClient(c->hwnd, &at);
        line = LineAt(c->hwnd, at);
      }
      // The text must outlive this message: it stays in a buffer of the backend until the next.
      static std::wstring shown;
      shown = Wide(ToolTipOf(*c, line));
      request->lpszText = shown.data();
      request->hinst = nullptr;
      result = 0;
      return true;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      Control* c = ControlOfHandle(window, item->hwndItem);
      if (c != nullptr && c->kind == ControlKind::ListBox) {
        DrawListLine(*item);
        result = TRUE;
        return true;
      }
      if (c == nullptr || c->kind != ControlKind::Image)
        return false;
      // The picture over the window's background, with its alpha.
      FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
      if (c->image != nullptr) {
        HDC memory = CreateCompatibleDC(item->hDC);
        HGDIOBJ old = SelectObject(memory, c->image);
        const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(item->hDC, item->rcItem.left, item->rcItem.top, c->imageWidth, c->imageHeight,
                   memory, 0, 0, c->imageWidth, c->imageHeight, blend);
        SelectObject(memory, old);
        DeleteDC(memory);
      }
      result = TRUE;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace win32

using namespace win32;

bool AddControl(int window, const ControlSetup& setup) {
  Window* w = FindWindow(window);
  if (w == nullptr || !detail::ControlIdFree(window, setup.id))
    return false;
  auto control = std::make_unique<Control>(window, setup);
  Control& c = *control;
  c.text = setup.text;
  c.shownText = setup.text;
  if (!S().invisible) {
    const NativeKind native = NativeKindOf(setup.kind);
    const bool hasCaption = setup.kind != ControlKind::ListBox &&
                            setup.kind != ControlKind::ProgressBar &&
                            setup.kind != ControlKind::Image;
    const std::wstring caption = hasCaption ? Wide(setup.text) : std::wstring();
    c.hwnd = CreateWindowExW(
        native.exStyle, native.className, caption.c_str(), WS_CHILD | WS_VISIBLE | native.style,
        setup.x, setup.y, setup.width, setup.height, w->hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(setup.id)), S().instance, nullptr);
    if (c.hwnd == nullptr)
      return false;
    SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(S().font), FALSE);
    switch (setup.kind) {
      case ControlKind::ProgressBar:
        SendMessageW(c.hwnd, PBM_SETRANGE32, 0, 10000);
        SendMessageW(c.hwnd, PBM_SETPOS, 0, 0);
        break;
      case ControlKind::ListBox: {
        // A line as high as the host's own list box makes it in this font.
        HDC dc = GetDC(c.hwnd);
        HGDIOBJ old = SelectObject(dc, S().font);
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(c.hwnd, dc);
        SendMessageW(c.hwnd, LB_SETITEMHEIGHT, 0, metrics.tmHeight);
        const auto host = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(c.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListProc)));
        if (hostListProc == nullptr)
          hostListProc = host;
        break;
      }
      case ControlKind::LeftText:
      case ControlKind::CentredText:
        ShowText(c);
        break;
      default:
        break;
    }
  }
  detail::AddControlRecord(std::move(control));
  // Tool tips: the whole of a shortened text, and each line of a list box.
  if (c.elideMiddle || c.kind == ControlKind::ListBox)
    AddTool(*w, c);
  return true;
}

void SetControlText(int window, int control, const std::string& text) {
  Control* c = FindControl(window, control);
  if (c == nullptr)
    return;
  c->text = text;
  switch (c->kind) {
    case ControlKind::LeftText:
    case ControlKind::CentredText:
      ShowText(*c);
      break;
    case ControlKind::Frame:
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::TextField:
      if (c->hwnd != nullptr)
        SetWindowTextW(c->hwnd, Wide(text).c_str());
      break;
    default:
      break;
  }
}

std::string ControlText(int window, int control) {
  Control* c = FindControl(window, control);
  if (c == nullptr)
    return {};
  if (c->kind == ControlKind::TextField && c->hwnd != nullptr)
    return WindowText(c->hwnd);  // what the user typed
  return c->text;
}

void SetControlEnabled(int window, int control, bool enabled) {
  Control* c = FindControl(window, control);
  if (c == nullptr)
    return;
  c->enabled = enabled;
  if (c->hwnd == nullptr)
    return;
  const bool hadFocus = GetFocus() == c->hwnd;
  EnableWindow(c->hwnd, enabled ? TRUE : FALSE);
  // A disabled control gives the focus on to the next one that takes it, as in a dialog.
  if (!enabled && hadFocus) {
    HWND next = GetNextDlgTabItem(GetParent(c->hwnd), c->hwnd, FALSE);
    if (next != nullptr && next != c->hwnd)
      ::SetFocus(next);
  }
}

void SetFocus(int window, int control) {
  Window* w = FindWindow(window);
  Control* c = FindControl(window, control);
  if (c == nullptr || c->hwnd == nullptr)
    return;
  w->lastFocus = c->hwnd;
  if (GetActiveWindow() == w->hwnd)
    ::SetFocus(c->hwnd);
}

void SetToolTip(int window, int control, const std::string& text) {
  Window* w = FindWindow(window);
  Control* c = FindControl(window, control);
  if (c == nullptr)
    return;
  c->toolTip = text;
  AddTool(*w, *c);
}

void SetChecked(int window, int control, bool checked) {
  Control* c = FindControl(window, control);
  if (c == nullptr || c->kind != ControlKind::CheckBox)
    return;
  c->checked = checked;
  if (c->hwnd != nullptr)
    SendMessageW(c->hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool IsChecked(int window, int control) {
  Control* c = FindControl(window, control);
  if (c == nullptr || c->kind != ControlKind::CheckBox)
    return false;
  if (c->hwnd != nullptr)
    return SendMessageW(c->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return c->checked;
}

void SetProgress(int window, int control, int position) {
  Control* c = FindControl(window, control);
  if (c == nullptr || c->kind != ControlKind::ProgressBar)
    return;
  c->progress = std::clamp(position, 0, 10000);
  if (c->hwnd != nullptr)
    SendMessageW(c->hwnd, PBM_SETPOS, static_cast<WPARAM>(c->progress), 0);
}

void SetImage(int window, int control, const RgbaImage& image) {
  Control* c = FindControl(window, control);
  if (c == nullptr || c->kind != ControlKind::Image)
    return;
  HBITMAP bitmap = PremultipliedBitmap(image);
  if (bitmap == nullptr)
    return;
  if (c->image != nullptr)
    DeleteObject(c->image);
  c->image = bitmap;
  c->imageWidth = image.width;
  c->imageHeight = image.height;
  if (c->hwnd != nullptr)
    InvalidateRect(c->hwnd, nullptr, TRUE);
}

void AddListLine(int window, int control, const std::string& line) {
  Control* c = FindControl(window, control);
  if (c == nullptr || c->kind != ControlKind::ListBox)
    return;
  c->lines.push_back(line);
  if (c->hwnd != nullptr)
    SendMessageW(c->hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(line).c_str()));
}

void RemoveListLine(int window, int control, int index) {
  Control* c = FindControl(window, control);
  if (c == nullptr || c->kind != ControlKind::ListBox || index < 0 ||
      static_cast<size_t>(index) >= c->lines.size())
    return;
  c->lines.erase(c->lines.begin() + index);
  if (c->selectedLine == index)
    c->selectedLine = -1;
  if (c->hwnd != nullptr)
    SendMessageW(c->hwnd, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void SetListLine(int window, int control, int index, const std::string& line) {
  Control* c = FindControl(window, control);
  if (c == nullptr || c->kind != ControlKind::ListBox || index < 0 ||
      static_cast<size_t>(index) >= c->lines.size())
    return;
  c->lines[static_cast<size_t>(index)] = line;
  if (c->hwnd == nullptr)
    return;
  // A list box has no call to change a line: it is put in anew, and a selection on it set again
  // (which reports no event).
  const LRESULT selected = SendMessageW(c->hwnd, LB_GETCURSEL, 0, 0);
  SendMessageW(c->hwnd, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  SendMessageW(c->hwnd, LB_INSERTSTRING, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(Wide(line).c_str()));
  if (selected == index)
    SendMessageW(c->hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void ClearListSelection(int window, int control) {
  Control* c = FindControl(window, control);
  if (c == nullptr || c->kind != ControlKind::ListBox)
    return;
  c->selectedLine = -1;
  if (c->hwnd != nullptr)
    SendMessageW(c->hwnd, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void SetListSelection(int window, int control, int index) {
  Control* c = FindControl(window, control);
  if (c == nullptr || c->kind != ControlKind::ListBox || index < 0 ||
      static_cast<size_t>(index) >= c->lines.size())
    return;
  c->selectedLine = index;
  if (c->hwnd != nullptr)
    SendMessageW(c->hwnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int SelectedListLine(int window, int control) {
  Control* c = FindControl(window, control);
  if (c == nullptr || c->kind != ControlKind::ListBox)
    return -1;
  if (c->hwnd == nullptr)
    return c->selectedLine;
  const LRESULT selected = SendMessageW(c->hwnd, LB_GETCURSEL, 0, 0);
  return selected == LB_ERR ? -1 : static_cast<int>(selected);
}

}  // namespace gui
