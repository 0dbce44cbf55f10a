// The common open and save dialogs, preset with a file-name pattern.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <functional>

#include "platform/interfaces.h"

namespace ondrel::qt {

// Sets a dialog up for one pattern such as "*.DAT": the pattern stands in the file-name field
// and is the name filter, next to "All files (*)" (and, for reading, the text exports "*.txt",
// "*.csv" and Gamry's "*.DTA"). A save dialog adds the pattern's extension to a name typed without one.
void presetFileDialog(QFileDialog& dialog, std::string_view pattern, QFileDialog::AcceptMode mode);

class QtFileDialogs : public platform::FileDialogs {
public:
    // `owner` gives the window that carries the dialogs (the Result window), creating it if
    // needed; it is asked each time a dialog is about to open.
    explicit QtFileDialogs(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}
    std::optional<std::string> askSavePath(std::string_view pattern) override;
    std::optional<std::string> askOpenPath(std::string_view pattern) override;

private:
    std::optional<std::string> ask(std::string_view pattern, QFileDialog::AcceptMode mode);
    std::function<QWidget*()> owner_;
};

}  // namespace ondrel::qt
