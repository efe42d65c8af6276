/*
 * Builds a PNG file in memory from a list of ARGB pixels. EncodePng checks the size, lays out the
 * header and the rows as bytes, deflates the rows in one go and has each part wrapped as a chunk
 * behind the file's signature. No state outlives a call, and a wrong pixel count or a zlib failure
 * ends in an exception, not in a partial file.
 */
#include "dist/icon/Png.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// PNG stores numbers with the highest byte first: 258 becomes 00 00 01 02. Shifting gives that
// order on any machine.
void PutBigEndian(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

// A chunk is its length, its type and data, and a CRC over type and data.
void PutChunk(std::string& out, const char type[4], const std::string& data)
{
    // The length counts the data alone, so IEND, which has none, gets 0.
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, static_cast<std::uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string EncodePng(int width, int height, const std::vector<std::uint32_t>& pixels)
{
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("EncodePng: pixel count does not match the size");

    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header += '\x08';  // bits per sample
    header += '\x06';  // colour type: RGBA
    header += '\0';    // deflate
    header += '\0';    // adaptive filtering, here always "none"
    header += '\0';    // not interlaced

    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 4));
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // the row's filter: none
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            // From ARGB to the file's order RGBA: 0x80112233 is written as 11 22 33 80.
            raw += static_cast<char>(argb >> 16);
            raw += static_cast<char>(argb >> 8);
            raw += static_cast<char>(argb);
            raw += static_cast<char>(argb >> 24);
        }
    }

    // Goes into compress2 as the room available and comes back as the length used, to which the
    // buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("EncodePng: deflate failed");
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", std::string());
    return png;
}
