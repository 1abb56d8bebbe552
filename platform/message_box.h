// Message boxes asked for by code that knows nothing of windows: the job store's failure message
// and the backup worker's availability questions. The window side installs handlers that show
// real, modal boxes on the GUI thread (blocking only the asking thread). Without handlers, and
// wherever nobody can answer, a message goes to standard error and a question counts as No.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// How a Yes/No box looks: the button that Enter presses, and the icon beside the text.
enum class DefaultButton { Yes, No };
enum class BoxIcon { None, Warning };
struct QuestionLook {
  DefaultButton defaultButton = DefaultButton::Yes;
  BoxIcon icon = BoxIcon::None;
  bool operator==(const QuestionLook&) const = default;
};
// A question whose Yes would destroy data: Enter answers No, and the box warns.
inline constexpr QuestionLook kWarningDefaultNo{DefaultButton::No, BoxIcon::Warning};

using QuestionHandler = std::function<bool(const std::string& title, const std::string& text,
                                           const QuestionLook& look)>;
using MessageHandler = std::function<void(const std::string& title, const std::string& text)>;

// Install handlers; an empty one restores the default.
void SetQuestionHandler(QuestionHandler handler);
// A handler that answers without looking at the box's look.
void SetQuestionHandler(
    std::function<bool(const std::string& title, const std::string& text)> handler);
void SetQuestionHandler(std::nullptr_t);
void SetMessageHandler(MessageHandler handler);

// A Yes/No box with `look`; true for Yes. Callable from any thread.
bool AskYesNo(const std::string& title, const std::string& text, const QuestionLook& look = {});

// A box with one OK button and no icon; returns when it is closed. In texts, "\r" is a line break.
void ShowMessage(const std::string& title, const std::string& text);

// A message box that nobody can see, written to standard error instead: one line
// `title: text`, each run of line breaks ("\r" or "\n") inside `text` turned into one space (none
// at its ends), written in one piece. Every message that falls back to standard error goes through
// here.
void WriteMessageToStandardError(const std::string& title, const std::string& text);

}  // namespace platform
