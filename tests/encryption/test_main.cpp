#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Channel replies on this thread are awaited in the event loop of the application object; the form's tests
    // also need a clipboard.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
