#include "log_stream.h"

#include <cstdio>

namespace cardbridge {

QTextStream& LogStream() {
    static QTextStream stream(stdout, QIODevice::WriteOnly);
    return stream;
}

}  // namespace cardbridge
