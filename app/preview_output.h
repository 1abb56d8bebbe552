// What "/n" prints on standard output: per job its source and destination, the entries its real
// run would write (as its report writes them) and a line with the counts.
#pragma once

#include <string>

#include "engine/preview.h"

std::string PreviewOutput(const PreviewList& previews);
