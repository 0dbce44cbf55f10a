// The widget tests' entry point: the offscreen platform, the C locale, one QApplication.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");  // also when listing the tests at build time
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "C");
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
