// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace hostkit {

// Names of the functions a 64-bit ELF shared library exports whose (unmangled) name ends in suffix,
// or the reason the file could not be read.
std::variant<std::vector<std::string>, std::string> exportedFunctionsEndingWith(const std::string& path,
                                                                                const std::string& suffix);

}  // namespace hostkit
