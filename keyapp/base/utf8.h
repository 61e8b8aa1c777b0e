// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing past U+10FFFF.

// The length of the sequence at the start of bytes: 1 to 4; 0 when the bytes there are ill-formed; -1 when they
// start a well-formed sequence that the end of bytes cuts short.
int utf8SequenceLength(std::string_view bytes);

bool isUtf8(std::string_view bytes);
