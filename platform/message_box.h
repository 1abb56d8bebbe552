// Message boxes asked for by code that knows nothing of windows: the job store's failure message
// and the backup worker's availability questions. The window side installs handlers that show
// real, modal boxes on the GUI thread (blocking only the asking thread). Without handlers, and
// wherever nobody can answer, a message goes to standard error and a question counts as No.
#pragma once

#include <functional>
#include <string>

namespace platform {

using QuestionHandler = std::function<bool(const std::string& title, const std::string& text)>;
using MessageHandler = std::function<void(const std::string& title, const std::string& text)>;

// Install handlers; an empty one restores the default.
void SetQuestionHandler(QuestionHandler handler);
void SetMessageHandler(MessageHandler handler);

// A Yes/No box; true for Yes. Callable from any thread.
bool AskYesNo(const std::string& title, const std::string& text);

// A box with one OK button and no icon; returns when it is closed. In texts, "\r" is a line break.
void ShowMessage(const std::string& title, const std::string& text);

// A message box that nobody can see, written to standard error instead: one line
// `title: text`, each run of line breaks ("\r" or "\n") inside `text` turned into one space (none
// at its ends), written in one piece. Every message that falls back to standard error goes through
// here.
void WriteMessageToStandardError(const std::string& title, const std::string& text);

}  // namespace platform
