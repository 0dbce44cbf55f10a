// A modal message box with a text, an icon and OK.
#include "platform/qt/qt_message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace ondrel::qt {

namespace {

QMessageBox::Icon toQt(platform::MessageIcon icon) {
    switch (icon) {
        case platform::MessageIcon::Information:
            return QMessageBox::Information;
        case platform::MessageIcon::Warning:
            return QMessageBox::Warning;
        case platform::MessageIcon::Critical:
            return QMessageBox::Critical;
        case platform::MessageIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtMessageBox::show(std::string_view text, platform::MessageIcon icon) {
    QMessageBox box(toQt(icon), QCoreApplication::applicationName(),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok,
                    parent_.data());
    box.exec();
}

}  // namespace ondrel::qt
