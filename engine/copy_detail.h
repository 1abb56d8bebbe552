// Status line 2 while a large file is copied: the entry, the bytes done of its size and the time
// left, e.g. "Filme/urlaub.mkv – 1,2 von 4,5 GB, noch etwa 2 Min.".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `path` relative to the job's directories, `done` of `total` bytes copied, `secondsLeft` the
// estimate (negative: none yet, the part is left out). Both sizes in the unit of `total` (KB, MB,
// GB or TB of 1024), cut to one decimal.
std::string CopyDetailText(std::string_view path, int64_t done, int64_t total, int64_t secondsLeft);

// The estimate of the time left: `total` - `done` bytes at the pace of `done` bytes in
// `elapsedMilliseconds`; negative while too little is known (under a second, or nothing done).
int64_t SecondsLeft(int64_t done, int64_t total, int64_t elapsedMilliseconds);
