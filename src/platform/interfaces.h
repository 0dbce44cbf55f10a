// What the operations need from the window system, in plain C++ types; platform/qt/ implements them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::platform {

// A window of printed lines (the Result window).
class TextOutput {
public:
    virtual ~TextOutput() = default;
    virtual void clear() = 0;
    virtual void printLine(const std::string& line) = 0;
    virtual void show() {}  // bring the window up; creating it if it does not exist yet
    // The lines shown now, since the last clear (what a saved session keeps of the window).
    virtual std::vector<std::string> shownLines() const { return {}; }
};

// The common open and save dialogs, preset with a file-name pattern such as "*.DAT".
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<std::string> askSavePath(std::string_view pattern) = 0;  // empty when cancelled
    virtual std::optional<std::string> askOpenPath(std::string_view pattern) = 0;
};

enum class MessageIcon { Information, Warning, Critical, Question };

// A modal message box with one OK button.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void show(std::string_view text, MessageIcon icon) = 0;
};

// The parts of the main window that a simulation run touches after it has stored its curve.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual void plotCurves() = 0;                // redraw every stored curve
    virtual void enableDisplayAndAnalysis() = 0;  // the Display and Analysis menus
};

}  // namespace ondrel::platform
