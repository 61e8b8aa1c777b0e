// SPDX-License-Identifier: GPL-3.0-or-later
#include "secret_text.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>

// The UTF-8 copy is taken before the argument is wiped. wipe overwrites the QString only when no
// other string shares its buffer, so a caller's text that still shares it keeps its characters.
SecretText::SecretText(QString text) : m_utf8(text.toUtf8()) { wipe(text); }

SecretText SecretText::fromUtf8(std::string_view utf8) {
    SecretText secret;
    secret.m_utf8 = QByteArray(utf8.data(), static_cast<int>(utf8.size()));
    return secret;
}

// The array is built from the raw bytes rather than copied as a QByteArray. This gives the copy a
// buffer of its own instead of sharing the other's under Qt's implicit sharing.
SecretText::SecretText(const SecretText& other) : m_utf8(other.m_utf8.constData(), other.m_utf8.size()) {}

SecretText::SecretText(SecretText&& other) noexcept : m_utf8(std::move(other.m_utf8)) {}

SecretText& SecretText::operator=(const SecretText& other) {
    // The copy goes through the move assignment, which wipes this secret's old bytes before taking
    // the new ones.
    if (this != &other) *this = SecretText(other);
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this == &other) return *this;
    // The old bytes are wiped first. The swap then hands the source the empty array that clear
    // leaves behind, so a moved-from secret is empty.
    clear();
    m_utf8.swap(other.m_utf8);
    return *this;
}

SecretText::~SecretText() { clear(); }

void SecretText::clear() { wipe(m_utf8); }

// This counts UTF-16 units. For example, "é" (C3 A9) counts 1, while a four-byte character such as
// F0 9F 98 80 counts 2.
int SecretText::length() const {
    int units = 0;
    for (const char byte : m_utf8) {
        const auto value = static_cast<uint8_t>(byte);
        // Lead bytes only; four-byte characters take two UTF-16 units.
        if ((value & 0xC0) != 0x80) units += value >= 0xF0 ? 2 : 1;
    }
    return units;
}

QString SecretText::toString() const { return QString::fromUtf8(m_utf8.constData(), m_utf8.size()); }

void wipe(void* data, size_t size) {
    if (size > 0) explicit_bzero(data, size);
}

// Containers are wiped whole, not just their used part: one that shrank keeps its old contents past its end.
void wipe(QByteArray& bytes) {
    // A shared buffer is not overwritten. clear still drops this array's hold on it.
    if (bytes.isDetached()) wipe(bytes.data(), static_cast<size_t>(bytes.capacity()));
    bytes.clear();
}

void wipe(QString& text) {
    if (text.isDetached()) wipe(text.data(), static_cast<size_t>(text.capacity()) * sizeof(QChar));
    text.clear();
}

void wipe(std::string& bytes) {
    wipe(bytes.data(), bytes.capacity());
    bytes.clear();
}

void wipe(std::vector<uint8_t>& bytes) {
    // Resizing to the capacity makes the whole allocation part of the vector without reallocating,
    // so the wipe below reaches bytes past the old size.
    bytes.resize(bytes.capacity());
    wipe(bytes.data(), bytes.size());
    bytes.clear();
}

void keepProcessMemoryPrivate() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Both the soft and the hard limit are zero, so the process cannot raise the core limit again
    // later.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}
