#include "logs/log_file.h"

#include <cstring>
#include <string>

#include "platform/text.h"

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

LogFile::LogFile(platform::FileSystem& fs, platform::File file)
    : fs_(fs), file_(std::move(file)), buffer_(kBufferSize) {}

void LogFile::Write(std::string_view data) {
  if (!file_.IsOpen())
    return;
  // The program's texts are UTF-8; the file gets the host's code page (the ANSI code page on
  // Windows), a character it lacks as "?".
  std::string converted;
  if (!codePageIsUtf8_) {
    platform::CodePageFromUtf8(data, converted);
    data = converted;
  }
  if (data.size() > kBufferSize - used_) {
    Flush();
    if (data.size() >= kBufferSize) {
      if (!fs_.Write(file_, data.data(), data.size()))
        writeFailed_ = true;
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, data.data(), data.size());
  used_ += data.size();
}

void LogFile::WriteLine(std::string_view line) {
  if (codePageIsUtf8_ && line.size() + kLineEnd.size() <= kBufferSize - used_ && file_.IsOpen()) {
    std::memcpy(buffer_.data() + used_, line.data(), line.size());
    std::memcpy(buffer_.data() + used_ + line.size(), kLineEnd.data(), kLineEnd.size());
    used_ += line.size() + kLineEnd.size();
    return;
  }
  std::string whole;
  whole.reserve(line.size() + kLineEnd.size());
  whole.append(line);
  whole.append(kLineEnd);
  Write(whole);
}

void LogFile::Flush() {
  if (used_ == 0 || !file_.IsOpen())
    return;
  if (!fs_.Write(file_, buffer_.data(), used_))
    writeFailed_ = true;
  used_ = 0;
}

void LogFile::Close() {
  Flush();
  // A close that fails may have lost what was written last (a network share reports it here).
  if (file_.IsOpen() && !fs_.Close(file_))
    writeFailed_ = true;
  used_ = 0;
}
