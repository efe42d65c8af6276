/*
 * Walks UTF-8 by its lead bytes and writes one Latin-1 byte per character.
 */
#include "platform/gui/ClipboardKeeperText.h"

namespace gui::keeper {

std::string Latin1Of(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = 1;
        unsigned int code = lead;
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
            code = lead & 0x1F;
            if (i + 1 < utf8.size())
                code = (code << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
        }
        // C3 A9 gives (3 << 6) | 0x29 = 0xE9 and is kept; C4 80 gives 0x100, so '?'. Longer
        // sequences hold only their lead byte in code, hence the length test.
        out += code < 0x100 && length <= 2 ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}

}  // namespace gui::keeper
