// SPDX-License-Identifier: GPL-3.0-or-later
#include "pause.h"

#include <QEventLoop>
#include <QTimer>

void waitKeepingUiAlive(int ms) {
    QEventLoop loop;
    // The nested loop handles events until this single-shot timer quits it.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
