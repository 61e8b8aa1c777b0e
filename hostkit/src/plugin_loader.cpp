// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostkit/plugin_loader.h"

#include <dlfcn.h>

#include "elf_exports.h"

namespace hostkit {
namespace {

constexpr const char* kEntrySuffix = "RegisterWithRegistrar";

// Sets symbol to the library's only registration entry, or returns why there is not exactly one.
std::optional<std::string> findSoleEntry(const std::string& path, std::string& symbol) {
    // Reads the library's ELF tables without loading it, so no code of the library runs before the
    // entry is known.
    auto found = exportedFunctionsEndingWith(path, kEntrySuffix);
    if (const auto* error = std::get_if<std::string>(&found)) return "cannot load plug-in library " + *error;
    const auto& names = std::get<std::vector<std::string>>(found);
    if (names.size() == 1) {
        symbol = names.front();
        return std::nullopt;
    }
    if (names.empty()) {
        return "plug-in library " + path + " exports no C-linkage entry <ClassName>" + kEntrySuffix;
    }
    // Lists every candidate, so the caller can pick one by its class name.
    std::string message = "plug-in library " + path + " exports several entries, name the class:";
    for (const std::string& name : names) message += " " + name;
    return message;
}

}  // namespace

std::optional<std::string> PluginLoader::load(const std::string& path, const std::string& className) const {
    // Example: class name "CopyTextPlugin" gives "CopyTextPluginRegisterWithRegistrar". An empty
    // class name leaves just the suffix, which findSoleEntry then replaces.
    std::string symbol = className + kEntrySuffix;
    if (className.empty()) {
        if (auto error = findSoleEntry(path, symbol)) return error;
    }

    // RTLD_NOW resolves all the library's undefined symbols here, so a missing dependency fails at
    // load time instead of mid-call. RTLD_LOCAL keeps its symbols from resolving references in
    // other plug-ins.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return "cannot load plug-in library " + path + " (entry " + symbol + "): " + dlerror();
    void* entry = dlsym(library, symbol.c_str());
    if (!entry) {
        // Closed only on this failure path. A library whose entry was found is never closed.
        dlclose(library);
        return "plug-in library " + path + " has no entry " + symbol;
    }
    // The entry registers its plug-ins synchronously through the registrar, using AddPlugin and
    // the messenger.
    reinterpret_cast<PluginRegisterFunction>(entry)(m_registrar);
    return std::nullopt;
}

}  // namespace hostkit
