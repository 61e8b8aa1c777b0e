#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Channel replies on this thread are awaited in the event loop of the application object; the form's tests
    // also need a clipboard, which the offscreen platform gives without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
