// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A PIN, password or pass phrase: its UTF-8 form in a buffer of its own, overwritten whenever the secret is dropped,
// replaced, moved away from or cleared. Copies are deep, so no buffer is ever shared with another holder.
class SecretText {
public:
    SecretText() = default;
    // Takes the text's characters. The string given is wiped when nothing else shares them (a temporary, a string
    // moved in); a widget's own text that it still shares is left to the widget.
    explicit SecretText(QString text);
    static SecretText fromUtf8(std::string_view utf8);
    SecretText(const SecretText& other);
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText();

    void clear();
    bool isEmpty() const { return m_utf8.isEmpty(); }
    // Characters as QString counts them, for the limits of the fields.
    int length() const;
    // Valid until the secret changes.
    std::string_view utf8() const { return {m_utf8.constData(), static_cast<size_t>(m_utf8.size())}; }
    // For a widget or the clipboard, which keep a copy of their own; anything else wipes it when done.
    QString toString() const;

    friend bool operator==(const SecretText& left, const SecretText& right) { return left.utf8() == right.utf8(); }

private:
    QByteArray m_utf8;
};

// Plain data that is not the user's secret yet must not linger in freed memory either (decrypted notepad bytes, a
// secret's other encodings): overwritten, then emptied. Only a buffer the container alone holds is overwritten; one
// shared with another holder still belongs to that one too.
void wipe(void* data, size_t size);
void wipe(QByteArray& bytes);
void wipe(QString& text);
void wipe(std::string& bytes);
void wipe(std::vector<uint8_t>& bytes);

// No core file and no debugger or /proc reader of the same user: the process's memory holds PINs and pass phrases.
void keepProcessMemoryPrivate();
