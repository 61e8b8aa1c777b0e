#include <gtest/gtest.h>

#include <QApplication>

#if defined(__SANITIZE_ADDRESS__)
// Qt's offscreen platform never frees its screen; its allocations carry only Qt frames. The card library keeps its
// PC/SC context for the life of the process, and pcsc-lite's record of it is still held when the checks run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:SCardEstablishContext\n"
           "leak:libpcsclite.so\n"
           "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
           "leak:QObject::QObject\n";
}
#endif

int main(int argc, char** argv) {
    // Channel replies on this thread are awaited in the event loop of the application object; the form's tests
    // also need a clipboard, which the offscreen platform gives without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
