// Message boxes and dialogs on Win32: the Yes/No and OK boxes (their buttons read "Ja" and "Nein"
// whatever the language of Windows), the boxes of questions asked by other threads, the shell's
// folder dialog, the common save-file dialog and the shell's opening of a file.
#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/backend.h"
#include "gui/gui.h"
#include "gui/win32/backend_win32.h"

namespace gui {

namespace win32 {

ModalScope::ModalScope() {
  ++S().modalDepth;
  // The box disables its owner itself (and enables it again when it closes); every other window
  // of the program is disabled here.
  HWND owner = ForegroundWindow();
  for (detail::WindowRecord* record : detail::WindowRecords()) {
    Window* window = &WindowOf(*record);
    if (window->hwnd == owner || S().invisible)
      continue;
    windows_.emplace_back(window->hwnd, IsWindowEnabled(window->hwnd) != FALSE);
    EnableWindow(window->hwnd, FALSE);
  }
}

ModalScope::~ModalScope() {
  for (auto& [hwnd, enabled] : windows_) {
    if (IsWindow(hwnd))
      EnableWindow(hwnd, enabled ? TRUE : FALSE);
  }
  --S().modalDepth;
}

namespace {

// Message boxes show "\r" as a line break; the host wants CR LF.
std::wstring BoxText(const std::string& text) {
  std::wstring result;
  for (wchar_t c : Wide(text)) {
    result += c;
    if (c == L'\r')
      result += L'\n';
  }
  return result;
}

// The box that the hook of this thread is waiting for, and where it notes the box's handle.
thread_local std::atomic<HWND>* noteBox = nullptr;
thread_local HHOOK boxHook = nullptr;

// Names the buttons of the thread's next message box in German and notes the box.
LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t name[16] = {};
    GetClassNameW(box, name, 16);
    if (std::wstring(name) == L"#32770") {
      if (GetDlgItem(box, IDYES) != nullptr)
        SetDlgItemTextW(box, IDYES, L"&Ja");
      if (GetDlgItem(box, IDNO) != nullptr)
        SetDlgItemTextW(box, IDNO, L"&Nein");
      if (noteBox != nullptr)
        noteBox->store(box);
    }
  }
  return CallNextHookEx(boxHook, code, wParam, lParam);
}

// A message box with German buttons, on the calling thread; returns the button pressed. A Yes/No
// box has the look's default button, which has the focus when it opens, and its icon.
int GermanMessageBox(HWND owner, const std::string& title, const std::string& text, bool yesNo,
                     const QuestionLook& look, std::atomic<HWND>* note) {
  UINT style = (yesNo ? MB_YESNO : MB_OK) | MB_APPLMODAL | MB_SETFOREGROUND;
  if (yesNo && look.defaultButton == DefaultButton::No)
    style |= MB_DEFBUTTON2;
  if (yesNo && look.icon == BoxIcon::Warning)
    style |= MB_ICONWARNING;
  noteBox = note;
  boxHook = SetWindowsHookExW(WH_CBT, &BoxHook, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, BoxText(text).c_str(), Wide(title).c_str(), style);
  if (boxHook != nullptr)
    UnhookWindowsHookEx(boxHook);
  boxHook = nullptr;
  noteBox = nullptr;
  return answer;
}

// The box of a question asked by another thread: shown by a thread of its own, so that the GUI
// thread's loop goes on (the windows keep showing the board) while only the asking thread waits.
struct QuestionBox {
  std::weak_ptr<detail::Question> question;
  bool yesNo = true;
  std::string title;
  std::string text;
  QuestionLook look;
  HWND owner = nullptr;
  std::atomic<HWND> box{nullptr};
  std::atomic<bool> closeAsked{false};
  HANDLE thread = nullptr;
  std::unique_ptr<ModalScope> modal;  // GUI thread
};

std::map<const detail::Question*, std::shared_ptr<QuestionBox>>& OpenBoxes() {
  static std::map<const detail::Question*, std::shared_ptr<QuestionBox>> boxes;
  return boxes;
}

// Threads of boxes that were closed; their handles are released once they have ended.
std::vector<HANDLE>& EndingThreads() {
  static std::vector<HANDLE> threads;
  return threads;
}

void ReleaseEndedThreads() {
  std::erase_if(EndingThreads(), [](HANDLE thread) {
    if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0)
      return false;
    CloseHandle(thread);
    return true;
  });
}

DWORD WINAPI QuestionBoxThread(void* parameter) {
  std::shared_ptr<QuestionBox> box(
      std::move(*static_cast<std::shared_ptr<QuestionBox>*>(parameter)));
  delete static_cast<std::shared_ptr<QuestionBox>*>(parameter);
  const int answer =
      GermanMessageBox(box->owner, box->title, box->text, box->yesNo, box->look, &box->box);
  const bool yes = answer == IDYES;
  detail::HandToGuiThread([weak = box->question, yes] {
    if (auto question = weak.lock())
      detail::ResolveQuestion(question, yes);
  });
  return 0;
}

void AskToClose(QuestionBox& box) {
  box.closeAsked = true;
  if (HWND shown = box.box.load())
    PostMessageW(shown, WM_COMMAND, box.yesNo ? IDNO : IDOK, 0);
}

// Waits for a thread while the messages other threads send to this one are handled (a box's
// thread enables its owner, a window of this thread, when the box closes).
void WaitHandlingSentMessages(HANDLE thread) {
  for (;;) {
    const DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_SENDMESSAGE);
    if (result != WAIT_OBJECT_0 + 1)
      return;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

HWND OpenQuestionBox(std::string* text) {
  for (auto& [question, box] : OpenBoxes()) {
    HWND shown = box->box.load();
    if (shown != nullptr && IsWindowVisible(shown)) {
      if (text != nullptr)
        *text = box->text;
      return shown;
    }
  }
  return nullptr;
}

void CloseQuestionBoxes() {
  auto& boxes = OpenBoxes();
  for (auto& [question, box] : boxes) {
    AskToClose(*box);
    EndingThreads().push_back(box->thread);
  }
  boxes.clear();
  for (HANDLE thread : EndingThreads()) {
    WaitHandlingSentMessages(thread);
    CloseHandle(thread);
  }
  EndingThreads().clear();
}

}  // namespace win32

using namespace win32;

namespace detail {

bool BoxesCanBeSeen() {
  return !S().invisible;
}

void ShowQuestionBox(const std::shared_ptr<Question>& question) {
  ReleaseEndedThreads();
  auto box = std::make_shared<QuestionBox>();
  box->question = question;
  box->yesNo = question->yesNo;
  box->title = question->title;
  box->text = question->text;
  box->look = question->look;
  box->owner = ForegroundWindow();
  box->modal = std::make_unique<ModalScope>();
  auto* parameter = new std::shared_ptr<QuestionBox>(box);
  box->thread = CreateThread(nullptr, 0, &QuestionBoxThread, parameter, 0, nullptr);
  if (box->thread == nullptr) {
    delete parameter;
    box->modal.reset();
    ResolveQuestion(question, false);
    return;
  }
  OpenBoxes()[question.get()] = box;
}

void CloseQuestionBox(const Question* question) {
  auto& boxes = OpenBoxes();
  auto it = boxes.find(question);
  if (it == boxes.end())
    return;
  std::shared_ptr<QuestionBox> box = it->second;
  boxes.erase(it);
  AskToClose(*box);
  box->modal.reset();
  EndingThreads().push_back(box->thread);
  ReleaseEndedThreads();
}

// ---- Message boxes and dialogs ----

bool RunYesNoBox(const std::string& title, const std::string& text, const QuestionLook& look) {
  HWND owner = ForegroundWindow();
  ModalScope modal;
  return GermanMessageBox(owner, title, text, true, look, nullptr) == IDYES;
}

void RunMessageBox(const std::string& title, const std::string& text) {
  HWND owner = ForegroundWindow();
  ModalScope modal;
  GermanMessageBox(owner, title, text, false, {}, nullptr);
}

}  // namespace detail

namespace {

int CALLBACK FolderDialogEvent(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED)
    SetWindowTextW(dialog, reinterpret_cast<const wchar_t*>(data));
  return 0;
}

// The filter list of the save-file dialog: each "Description (pattern)" as the pair of the whole
// text and the pattern in its last parentheses.
std::wstring FilterList(const std::vector<std::string>& filters) {
  std::wstring list;
  for (const std::string& filter : filters) {
    const std::wstring description = Wide(filter);
    std::wstring pattern = L"*.*";
    const size_t open = description.rfind(L'(');
    const size_t close = description.rfind(L')');
    if (open != std::wstring::npos && close != std::wstring::npos && close > open + 1)
      pattern = description.substr(open + 1, close - open - 1);
    list += description;
    list += L'\0';
    list += pattern;
    list += L'\0';
  }
  list += L'\0';
  return list;
}

// The current directory, put back after a dialog that might move it.
class KeepCurrentDirectory {
 public:
  KeepCurrentDirectory() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    directory_.resize(length);
    directory_.resize(GetCurrentDirectoryW(length, directory_.data()));
  }
  ~KeepCurrentDirectory() {
    if (!directory_.empty())
      SetCurrentDirectoryW(directory_.c_str());
  }

 private:
  std::wstring directory_;
};

}  // namespace

namespace detail {

DialogAnswer RunFolderDialog(const std::string& title) {
  HWND owner = ForegroundWindow();
  ModalScope modal;
  KeepCurrentDirectory keep;
  const std::wstring caption = Wide(title);
  BROWSEINFOW browse = {};
  browse.hwndOwner = owner;
  browse.lpszTitle = caption.c_str();
  // The text box in which a folder can be typed; virtual folders may be chosen too.
  browse.ulFlags = BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  browse.lpfn = &FolderDialogEvent;
  browse.lParam = reinterpret_cast<LPARAM>(caption.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (chosen == nullptr)
    return {};
  // A place without a file-system path (a virtual folder of the shell) gives an empty path.
  std::wstring path(32768, L'\0');
  std::string result;
  if (SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
    result = Utf8(path.c_str());
  CoTaskMemFree(chosen);
  return DialogAnswer{true, result};
}

DialogAnswer RunSaveFileDialog(const std::string& title, const std::string& fileName,
                               const std::vector<std::string>& filters) {
  HWND owner = ForegroundWindow();
  ModalScope modal;
  KeepCurrentDirectory keep;
  const std::wstring caption = Wide(title);
  const std::wstring filterList = FilterList(filters);
  std::wstring file = Wide(fileName);
  file.resize(32768, L'\0');
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filterList.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = caption.c_str();
  // The folder must exist; no question when the file exists, no extension added (no default
  // extension), and the current directory left alone.
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog))
    return {};
  return DialogAnswer{true, Utf8(file.c_str())};
}

// The shell's "open" verb: the program the user has for the file's type, started on its own.
bool RunDesktopOpener(const std::string& path) {
  std::wstring file = Wide(path);
  for (wchar_t& c : file) {
    if (c == L'/')
      c = L'\\';
  }
  const HINSTANCE result =
      ShellExecuteW(ForegroundWindow(), L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Success is a value above 32.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace detail

}  // namespace gui
