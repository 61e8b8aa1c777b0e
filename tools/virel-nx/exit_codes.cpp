// SPDX-License-Identifier: GPL-3.0-or-later
#include "exit_codes.h"

#include "base/result_codes.h"

namespace {

// No token to work with: the reader layer's and PC/SC's own answers for no readers and no PC/SC service, which the
// device library passes on, and the library's "no device found".
constexpr int64_t readerNoReaders = 9;
constexpr int64_t readerNoService = 10;
constexpr int64_t pcscNoService = 0x8010001D;
constexpr int64_t pcscNoReaders = 0x8010002E;

}  // namespace

ExitCode exitCodeForResult(int64_t resultCode) {
    // Device answers only: the reader client's own "other device" shares its number with a wrong secret's.
    if (isRefusedSecret(resultCode)) return exitSecretRefused;
    switch (resultCode) {
        case ResultCode::ok:
            return exitSuccess;
        case ResultCode::deviceBusy:
            return exitBusy;
        case ResultCode::severalDevices:
            return exitUsage;
        case ResultCode::noDevice:
        case readerNoReaders:
        case readerNoService:
        case pcscNoService:
        case pcscNoReaders:
            return exitNoDevice;
        default:
            return exitFailed;
    }
}

const char exitCodeTable[] =
    "Коды завершения:\n"
    "  0    выполнено\n"
    "  1    операция не удалась\n"
    "  2    ошибка в команде: неверный параметр или аргумент, нет входного файла, выходной файл уже есть (без\n"
    "       --force), подключено несколько устройств ВИРЕЛ без --serial\n"
    "  3    устройство ВИРЕЛ не подключено или служба PC/SC не запущена\n"
    "  4    секрет (ПИН, PUK, пароль) не принят или заблокирован\n"
    "  5    устройство ВИРЕЛ занято другой программой\n"
    "  130  прервано (Ctrl-C, SIGTERM, SIGHUP)\n";
