// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDebug>

namespace cardbridge {

// One entry of the bridge's log: a message of the logging category "virel.cardbridge", written when the returned
// stream is dropped, so each statement is one entry. The host process decides where its log goes.
QDebug LogStream();

}  // namespace cardbridge
