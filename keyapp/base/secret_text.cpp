#include "secret_text.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>

void wipeSecret(QString& secret) {
    if (secret.isDetached()) std::fill_n(secret.data(), secret.size(), QChar(0));
    secret.clear();
}

void replaceSecret(QString& secret, const QString& value) {
    wipeSecret(secret);
    secret = value;
}

void wipeSecret(std::string& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

void wipeSecret(QByteArray& secret) {
    if (secret.isDetached()) explicit_bzero(secret.data(), static_cast<size_t>(secret.size()));
    secret.clear();
}

void keepProcessMemoryPrivate() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}
