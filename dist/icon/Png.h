#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes width x height pixels, row by row, each 0xAARRGGBB, as a PNG file
// (8-bit RGBA, not interlaced).
std::string EncodePng(int width, int height, const std::vector<std::uint32_t>& pixels);
