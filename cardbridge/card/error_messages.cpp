// SPDX-License-Identifier: GPL-3.0-or-later
// The user's messages for the recorded result codes, and GetError over them.

#include <cstring>
#include <string>
#include <string_view>

#include "card_session.h"
#include "lib_result.h"

namespace {

using namespace virel::card;

constexpr std::string_view UnknownError = "Неизвестная ошибка.";
constexpr std::string_view WrongSecretMessage = "Ошибка: Неверный пароль. Осталось попыток: ";

struct Message {
    LibResult code;
    std::string_view text;
};

// messageFor searches this table from the start. A code with no entry here and outside the
// wrong-secret range gets UnknownError.
constexpr Message Messages[] = {
    {code::Ok, "OK"},
    {code::BadArgument, "Ошибка: Введённые данные имеют неверный формат."},
    {code::AccessDenied, "Ошибка: Нет доступа к устройству. Попробуйте перезапустить программу."},
    {code::SecretBlocked, "Ошибка: Пароль заблокирован."},
    {code::FileOpen, "Ошибка: Не удаётся открыть файл. Возможно указанный файл не существует."},
    {code::FileCreate, "Ошибка: Не удаётся создать файл. Возможно указан неверный путь."},
    {code::FileWrite, "Ошибка: Не удаётся записать данные в указанный файл."},
    {code::DataTooShort, "Ошибка: Указанный файл повреждён."},
    {code::DecryptionRefused,
     "Ошибка: Невозможно расшифровать данные. Возможно неверная парольная фраза/неверная группа/не тот носитель "
     "Вирел."},
    {code::KeyDamaged, "Ошибка: Ключ на носителе повреждён. Попробуйте восстановить с дубликата."},
    {code::WrongSecretLength, "Ошибка: Пароль неправильной длины. Минимальная длина пароля 4 символа."},
    {code::Communication, "Связь с ВИРЕЛ прервалась. Подключите устройство и повторите операцию."},
    {code::GroupNotFound, "Ошибка: Группа с данным именем не найдена на устройстве."},
    {code::GroupExists, "Ошибка: Группа с данным именем уже существует."},
    {code::GroupLimit, "Ошибка: Достигнуто максимально возможное число групп на устройстве."},
    {code::UnexpectedStatus, "Ошибка: Устройство вернуло некорректный статус."},
    {code::IntegrityFailed, "Ошибка: Целостность зашифрованного файла нарушена, расшифрование невозможно."},
    {code::NotGroupAdmin, "Ошибка: Только Администратор группы может совершать данное действие."},
    {code::GroupListMalformed, "Ошибка: Невозможно считать список групп. Список групп повреждён."},
    {code::DeviceBusy, "ВИРЕЛ занят другой программой. Закройте её и повторите операцию."},
};

// The message for a code as the user reads it; a wrong secret adds one space and the tries left to the
// stored text, which already ends in a space.
std::string messageFor(int32_t lastError) {
    // lastError is stored as int32_t and compared here as a LibResult.
    const auto code = static_cast<LibResult>(lastError);
    // The tries left are the code's distance from WrongSecretBase, so WrongSecretBase + 3 reads as
    // 3 tries left.
    if (code >= code::WrongSecretBase && code <= code::WrongSecretLast) {
        return std::string(WrongSecretMessage) + " " + std::to_string(code - code::WrongSecretBase);
    }
    for (const Message& message : Messages) {
        if (message.code == code) {
            return std::string(message.text);
        }
    }
    return std::string(UnknownError);
}

}  // namespace

// Reports the session's last exchange result, which is kept apart from the lastError that GetError
// turns into text.
uint32_t GetLastErrorCode(void) { return cardSession().lastExchangeResult; }

// Works in two calls: a null text_out only stores the size including its terminator, then a buffer
// of that size receives the message. Success records nothing, so the same message can be read
// again.
LibResult GetError(char* text_out, uint32_t* size) {
    if (size == nullptr) {
        return code::BadArgument;  // recording it would lose the error the caller asks about
    }
    const std::string message = messageFor(cardSession().lastError);
    // Counts bytes of the message, not letters, plus one for the terminating zero.
    const auto needed = static_cast<uint32_t>(message.size() + 1);
    if (text_out == nullptr) {
        *size = needed;
        return code::Ok;
    }
    // Recording OutputTooSmall replaces the error being asked about. A retry with a larger buffer
    // then gets the message for the too-small buffer instead.
    if (*size < needed) {
        return recordError(code::OutputTooSmall, nullptr);
    }
    // Copies the terminator along with the text, since needed includes it.
    std::memcpy(text_out, message.c_str(), needed);
    *size = needed;
    return code::Ok;
}
