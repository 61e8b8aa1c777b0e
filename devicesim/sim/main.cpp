// SPDX-License-Identifier: GPL-3.0-or-later
// virel-sim: a VIREL card in the vpcd virtual reader.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "vpcd_link.h"

namespace {

// Shared with the serving loop by reference. The handlers below only set its atomic flags, and the
// loop clears them and acts on them between frames.
devicesim::SimulatorSignals g_signals;

void onStop(int) { g_signals.stop = true; }

// The flag is set, not counted, so a second SIGUSR1 that arrives before the loop has taken the
// first one is lost.
void onToggle(int) { g_signals.toggleInsertion = true; }

// sa_flags stays zero, so SA_RESTART is not set. A blocking recv, send or poll interrupted by one
// of these signals fails with EINTR, and the link's loops retry it after looking at the flags.
void installHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

constexpr const char* kUsage =
    "usage: virel-sim --state FILE --port N [--host ADDRESS] [--pin X] [--puk X] [--erase-password X]\n"
    "                 [--note-password X] [--key-change-password X] [--admin-code HEX16] [--serial HEX14]\n"
    "                 [--version N] [--chip TEXT] [--protocol t0|t1] [--in-reader yes|no] [--hold-apdu N]\n"
    "                 [--log-apdus yes|no]\n"
    "The card options only shape a new card; an existing state file is the card.\n"
    "--in-reader no starts with the card out of its reader.\n"
    "--hold-apdu N keeps the N-th APDU since start unanswered until the card is removed (\"holding APDU N\" on\n"
    "standard error once it does): a card pulled out in the middle of that command.\n"
    "--log-apdus yes writes each command's header (\"APDU CLA INS P1 P2\", never its data) and each reset of the\n"
    "card on standard error, for counting what a program sends.\n"
    "SIGUSR1 removes the card, the next SIGUSR1 inserts it again; SIGTERM stops.\n";

// Accepts only plain decimal digits that fill the whole text. An empty string, a sign, trailing
// characters or a value above max throw invalid_argument naming what. For example, "65536" with
// max 65535 throws "bad port: 65536".
unsigned long parseNumber(const std::string& text, unsigned long max, const char* what) {
    unsigned long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max) {
        throw std::invalid_argument(std::string("bad ") + what + ": " + text);
    }
    return value;
}

// Each pair of digits becomes one byte, in order, in upper or lower case and with no prefix. For
// example, "0102030405060A" gives 01 02 03 04 05 06 0A.
devicesim::SerialNumber parseSerial(const std::string& hex) {
    devicesim::SerialNumber serial;
    if (hex.size() != 2 * serial.size()) {
        throw std::invalid_argument("the serial number is 14 hexadecimal digits");
    }
    for (size_t i = 0; i < serial.size(); ++i) {
        auto [end, error] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, serial[i], 16);
        if (error != std::errc() || end != hex.data() + 2 * i + 2) {
            throw std::invalid_argument("the serial number is 14 hexadecimal digits");
        }
    }
    return serial;
}

// These are the values used when an option is absent; a heldApdu of 0 holds no APDU.
struct SimulatorOptions {
    devicesim::CardOptions card;
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    bool inReader = true;
    unsigned heldApdu = 0;
    bool logApdus = false;
};

// Arguments must come as "--name value" pairs; a trailing name without a value, or a word without
// the leading dashes, throws. A repeated option keeps its last value. Each recognised option is
// taken out of the map, so anything left at the end is unknown and is rejected.
SimulatorOptions parseOptions(int argc, char** argv) {
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; i += 2) {
        if (std::strncmp(argv[i], "--", 2) != 0 || i + 1 >= argc) {
            throw std::invalid_argument(std::string("unexpected argument: ") + argv[i]);
        }
        values[argv[i] + 2] = argv[i + 1];
    }
    // Returns the value and removes it from the map, which is what makes the leftover check at the
    // end work.
    auto take = [&values](const char* name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end()) {
            return std::nullopt;
        }
        std::string value = found->second;
        values.erase(found);
        return value;
    };
    SimulatorOptions options;
    const auto state = take("state");
    const auto port = take("port");
    if (!state || !port) {
        throw std::invalid_argument("--state and --port are required");
    }
    options.card.stateFile = *state;
    // parseNumber has already bounded the value to 65535, so the narrowing cast cannot wrap.
    options.port = static_cast<uint16_t>(parseNumber(*port, 65535, "port"));
    options.host = take("host").value_or(options.host);
    options.card.pin = take("pin").value_or("");
    options.card.puk = take("puk").value_or("");
    options.card.erasePassword = take("erase-password").value_or("");
    options.card.notePassword = take("note-password").value_or("");
    options.card.keyChangePassword = take("key-change-password").value_or("");
    if (auto code = take("admin-code")) {
        auto parsed = devicesim::parseAdminCode(*code);
        if (!parsed) {
            throw std::invalid_argument("the admin code is 16 hexadecimal digits");
        }
        options.card.adminCode = *parsed;
    }
    if (auto serial = take("serial")) {
        options.card.serial = parseSerial(*serial);
    }
    if (auto version = take("version")) {
        options.card.version = static_cast<uint16_t>(parseNumber(*version, 65535, "version"));
    }
    options.card.chip = take("chip").value_or(options.card.chip);
    if (auto protocol = take("protocol")) {
        if (*protocol != "t0" && *protocol != "t1") {
            throw std::invalid_argument("--protocol is t0 or t1");
        }
        options.card.protocol = *protocol == "t0" ? devicesim::Protocol::T0 : devicesim::Protocol::T1;
    }
    if (auto inReader = take("in-reader")) {
        if (*inReader != "yes" && *inReader != "no") {
            throw std::invalid_argument("--in-reader is yes or no");
        }
        options.inReader = *inReader == "yes";
    }
    // The number is capped at one million; 0 leaves holding off.
    if (auto held = take("hold-apdu")) {
        options.heldApdu = static_cast<unsigned>(parseNumber(*held, 1000000, "APDU number"));
    }
    if (auto logApdus = take("log-apdus")) {
        if (*logApdus != "yes" && *logApdus != "no") {
            throw std::invalid_argument("--log-apdus is yes or no");
        }
        options.logApdus = *logApdus == "yes";
    }
    // The map is ordered, so only the alphabetically first leftover name is reported.
    if (!values.empty()) {
        throw std::invalid_argument("unknown option --" + values.begin()->first);
    }
    return options;
}

}  // namespace

// The exit status is 2 for bad arguments (after printing the usage), 1 when the card or the link
// throws, and 0 after a stop signal ends the loop.
int main(int argc, char** argv) {
    SimulatorOptions options;
    try {
        options = parseOptions(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "virel-sim: %s\n%s", error.what(), kUsage);
        return 2;
    }
    // The handlers are installed only after parsing, so a signal during parsing still has its
    // default effect. SIGINT stops the simulator just as SIGTERM does.
    installHandler(SIGTERM, onStop);
    installHandler(SIGINT, onStop);
    installHandler(SIGUSR1, onToggle);
    try {
        // The link keeps a reference to this card, so the card is declared first and outlives the
        // link within this scope.
        devicesim::VirtualCard card(options.card);
        devicesim::VpcdLink link(card, options.host, options.port, g_signals, options.heldApdu, options.logApdus);
        link.run(options.inReader);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "virel-sim: %s\n", error.what());
        return 1;
    }
    return 0;
}
