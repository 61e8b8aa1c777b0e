#pragma once

#include <QTextStream>

namespace cardbridge {

// The bridge's log on standard output, shared by every entry. Entries run together without separators and are
// never flushed here: they reach standard output when the stream's buffer fills or the process ends.
QTextStream& LogStream();

}  // namespace cardbridge
