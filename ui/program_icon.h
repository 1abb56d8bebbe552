// The program's icon, shown in the title bar of both windows.
#pragma once

#include <vector>

#include "gui/gui.h"

// The embedded icon in its sizes (16, 32 and 48 pixels), decoded once.
const std::vector<gui::RgbaImage>& ProgramIcon();
