// SPDX-License-Identifier: GPL-3.0-or-later
// virel-channel: sends method calls to plug-ins, one JSON line per call on standard input, one JSON line per reply
// on standard output.
#include <hostkit/plugin_host.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "console.h"

namespace {

constexpr const char* kUsage =
    "usage: virel-channel [--plugin PATH]...\n"
    "Loads the plug-in libraries, then answers method calls read from standard input, one JSON line each:\n"
    "  {\"channel\": \"NAME\", \"method\": \"NAME\", \"args\": VALUE}\n"
    "with one line {\"reply\": VALUE} or {\"error\": {\"code\": ..., \"message\": ...}} per call.\n"
    "\"channel\" may be left out when exactly one channel is registered. Values: JSON as is; {\"$bytes\": \"HEX\"},\n"
    "{\"$int64\": N} and {\"$double\": N} for byte lists, 64-bit ints and doubles.\n";

// One write per line: plug-ins may log to the same standard output, and a reply line must never be split by them.
// The replies' own descriptor: standard output is handed to the plug-ins' log, which goes to standard error.
int replyFd = STDOUT_FILENO;

void writeLine(std::string line) {
    line += '\n';
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t result = ::write(replyFd, line.data() + written, line.size() - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return;
        written += static_cast<size_t>(result);
    }
}

// GUI plug-ins (the clipboard) need a platform even where there is no display.
void chooseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCommandLineParser parser;
    const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
    const QCommandLineOption pluginOption("plugin", "Load the plug-in library at <path> (repeatable).", "path");
    parser.addOption(helpOption);
    parser.addOption(pluginOption);
    // Parsed before the application object exists: Qt would take "--plugin" as one of its own options.
    QStringList arguments;
    for (int index = 0; index < argc; ++index) arguments << QString::fromLocal8Bit(argv[index]);
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString problem = parser.errorText().isEmpty()
                                    ? "unexpected argument " + parser.positionalArguments().constFirst()
                                    : parser.errorText();
        std::fprintf(stderr, "virel-channel: %s\n%s", qPrintable(problem), kUsage);
        return 2;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    chooseOffscreenWithoutDisplay();
    int applicationArgc = 1;
    QGuiApplication application(applicationArgc, argv);

    // Nothing a library prints to standard output may land among the replies.
    replyFd = ::dup(STDOUT_FILENO);
    if (replyFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "virel-channel: cannot set up standard output\n");
        return 1;
    }

    hostkit::PluginHost host;
    for (const QString& path : parser.values(pluginOption)) {
        if (const auto error = host.loadPlugin(path.toStdString())) {
            std::fprintf(stderr, "virel-channel: %s\n", error->c_str());
            return 1;
        }
    }

    // Calls wait on this reader thread, so the GUI thread stays free to deliver GUI channels.
    std::thread reader([&host] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            writeLine(virel_channel::answerRequestLine(host, line));
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int status = application.exec();
    reader.join();
    host.shutdown();
    return status;
}
