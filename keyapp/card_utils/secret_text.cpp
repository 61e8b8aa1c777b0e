/*
 * Overwrites a secret string's characters before emptying it, and wipes an old secret before a new
 * value is assigned.
 */
#include "secret_text.h"

#include <algorithm>

void wipeSecret(QString& secret) {
    if (secret.isDetached()) std::fill_n(secret.data(), secret.size(), QChar(0));
    secret.clear();
}

void replaceSecret(QString& secret, const QString& value) {
    wipeSecret(secret);
    secret = value;
}
