// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace devicesim {

using Key = std::array<uint8_t, 32>;
using Bytes = std::vector<uint8_t>;

Bytes randomBytes(size_t count);
Key randomKey();

// HKDF-SHA256 (RFC 5869).
Bytes deriveKeyMaterial(std::span<const uint8_t> secret, std::span<const uint8_t> salt, std::span<const uint8_t> info,
                        size_t length);
Key hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data);
bool constantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b);

std::span<const uint8_t> asBytes(std::string_view text);

// AES-256-CTR keystream from a zero counter: one object per session, its position carried across calls.
class StreamCipher {
public:
    explicit StreamCipher(const Key& key);
    ~StreamCipher();
    StreamCipher(const StreamCipher&) = delete;
    StreamCipher& operator=(const StreamCipher&) = delete;

    Bytes apply(std::span<const uint8_t> input);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// AES-256-GCM with a random nonce: nonce || cipher text || tag. Opening fails on any change.
Bytes seal(const Key& key, std::span<const uint8_t> plain, std::span<const uint8_t> associated);
std::optional<Bytes> open(const Key& key, std::span<const uint8_t> sealed, std::span<const uint8_t> associated);

}  // namespace devicesim
