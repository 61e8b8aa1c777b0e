// SPDX-License-Identifier: GPL-3.0-or-later
#include "log_stream.h"

#include <QLoggingCategory>

namespace cardbridge {

namespace {

Q_LOGGING_CATEGORY(bridgeLog, "virel.cardbridge")

}  // namespace

// Info level; strings print without quotes and the streamed pieces without spaces between them.
QDebug LogStream() { return QMessageLogger().info(bridgeLog()).noquote().nospace(); }

}  // namespace cardbridge
