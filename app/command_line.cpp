#include "app/command_line.h"

#include <utility>

#include "platform/ascii.h"
#include "platform/schedule.h"

CommandLineOptions ReadCommandLine(const std::vector<std::string>& parameters) {
  CommandLineOptions options;
  for (size_t i = 0; i < parameters.size(); ++i) {
    std::string item = platform::LowerAscii(parameters[i]);
    if (item == "/f") {
      ++i;
      // "/f" as the last item gives the empty name, which selects the default job file.
      options.JobFileOption = i < parameters.size() ? parameters[i] : std::string();
    } else if (item == "/r") {
      options.AutoRun = true;
    } else if (item == "/s") {
      options.AutoRun = true;
      options.HiddenRun = true;
    } else if (item == platform::kScheduledSwitch) {
      options.AutoRun = true;
      options.HiddenRun = true;
      options.Scheduled = true;
    } else if (item == "/n") {
      options.Preview = true;
    } else if ((item == "--help" || item == "--version") && options.InformationRequest.empty()) {
      options.InformationRequest = item;
    }
  }
  // A preview is one of an unattended run: "/n" alone stands for "/n /s".
  if (options.Preview && !options.AutoRun) {
    options.AutoRun = true;
    options.HiddenRun = true;
  }
  return options;
}
