// SPDX-License-Identifier: GPL-3.0-or-later
#include "elf_exports.h"

#include <elf.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace hostkit {
namespace {

// Reads fixed records at offsets the file itself names, so every read is checked against the file's size.
class ElfFile {
public:
    // Opening at the end lets tellg give the file's size. Every later read is bounded by that
    // size.
    explicit ElfFile(const std::string& path) : m_stream(path, std::ios::binary | std::ios::ate) {
        if (m_stream) m_size = static_cast<uint64_t>(m_stream.tellg());
    }

    bool opened() const { return static_cast<bool>(m_stream); }

    bool read(uint64_t offset, void* out, uint64_t size) {
        // Written as a subtraction so offset plus size cannot overflow. Example: with a 120-byte
        // file, offset 100 and size 50 give 50 > 20, so the read is refused.
        if (offset > m_size || size > m_size - offset) return false;
        m_stream.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(m_stream.read(static_cast<char*>(out), static_cast<std::streamsize>(size)));
    }

    bool readBlock(uint64_t offset, uint64_t size, std::vector<char>& out) {
        // The bounds are checked before resizing, so a bogus size in the file never causes a large
        // allocation.
        if (offset > m_size || size > m_size - offset) return false;
        out.resize(size);
        return read(offset, out.data(), size);
    }

private:
    std::ifstream m_stream;
    uint64_t m_size = 0;
};

// Besides the magic, class and byte order, the section header size must equal Elf64_Shdr, because
// the table is read as an array of that struct.
bool isElf64Native(const Elf64_Ehdr& header) {
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_shentsize == sizeof(Elf64_Shdr);
}

}  // namespace

std::variant<std::vector<std::string>, std::string> exportedFunctionsEndingWith(const std::string& path,
                                                                                const std::string& suffix) {
    ElfFile file(path);
    if (!file.opened()) return path + ": " + std::strerror(errno);
    Elf64_Ehdr header;
    if (!file.read(0, &header, sizeof header) || !isElf64Native(header)) {
        return path + " is not a 64-bit little-endian ELF library";
    }
    std::vector<char> sections;
    // The count is widened to 64 bits before multiplying. A file with no sections reads an empty
    // table and yields an empty list.
    if (!file.readBlock(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr), sections)) {
        return path + " has a damaged section table";
    }
    const auto* sectionHeaders = reinterpret_cast<const Elf64_Shdr*>(sections.data());

    std::vector<std::string> names;
    for (uint16_t index = 0; index < header.e_shnum; ++index) {
        const Elf64_Shdr& symbols = sectionHeaders[index];
        // Only dynamic symbol tables are searched, since those hold what the library exports to
        // the dynamic loader.
        if (symbols.sh_type != SHT_DYNSYM) continue;
        // sh_link names the string table that holds the symbol names; it is checked before being
        // used as an index.
        if (symbols.sh_entsize != sizeof(Elf64_Sym) || symbols.sh_link >= header.e_shnum) {
            return path + " has a damaged dynamic symbol table";
        }
        const Elf64_Shdr& stringsHeader = sectionHeaders[symbols.sh_link];
        std::vector<char> symbolBlock;
        std::vector<char> strings;
        if (!file.readBlock(symbols.sh_offset, symbols.sh_size, symbolBlock) ||
            !file.readBlock(stringsHeader.sh_offset, stringsHeader.sh_size, strings)) {
            return path + " has a damaged dynamic symbol table";
        }
        // A trailing partial record left by an odd sh_size is ignored by the integer division.
        const size_t count = symbolBlock.size() / sizeof(Elf64_Sym);
        for (size_t symbolIndex = 0; symbolIndex < count; ++symbolIndex) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, symbolBlock.data() + symbolIndex * sizeof symbol, sizeof symbol);
            // Keeps symbols that are defined functions with global or weak binding. Undefined
            // entries are imports from other libraries and are skipped.
            const bool exportedFunction = ELF64_ST_TYPE(symbol.st_info) == STT_FUNC &&
                                          ELF64_ST_BIND(symbol.st_info) != STB_LOCAL && symbol.st_shndx != SHN_UNDEF;
            if (!exportedFunction || symbol.st_name >= strings.size()) continue;
            const char* start = strings.data() + symbol.st_name;
            // strnlen stops at the end of the string table even when the last name lacks its
            // terminator.
            const std::string name(start, strnlen(start, strings.size() - symbol.st_name));
            // The name must be longer than the suffix. Example:
            // "CopyTextPluginRegisterWithRegistrar" is kept, but a bare "RegisterWithRegistrar" is
            // not.
            if (name.size() > suffix.size() && name.ends_with(suffix)) names.push_back(name);
        }
    }
    return names;
}

}  // namespace hostkit
