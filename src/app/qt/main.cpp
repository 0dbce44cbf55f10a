// The desktop program's entry point.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ondrel 2.5a for Windows"));
    window.setCentralWidget(new QMdiArea);
    window.show();
    return QApplication::exec();
}
