// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/my_app.h"
#include "app/translations.h"
#include "base/app_log.h"
#include "base/secret_text.h"
#include "base/texts.h"
#include "hostkit/plugin_host.h"
#include "platform/single_instance.h"
#include "reader_connection/reader_connection.h"
#include "widgets/theme.h"

namespace {

// One plug-in to load: the library file, looked up in the plug-in folder, and the class name
// handed with it to PluginHost::loadPlugin.
struct PluginLibrary {
    const char* file;
    const char* className;
};

// Loaded in this order. The first one that fails ends the program with exit code 1, before any
// window exists.
constexpr PluginLibrary plugins[] = {
    {"libcardbridge.so", "ReaderConnectionPlugin"},
    {"libclipbridge.so", "CopyTextPlugin"},
};

// The --plugin-dir option wins. Next comes the environment variable, if it is set and non-empty.
// Otherwise a "plugins" folder beside the executable is used, so with neither given and the
// program in <dir>, the result is <dir>/plugins.
QString pluginFolder(const QCommandLineParser& options, const QCommandLineOption& folderOption) {
    if (options.isSet(folderOption)) return options.value(folderOption);
    const QString fromEnvironment = qEnvironmentVariable("VIREL_PLUGIN_DIR");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins");
}

}  // namespace

int main(int argc, char* argv[]) {
    // Runs first of all, ahead of the version answer and the application object.
    keepProcessMemoryPrivate();
    // Before the application, which needs a display: a script or a package manager asks without one.
    if (std::any_of(argv + 1, argv + argc,
                    [](const char* argument) { return std::strcmp(argument, "--version") == 0; })) {
        // Written to standard output with the version macro given at build time, and the process
        // exits with 0.
        std::printf("virel-nx-gui %s\n", VIREL_VERSION);
        return 0;
    }
    // QApplication must exist before QCommandLineParser::process(app), which reads the arguments
    // through it.
    QApplication app(argc, argv);
    // The organization and application names decide where the default-constructed QSettings
    // further down keeps its values, so they are set before it.
    QCoreApplication::setOrganizationName(QStringLiteral("virel"));
    QCoreApplication::setApplicationName(QStringLiteral("virel_nx"));
    QGuiApplication::setApplicationDisplayName(SharedText::productName);
    // Ties the windows to the installed launcher (its icon and name in task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.virel.nx"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIREL_VERSION));
    // Before the plug-ins, whose entries it takes, and gone after them.
    const AppLog log(AppLog::defaultPath());

    // A missing translation is reported on stderr but does not stop the start.
    if (!installQtTranslations(app))
        std::fprintf(stderr,
                     "virel-nx-gui: Qt's Russian translation (qtbase_ru.qm) is missing; its dialogs speak English\n");

    QCommandLineParser options;
    options.setApplicationDescription(SharedText::productName);
    options.addHelpOption();
    const QCommandLineOption folderOption(QStringLiteral("plugin-dir"),
                                          QStringLiteral("Папка с libcardbridge.so и libclipbridge.so."),
                                          QStringLiteral("dir"));
    options.addOption(folderOption);
    // For the help only: --version is answered before the application starts (see above).
    options.addOption(QCommandLineOption(QStringLiteral("version"), QStringLiteral("Показать версию.")));
    options.addPositionalArgument(QStringLiteral("файл"),
                                  QStringLiteral("Файл .vnx, который после старта будет предложено расшифровать."),
                                  QStringLiteral("[файл]"));
    // Handles --help itself. On an unknown option it prints the error and ends the process.
    options.process(app);
    // More than one file prints the help and exits with code 2.
    if (options.positionalArguments().size() > 1) options.showHelp(2);
    // Made absolute so that a path relative to this process's working directory still names the
    // same file once it is handed to an instance that is already running.
    const QString incomingFile = options.positionalArguments().isEmpty()
                                     ? QString()
                                     : QFileInfo(options.positionalArguments().constFirst()).absoluteFilePath();

    // A second start on the same token hands its file to the window already open.
    SingleInstance instance(SingleInstance::defaultSocketPath());
    // When the hand-over succeeds, this process ends with 0 and opens no window.
    if (instance.handOver(incomingFile)) return 0;

    // Declared before the reader connection and the shell, so it is destroyed after both of them,
    // which use its messenger.
    hostkit::PluginHost host;
    const QString folder = pluginFolder(options, folderOption);
    for (const PluginLibrary& plugin : plugins) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(plugin.file));
        // A set error means the load failed. Its text is printed with the library file and the
        // folder.
        if (const auto error = host.loadPlugin(QFile::encodeName(path).toStdString(), plugin.className)) {
            std::fprintf(stderr, "virel-nx-gui: cannot load the plug-in %s from %s: %s\n", plugin.file,
                         qPrintable(QDir::toNativeSeparators(folder)), error->c_str());
            return 1;
        }
    }

    Theme::loadFonts();
    Theme::apply(app, Theme::systemPrefersDark());
    QSettings settings;
    auto readerConnection = std::make_unique<ReaderConnection>(host.messenger());
    MyApp shell(host.messenger(), std::move(readerConnection), settings);
    // The file given on the command line is offered on the start screen.
    if (!incomingFile.isEmpty()) shell.showStartScreen(incomingFile);
    // If listening fails, the window still opens; only the hand-over from later starts is lost.
    if (instance.listen())
        QObject::connect(&instance, &SingleInstance::activated, &shell, &MyApp::activate);
    else
        std::fprintf(stderr, "virel-nx-gui: later starts cannot reach this window: %s\n",
                     qPrintable(instance.errorString()));
    shell.show();
    return app.exec();
}
