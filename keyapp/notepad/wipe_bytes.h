#pragma once

#include <QByteArray>

// Overwrites the bytes, then empties them: plain notepad data must not linger in freed memory. Only a buffer these
// bytes alone hold is overwritten.
void wipeBytes(QByteArray& bytes);
