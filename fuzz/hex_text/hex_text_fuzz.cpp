// SPDX-License-Identifier: GPL-3.0-or-later
// Hexadecimal text from a user or a QR code: decoding never crashes, and what decodes encodes back to text that
// decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hex_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto decoded = virel::card::decodeHexText(text.c_str());
    if (!decoded) return 0;
    std::vector<char> encoded(virel::card::hexTextSize(decoded->size()));
    virel::card::writeHexText(*decoded, encoded.data());
    const auto again = virel::card::decodeHexText(encoded.data());
    if (!again || *again != *decoded) std::abort();
    return 0;
}
