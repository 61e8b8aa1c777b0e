// SPDX-License-Identifier: GPL-3.0-or-later
#include "dubl_fields.h"

#include "base/texts.h"

namespace {

// The length limit shared by the PIN, PUK and request entries.
constexpr int secretMaxLength = 255;
constexpr int passPhraseMaxLength = 30;

// Every secret field is masked and limited to 255 characters; its empty-entry text is the shared
// prefix followed by the label itself, so a new secret field needs only a label.
DublField secretField(const QString& label) {
    return DublField{label, secretMaxLength, true, SharedText::mustEnterPrefix + label};
}

}  // namespace

namespace DublFields {
// The four duplicate-page fields; the header lists them in page order.
const DublField sourcePuk = secretField(QStringLiteral("PUK основного ВИРЕЛ"));
const DublField sourcePin = secretField(QStringLiteral("ПИН основного ВИРЕЛ"));
const DublField targetPuk = secretField(QStringLiteral("PUK дубля ВИРЕЛ"));
const DublField targetPin = secretField(QStringLiteral("ПИН дубля ВИРЕЛ"));
const DublField pin = secretField(SharedText::pin);
const DublField puk = secretField(SharedText::puk);
// Only the pass phrase has the shorter limit of 30 and a shared missing text rather than one built
// from its label.
const DublField passPhrase{QStringLiteral("Парольная фраза резервной копии"), passPhraseMaxLength, true,
                           SharedText::passPhraseMissing};
// Unlike the secrets, the request is shown unmasked.
const DublField request{QStringLiteral("Запрос на резервирование"), secretMaxLength, false,
                        QStringLiteral("Необходимо ввести запрос на резервирование")};
}  // namespace DublFields

QList<DublField> dublDialogFields(DublMode mode) {
    using namespace DublFields;
    // Each list is the dialog's field order; acceptDubl is acceptRequest without the request.
    switch (mode) {
        case DublMode::createRequest:
            return {pin, passPhrase};
        case DublMode::acceptRequest:
            return {pin, puk, passPhrase, request};
        case DublMode::acceptDubl:
            return {pin, puk, passPhrase};
    }
    // Reached only for a value outside the enum: no fields.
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
    // As above, an empty title for an unknown mode.
    return {};
}
