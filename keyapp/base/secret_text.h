#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// Overwrites the characters of a secret, then empties it. Only a buffer this string alone holds is overwritten: a
// buffer shared with another QString still belongs to that one too.
void wipeSecret(QString& secret);

// Wipes the old secret before taking the new one.
void replaceSecret(QString& secret, const QString& value);

// The same for the UTF-8 copies of a secret on its way to the device.
void wipeSecret(std::string& secret);
void wipeSecret(QByteArray& secret);

// No core file and no debugger or /proc reader of the same user: the process's memory holds PINs and pass phrases.
void keepProcessMemoryPrivate();
