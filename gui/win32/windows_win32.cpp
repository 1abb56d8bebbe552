// Opening and closing the window system on Win32, its windows with their class, icons and timers,
// and what the shared event queue needs of the host: the wake-up for other threads' tasks on the
// GUI thread and the blocking wait for the next message, with the dialog-style handling of keys.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <functional>
#include <memory>
#include <utility>

#include "gui/backend.h"
#include "gui/gui.h"
#include "gui/win32/backend_win32.h"
#include "platform/message_box.h"
#include "platform/text_win32.h"

namespace gui {

namespace win32 {

namespace {

const wchar_t kWindowClass[] = L"SicharoWindow";
const wchar_t kHandOverClass[] = L"SicharoHandOver";
// Posted to the hand-over window: tasks of other threads are waiting.
constexpr UINT kRunTasks = WM_APP + 1;

}  // namespace

// Never destroyed: a process that did not call Close() may still have windows at its exit.
State& S() {
  static State* state = new State;
  return *state;
}

Window* WindowOfHandle(HWND hwnd) {
  if (hwnd == nullptr)
    return nullptr;
  for (detail::WindowRecord* record : detail::WindowRecords()) {
    if (WindowOf(*record).hwnd == hwnd)
      return &WindowOf(*record);
  }
  return nullptr;
}

Control* ControlOfHandle(Window& window, HWND hwnd) {
  if (hwnd == nullptr)
    return nullptr;
  for (auto& [id, control] : window.controls) {
    if (ControlOf(*control).hwnd == hwnd)
      return &ControlOf(*control);
  }
  return nullptr;
}

std::wstring Wide(const std::string& utf8) {
  return platform::win32::WideFromUtf8(utf8);
}

std::string Utf8(const std::wstring& wide) {
  return platform::win32::Utf8FromWide(wide);
}

std::string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return Utf8(text);
}

Control::~Control() {
  if (image != nullptr)
    DeleteObject(image);
}

Window::~Window() {
  if (hwnd != nullptr) {
    // The window procedure must not find this record while the window goes.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd);  // its controls, tool tips and timers go with it
  }
  if (bigIcon != nullptr)
    DestroyIcon(bigIcon);
  if (smallIcon != nullptr)
    DestroyIcon(smallIcon);
}

HWND ForegroundWindow() {
  HWND foreground = GetForegroundWindow();
  DWORD process = 0;
  if (foreground == nullptr || GetWindowThreadProcessId(foreground, &process) == 0 ||
      process != GetCurrentProcessId())
    return nullptr;
  return foreground;
}

namespace {

// The control that gets the focus when the window becomes active: the one that had it last, or
// the first that Tab reaches.
void RestoreFocus(Window& w) {
  HWND target = w.lastFocus;
  if (target == nullptr || !IsWindow(target) || !IsWindowEnabled(target) ||
      !IsWindowVisible(target))
    target = GetNextDlgTabItem(w.hwnd, nullptr, FALSE);
  if (target != nullptr)
    ::SetFocus(target);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (w == nullptr)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CLOSE:
      // The close box, Alt+F4 and the system menu's Close only report the request.
      if (IsWindowEnabled(hwnd)) {
        Event request;
        request.window = w->number;
        request.type = EventType::CloseRequest;
        detail::PostEvent(request);
      }
      return 0;
    case WM_SYSCOMMAND:
      // A window without a minimise button is not minimised, whoever asks (the host's default
      // would minimise it, and hide its owned windows with it).
      if ((wParam & 0xFFF0) == SC_MINIMIZE &&
          (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MINIMIZEBOX) == 0)
        return 0;
      break;
    case WM_TIMER: {
      Event tick;
      tick.window = w->number;
      tick.type = EventType::Timer;
      tick.timer = static_cast<int>(wParam) - 1;
      detail::PostEvent(tick);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd, focus))
          w->lastFocus = focus;
      } else if (HIWORD(wParam) == 0) {
        RestoreFocus(*w);
        return 0;
      }
      break;
    default: {
      LRESULT result = 0;
      if (HandleControlMessage(*w, message, wParam, lParam, result))
        return result;
      break;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK HandOverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The tasks of other threads run here, also inside the loop of a box or dialog.
  if (message == kRunTasks) {
    detail::RunHandedTasks();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool NoModifierHeld() {
  return GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_SHIFT) >= 0;
}

void Click(HWND button) {
  if (button != nullptr && IsWindowEnabled(button))
    SendMessageW(button, BM_CLICK, 0, 0);
}

}  // namespace

void DeliverMessage(MSG& message) {
  HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (Window* w = WindowOfHandle(root)) {
    // Enter presses the focused push button and Escape the window's cancel button; nothing else.
    // (The host's dialog handling would send the ids of OK and Cancel, which here are other
    // controls' ids.)
    if (message.message == WM_KEYDOWN &&
        (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) {
      if (NoModifierHeld()) {
        if (message.wParam == VK_RETURN) {
          Control* focused = ControlOfHandle(*w, GetFocus());
          if (focused != nullptr && focused->kind == ControlKind::PushButton)
            Click(focused->hwnd);
        } else if (Control* cancel = FindControl(w->number, w->cancelControl)) {
          Click(cancel->hwnd);
        }
      }
      return;
    }
    if (IsDialogMessageW(root, &message))  // Tab, Shift+Tab, mnemonics, arrow keys
      return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

}  // namespace win32

using namespace win32;

namespace detail {

void WakeToolkit() {
  PostMessageW(S().handOver, kRunTasks, 0, 0);
}

bool RunToolkitUntil(const std::function<bool()>& ready, int timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (ready())
      return true;
    if (!S().open)
      return false;
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for whoever asked for it
        return false;
      }
      DeliverMessage(message);
      continue;
    }
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      const ULONGLONG passed = GetTickCount64() - start;
      if (passed >= static_cast<ULONGLONG>(timeoutMs))
        return false;
      wait = static_cast<DWORD>(static_cast<ULONGLONG>(timeoutMs) - passed);
    }
    // Sleeps until a message comes: input, a timer, a posted task (a wake-up, the end of a
    // thread, a question), or the time is up.
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

bool ControlTakesInput(int window, int control) {
  Window* w = FindWindow(window);
  Control* c = FindControl(window, control);
  return c != nullptr && c->hwnd != nullptr && S().modalDepth == 0 && IsWindowEnabled(c->hwnd) &&
         IsWindowEnabled(w->hwnd);
}

}  // namespace detail

// ---- Opening and closing ----

bool Open(int&, char**, bool allowOffscreen) {
  State& s = S();
  if (s.open)
    return true;
  s.instance = GetModuleHandleW(nullptr);
  // The shell's folder dialog wants a single-threaded apartment on the thread that shows it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                        ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = s.instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));      // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // dialog face
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
  WNDCLASSEXW handOverClass = {};
  handOverClass.cbSize = sizeof handOverClass;
  handOverClass.lpfnWndProc = &HandOverProc;
  handOverClass.hInstance = s.instance;
  handOverClass.lpszClassName = kHandOverClass;
  RegisterClassExW(&handOverClass);

  s.handOver = CreateWindowExW(0, kHandOverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               s.instance, nullptr);
  // Whether windows can be shown at all: Wine without a display makes only message-only ones.
  HWND probe = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               s.instance, nullptr);
  if (probe != nullptr)
    ::DestroyWindow(probe);
  if (s.handOver == nullptr || (probe == nullptr && !allowOffscreen)) {
    if (s.handOver != nullptr)
      ::DestroyWindow(s.handOver);
    s.handOver = nullptr;
    if (SUCCEEDED(com))
      CoUninitialize();
    return false;
  }
  s.invisible = probe == nullptr;
  s.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  s.open = true;
  detail::StartHandOver();
  return true;
}

bool IsOpen() {
  return S().open;
}

bool CaptionsNeedExtraRoom() {
  return false;  // the fixed layouts were made for this host's dialog font
}

void Close() {
  State& s = S();
  if (!s.open)
    return;
  detail::EndHandOver();
  platform::SetQuestionHandler(nullptr);
  platform::SetMessageHandler(nullptr);
  CloseQuestionBoxes();
  detail::RemoveAllWindows();
  detail::DropHandedTasks();
  ::DestroyWindow(s.handOver);
  s.handOver = nullptr;
  s.open = false;
  s.invisible = false;
  CoUninitialize();
}

// ---- Windows ----

bool OpenWindow(const WindowSetup& setup) {
  State& s = S();
  if (!s.open || !detail::WindowNumberFree(setup.window))
    return false;
  auto window = std::make_unique<Window>(setup);
  const std::wstring title = Wide(setup.title);
  if (s.invisible) {
    window->hwnd = CreateWindowExW(0, kWindowClass, title.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, s.instance, nullptr);
  } else {
    // Fixed size: a title bar with the system menu (close box), and a minimise button if asked;
    // no sizing border and no maximise button. As in a dialog, nothing clips its children or
    // siblings: a frame lies over the controls inside it and draws only its line and caption.
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    if (setup.buttons == TitleButtons::CloseAndMinimise)
      style |= WS_MINIMIZEBOX;
    const DWORD exStyle = WS_EX_CONTROLPARENT;
    RECT outer = {0, 0, setup.clientWidth, setup.clientHeight};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    // An owned window stays above its owner and goes with it.
    Window* owner = FindWindow(setup.owner);
    window->hwnd =
        CreateWindowExW(exStyle, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                        outer.right - outer.left, outer.bottom - outer.top,
                        owner != nullptr ? owner->hwnd : nullptr, nullptr, s.instance, nullptr);
  }
  if (window->hwnd == nullptr)
    return false;
  SetWindowLongPtrW(window->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
  detail::AddWindowRecord(std::move(window));
  return true;
}

void ShowWindow(int window) {
  Window* w = FindWindow(window);
  if (w != nullptr && !S().invisible)
    ::ShowWindow(w->hwnd, SW_SHOW);
}

void HideWindow(int window) {
  Window* w = FindWindow(window);
  if (w != nullptr && !S().invisible)
    ::ShowWindow(w->hwnd, SW_HIDE);
}

void SetWindowEnabled(int window, bool enabled) {
  if (Window* w = FindWindow(window))
    EnableWindow(w->hwnd, enabled ? TRUE : FALSE);
}

void ActivateWindow(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr || S().invisible)
    return;
  SetForegroundWindow(w->hwnd);
  SetActiveWindow(w->hwnd);
  HWND focus = GetFocus();
  if (focus == nullptr || !IsChild(w->hwnd, focus))
    RestoreFocus(*w);
}

namespace {

void MoveOuterTo(HWND hwnd, int x, int y) {
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void CentreWindowOnScreen(int window) {
  Window* w = FindWindow(window);
  if (w == nullptr || S().invisible)
    return;
  RECT outer;
  GetWindowRect(w->hwnd, &outer);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  MoveOuterTo(w->hwnd, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
              (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
}

void CentreWindowOver(int window, int other) {
  Window* w = FindWindow(window);
  Window* o = FindWindow(other);
  if (w == nullptr || o == nullptr || S().invisible)
    return;
  RECT outer;
  RECT area;
  GetWindowRect(w->hwnd, &outer);
  GetWindowRect(o->hwnd, &area);
  int x = area.left + ((area.right - area.left) - (outer.right - outer.left)) / 2;
  int y = area.top + ((area.bottom - area.top) - (outer.bottom - outer.top)) / 2;
  MoveOuterTo(w->hwnd, x < 0 ? 0 : x, y < 0 ? 0 : y);
}

namespace {

// An icon of one picture: 32-bit colour with its alpha, and an empty mask.
HICON MakeIcon(const RgbaImage& image) {
  HBITMAP color = PremultipliedBitmap(image);
  if (color == nullptr)
    return nullptr;
  // Icons take straight (not premultiplied) alpha: write the pixels again as they are.
  BITMAP info;
  GetObjectW(color, sizeof info, &info);
  auto* bits = static_cast<uint8_t*>(info.bmBits);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    bits[i] = image.pixels[i + 2];
    bits[i + 1] = image.pixels[i + 1];
    bits[i + 2] = image.pixels[i];
    bits[i + 3] = image.pixels[i + 3];
  }
  const std::vector<uint8_t> zeros(static_cast<size_t>((image.width + 15) / 16 * 2) * image.height,
                                   0);
  HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, zeros.data());
  ICONINFO icon = {TRUE, 0, 0, mask, color};
  HICON made = CreateIconIndirect(&icon);
  DeleteObject(mask);
  DeleteObject(color);
  return made;
}

// The picture closest to `size`: the same size, else the next larger, else the largest.
const RgbaImage* Closest(const std::vector<RgbaImage>& sizes, int size) {
  const RgbaImage* best = nullptr;
  for (const RgbaImage& image : sizes) {
    if (image.width <= 0)
      continue;
    if (best == nullptr)
      best = &image;
    const bool fits = image.width >= size;
    const bool bestFits = best->width >= size;
    if ((fits && (!bestFits || image.width < best->width)) ||
        (!fits && !bestFits && image.width > best->width))
      best = &image;
  }
  return best;
}

}  // namespace

void SetWindowIcon(int window, const std::vector<RgbaImage>& sizes) {
  Window* w = FindWindow(window);
  if (w == nullptr)
    return;
  const RgbaImage* big = Closest(sizes, GetSystemMetrics(SM_CXICON));
  const RgbaImage* small = Closest(sizes, GetSystemMetrics(SM_CXSMICON));
  if (big == nullptr || small == nullptr)
    return;
  HICON bigIcon = MakeIcon(*big);
  HICON smallIcon = MakeIcon(*small);
  if (bigIcon == nullptr || smallIcon == nullptr) {
    if (bigIcon != nullptr)
      DestroyIcon(bigIcon);
    if (smallIcon != nullptr)
      DestroyIcon(smallIcon);
    return;
  }
  SendMessageW(w->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
  SendMessageW(w->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
  if (w->bigIcon != nullptr)
    DestroyIcon(w->bigIcon);
  if (w->smallIcon != nullptr)
    DestroyIcon(w->smallIcon);
  w->bigIcon = bigIcon;
  w->smallIcon = smallIcon;
}

// ---- Events ----

void StartTimer(int window, int timer, int periodMs) {
  Window* w = FindWindow(window);
  if (w == nullptr || timer < 0)
    return;
  // A window timer: its ticks come as messages of the window, also while a box is open.
  SetTimer(w->hwnd, static_cast<UINT_PTR>(timer) + 1,
           static_cast<UINT>(periodMs > 0 ? periodMs : 1), nullptr);
}

}  // namespace gui
