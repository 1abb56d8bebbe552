// A log file written through a buffer of 4096 bytes, with CR LF line ends, in the host's code page
// of text files (the texts given to it are UTF-8). Used by the report log and the error log. A
// failed write does not stop the caller: it only marks the file, whose owner decides whether to say
// so.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/text.h"

class LogFile {
 public:
  static constexpr size_t kBufferSize = 4096;

  LogFile(platform::FileSystem& fs, platform::File file);
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  // True once a write to the file, or its close, has failed: some of the lines given to it may be
  // missing.
  bool WriteFailed() const { return writeFailed_; }

  // Appends `data` to the buffer. When it does not fit into what is left, the buffer is handed to
  // the file first; data of kBufferSize bytes or more then goes straight to the file.
  void Write(std::string_view data);
  // `line` followed by CR LF, as one write.
  void WriteLine(std::string_view line);
  // Hands the buffered bytes to the operating system (no write-through to the disk).
  void Flush();
  // Flushes and closes the file; a failed close marks it like a failed write. Harmless when
  // already closed.
  void Close();

 private:
  platform::FileSystem& fs_;
  platform::File file_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  bool writeFailed_ = false;
  bool codePageIsUtf8_ = platform::CodePageIsUtf8();
};
