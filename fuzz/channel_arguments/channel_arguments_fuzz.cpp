// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever value a caller sends on the device channel, the argument readers give a value or their default and
// never crash: the input is decoded by the codec as the channel decodes it, then read with the keys the rows use
// and with a key taken from the input itself.
#include <hostkit/standard_codec.h>

#include <cstdint>
#include <string>

#include "channel_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t keyLength = data[0] % 16;
    if (size < 1 + keyLength) return 0;
    const std::string ownKey(reinterpret_cast<const char*>(data + 1), keyLength);
    auto decoded = hostkit::StandardCodec::instance().decodeValue({data + 1 + keyLength, size - 1 - keyLength});
    const auto* value = std::get_if<hostkit::EncodableValue>(&decoded);
    if (value == nullptr) return 0;
    const cardbridge::ChannelArguments arguments(*value);
    for (const std::string& key : {std::string("pin"), std::string("mode"), std::string("enc_buf"),
                                   std::string("is_second"), std::string("file_header"), ownKey}) {
        volatile size_t sink = arguments.GetStringArg(key).size();
        sink = sink + static_cast<size_t>(arguments.GetIntArg(key));
        sink = sink + (arguments.GetBoolArg(key) ? 1 : 0);
        sink = sink + arguments.GetBytesArg(key).size();
        (void)sink;
    }
    return 0;
}
