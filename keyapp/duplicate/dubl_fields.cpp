#include "dubl_fields.h"

namespace {

constexpr int secretMaxLength = 255;
constexpr int passPhraseMaxLength = 30;

DublField pageField(const QString& label) {
    return DublField{label, secretMaxLength, true, QStringLiteral("Необходимо ввести ") + label};
}

}  // namespace

namespace DublFields {
const DublField sourcePuk = pageField(QStringLiteral("PUK основного ВИРЕЛ"));
const DublField sourcePin = pageField(QStringLiteral("ПИН основного ВИРЕЛ"));
const DublField targetPuk = pageField(QStringLiteral("PUK дубля ВИРЕЛ"));
const DublField targetPin = pageField(QStringLiteral("ПИН дубля ВИРЕЛ"));
const DublField pin{QStringLiteral("ПИН"), secretMaxLength, true, QStringLiteral("Необходимо ввести ПИН")};
const DublField puk{QStringLiteral("PUK"), secretMaxLength, true, QStringLiteral("Необходимо ввести PUK")};
const DublField passPhrase{QStringLiteral("Парольная фраза резервной копии"), passPhraseMaxLength, true,
                           QStringLiteral("Необходимо ввести парольную фразу")};
const DublField request{QStringLiteral("Запрос на резервирование"), secretMaxLength, false,
                        QStringLiteral("Необходимо ввести запрос на резервирование")};
}  // namespace DublFields

QList<DublField> dublDialogFields(DublMode mode) {
    using namespace DublFields;
    switch (mode) {
        case DublMode::createRequest:
            return {pin, passPhrase};
        case DublMode::acceptRequest:
            return {pin, puk, passPhrase, request};
        case DublMode::acceptDubl:
            return {pin, puk, passPhrase};
    }
    return {};
}

QString dublDialogTitle(DublMode mode) {
    switch (mode) {
        case DublMode::createRequest:
            return QStringLiteral("Создать запрос");
        case DublMode::acceptRequest:
            return QStringLiteral("Получить данные");
        case DublMode::acceptDubl:
            return QStringLiteral("Записать данные");
    }
    return {};
}
