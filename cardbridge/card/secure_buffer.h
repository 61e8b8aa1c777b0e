// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Use SecureBuffer for every byte buffer that may hold a secret, a session key or card data: its storage
// is wiped whenever it is released, including the old storage left behind when the vector grows.
// wipeBytes is for fixed arrays that held a secret and must not wait for their scope to end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace virel::card {

inline void wipeBytes(void* data, size_t size) {
    if (data != nullptr && size > 0) {
        explicit_bzero(data, size);
    }
}

template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(size_t count) { return std::allocator<T>{}.allocate(count); }
    void deallocate(T* pointer, size_t count) noexcept {
        wipeBytes(pointer, count * sizeof(T));
        std::allocator<T>{}.deallocate(pointer, count);
    }

    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

using SecureBuffer = std::vector<uint8_t, WipingAllocator<uint8_t>>;

}  // namespace virel::card
