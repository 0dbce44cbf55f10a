// The message box of the operations, as a modal QMessageBox with one OK button.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/interfaces.h"

namespace ondrel::qt {

class QtMessageBox : public platform::MessageBox {
public:
    // Titled with the application's name (its title); centred over `parent` while it exists.
    explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
    void show(std::string_view text, platform::MessageIcon icon) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace ondrel::qt
