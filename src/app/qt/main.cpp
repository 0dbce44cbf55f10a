// The desktop program's entry point.
#include <QApplication>
#include <clocale>

#include "app/qt/main_window.h"
#include "params/number_reading.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    std::setlocale(LC_ALL, "");  // the user's decimal separator, for the strict reading
    ondrel::qt::MainWindow window({}, ondrel::userDecimalPoint());
    window.show();
    return QApplication::exec();
}
