// The Result window: printed lines, one below the other, with their zones lined up; the text
// can be selected and copied.
#pragma once

#include <QTextEdit>
#include <functional>
#include <string>
#include <vector>

#include "platform/interfaces.h"

namespace ondrel::qt {

// Read-only text that scrolls, so that every line can be read however many there are, and can
// be selected and copied (the usual context menu, Ctrl+C); the pieces of a line are copied
// with tabs between them.
class ResultWindow : public QTextEdit {
    Q_OBJECT
public:
    explicit ResultWindow(QWidget* parent = nullptr);
    void clear();
    void printLine(const std::string& line);
    const std::vector<std::string>& lines() const { return lines_; }
    int zoneWidthPixels() const;  // 14 digits of the window's font

    // Where the zone pieces of a line start: zone k at k zone widths, unless the piece before
    // runs past that point, then one blank after it.
    std::vector<int> pieceColumns(const std::string& line) const;

private:
    std::vector<std::string> lines_;
};

// TextOutput over a Result window that is created (and shown) on first use and shown again
// after it was closed; `window` does the creating and showing, `bringToFront` the bringing to front.
class WindowTextOutput : public platform::TextOutput {
public:
    // `existing` answers the window without creating it (null while there is none).
    WindowTextOutput(std::function<ResultWindow*()> window, std::function<void()> bringToFront,
                     std::function<ResultWindow*()> existing = nullptr)
        : window_(std::move(window)), bringToFront_(std::move(bringToFront)), existing_(std::move(existing)) {}
    void clear() override { window_()->clear(); }
    void printLine(const std::string& line) override { window_()->printLine(line); }
    void show() override {
        window_();
        if (bringToFront_) bringToFront_();
    }
    std::vector<std::string> shownLines() const override {
        const ResultWindow* shown = existing_ ? existing_() : window_();
        return shown ? shown->lines() : std::vector<std::string>{};
    }

private:
    std::function<ResultWindow*()> window_;
    std::function<void()> bringToFront_;
    std::function<ResultWindow*()> existing_;
};

}  // namespace ondrel::qt
