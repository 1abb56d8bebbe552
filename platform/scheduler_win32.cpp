// The Windows scheduler: the Task Scheduler's COM interface behind the calls of a TaskService.
#include <windows.h>

#include <memory>
#include <string>

#include <oleauto.h>
#include <taskschd.h>

#include "platform/task_scheduler.h"
#include "platform/text_win32.h"

namespace platform {

namespace {

using win32::Utf8FromWide;
using win32::WideFromUtf8;

// Holds one COM interface and releases it.
template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_ != nullptr)
      p_->Release();
  }
  // Hands the slot to a call that creates the interface. Each holder here is filled once, since a
  // pointer already held would not be released first.
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Owns one BSTR. It is either made from UTF-8 text by way of a wide string, or left null to be
// filled through Out by a call such as get_Xml. SysFreeString ignores null, so an unfilled one
// needs no check.
class Bstr {
 public:
  explicit Bstr(const std::string& text) : b_(SysAllocString(WideFromUtf8(text).c_str())) {}
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR* Out() { return &b_; }
  BSTR get() const { return b_; }

 private:
  BSTR b_ = nullptr;
};

// A VARIANT of type VT_EMPTY, passed for each optional argument left out. For Connect, four of
// them mean the local computer and the current user.
VARIANT Empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

// Builds the error text the user sees: the system's message for the code, stripped of trailing
// line breaks and blanks, then the code in hex. For E_ACCESSDENIED it ends in "(0x80070005).",
// even when no message is found.
std::string Explained(HRESULT result) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string shown = text != nullptr ? Utf8FromWide(text) : std::string();
  LocalFree(text);
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r' || shown.back() == ' '))
    shown.pop_back();
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(result));
  return "Die Aufgabenplanung meldet: " + (shown.empty() ? std::string() : shown + " ") + "(" +
         code + ").";
}

// Both not-found codes map to TaskCall::Missing, which callers treat as nothing being there rather
// than as an error.
bool IsMissing(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// Maps a COM result to a TaskCall and fills why only on failure: not found is Missing, access
// denied is Refused, anything else is Failed.
TaskCall Outcome(HRESULT result, std::string& why) {
  if (SUCCEEDED(result))
    return TaskCall::Done;
  why = Explained(result);
  if (IsMissing(result))
    return TaskCall::Missing;
  return result == E_ACCESSDENIED ? TaskCall::Refused : TaskCall::Failed;
}

// Folder paths start at the root "\". The empty name gives the root itself, and "X" gives "\X".
std::string FolderPath(const std::string& folder) {
  return "\\" + folder;
}

// A connection to the Task Scheduler for the calls of one method, on a thread with COM.
class Session {
 public:
  // Construction never throws. A failure of CoCreateInstance or Connect stays in result_ and is
  // reported by the first Folder call.
  Session() {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Another apartment on this thread is fine: COM is there already.
    initialized_ = SUCCEEDED(init);
    result_ = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                               reinterpret_cast<void**>(service_.Out()));
    if (SUCCEEDED(result_))
      result_ = service_->Connect(Empty(), Empty(), Empty(), Empty());
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (initialized_)
      CoUninitialize();
  }
  // The folder, or the reason why not.
  TaskCall Folder(const std::string& folder, Com<ITaskFolder>& found, std::string& why) {
    // A failed connection always gives Failed, never Missing or Refused, so it cannot be taken for
    // an absent folder or a reason to fall back to the root.
    if (FAILED(result_)) {
      why = Explained(result_);
      return TaskCall::Failed;
    }
    Bstr path(FolderPath(folder));
    return Outcome(service_->GetFolder(path.get(), found.Out()), why);
  }

 private:
  bool initialized_ = false;
  HRESULT result_ = E_FAIL;
  Com<ITaskService> service_;
};

class ComTaskService : public TaskService {
 public:
  // Returns "DOMAIN\name" of the process token's user, for the task's UserId. It returns an empty
  // string when opening the token, reading its user or looking up the account fails.
  std::string CurrentUser() override {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
      return {};
    DWORD size = 0;
    // This first call only reports the needed size. The buffer is at least one byte, so new never
    // gets zero.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> buffer(new char[size > 0 ? size : 1]);
    std::string user;
    if (GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
      wchar_t name[256];
      wchar_t domain[256];
      DWORD nameLength = 256;
      DWORD domainLength = 256;
      SID_NAME_USE use;
      if (LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, name,
                            &nameLength, domain, &domainLength, &use))
        user = Utf8FromWide(domain) + "\\" + Utf8FromWide(name);
    }
    CloseHandle(token);
    return user;
  }

  // Returns Done when the folder already exists, and passes Refused and Failed through. Only
  // Missing leads on to creating the folder from the root.
  TaskCall MakeFolder(const std::string& folder, std::string& why) override {
    Session session;
    Com<ITaskFolder> existing;
    const TaskCall found = session.Folder(folder, existing, why);
    if (found != TaskCall::Missing)
      return found;
    Com<ITaskFolder> root;
    const TaskCall rootFound = session.Folder("", root, why);
    if (rootFound != TaskCall::Done)
      return rootFound;
    Bstr path(FolderPath(folder));
    Com<ITaskFolder> made;
    const HRESULT result = root->CreateFolder(path.get(), Empty(), made.Out());
    // A folder made by someone else between these calls counts as made.
    if (result == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS))
      return TaskCall::Done;
    return Outcome(result, why);
  }

  TaskCall ReadTask(const std::string& folder, const std::string& name, std::string& xml,
                    std::string& why) override {
    Session session;
    Com<ITaskFolder> place;
    const TaskCall found = session.Folder(folder, place, why);
    if (found != TaskCall::Done)
      return found;
    Com<IRegisteredTask> task;
    Bstr taskName(name);
    const TaskCall call = Outcome(place->GetTask(taskName.get(), task.Out()), why);
    if (call != TaskCall::Done)
      return call;
    Bstr text;
    const TaskCall read = Outcome(task->get_Xml(text.Out()), why);
    if (read == TaskCall::Done)
      xml = text.get() != nullptr ? Utf8FromWide(text.get()) : std::string();
    // Only an absent folder or task may read as Missing, so the same code from get_Xml becomes
    // Failed.
    return read == TaskCall::Missing ? TaskCall::Failed : read;
  }

  TaskCall RegisterTask(const std::string& folder, const std::string& name, const std::string& xml,
                        std::string& why) override {
    Session session;
    Com<ITaskFolder> place;
    const TaskCall found = session.Folder(folder, place, why);
    if (found != TaskCall::Done)
      return found;
    Bstr taskName(name);
    Bstr text(xml);
    Com<IRegisteredTask> registered;
    // The user's interactive token: no password is stored, and the task runs only while the user
    // is logged on.
    const TaskCall call = Outcome(
        place->RegisterTask(taskName.get(), text.get(), TASK_CREATE_OR_UPDATE, Empty(), Empty(),
                            TASK_LOGON_INTERACTIVE_TOKEN, Empty(), registered.Out()),
        why);
    // Missing from RegisterTask is not an absent task to be created, so it becomes Failed. Refused
    // stays, which lets Apply fall back to the root folder.
    return call == TaskCall::Missing ? TaskCall::Failed : call;
  }

  TaskCall DeleteTask(const std::string& folder, const std::string& name,
                      std::string& why) override {
    Session session;
    Com<ITaskFolder> place;
    const TaskCall found = session.Folder(folder, place, why);
    if (found != TaskCall::Done)
      return found;
    Bstr taskName(name);
    // Missing passes through unchanged; Remove counts it as success.
    return Outcome(place->DeleteTask(taskName.get(), 0), why);
  }
};

// The scheduler with the COM calls it owns.
class HostTaskScheduler : public Scheduler {
 public:
  SchedulerFacts Facts() override { return scheduler_.Facts(); }
  bool Read(const std::string& jobFilePath, Schedule& schedule, std::string& why) override {
    return scheduler_.Read(jobFilePath, schedule, why);
  }
  bool Apply(const std::string& programPath, const std::string& jobFilePath,
             const Schedule& schedule, std::string& why) override {
    return scheduler_.Apply(programPath, jobFilePath, schedule, why);
  }

 private:
  // Declared before scheduler_, so it is built first and outlives it, because scheduler_ is
  // constructed from a reference to it.
  ComTaskService service_;
  TaskScheduler scheduler_{service_};
};

}  // namespace

// A COM service on its own, apart from any scheduler; each call makes a new instance.
std::unique_ptr<TaskService> MakeHostTaskService() {
  return std::make_unique<ComTaskService>();
}

std::unique_ptr<Scheduler> MakeHostScheduler() {
  return std::make_unique<HostTaskScheduler>();
}

}  // namespace platform
