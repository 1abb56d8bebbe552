// Decoding PNG pictures (the embedded logo and icons) with libpng.
#pragma once

#include <optional>
#include <span>

#include "gui/gui.h"

// The picture as 8-bit RGBA, whatever the file's own format; nullopt when the bytes are not a
// complete, intact PNG file or the picture is larger than 4096 pixels in either direction.
std::optional<gui::RgbaImage> DecodePng(std::span<const unsigned char> data);
