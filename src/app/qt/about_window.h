// Form3 "About": lines of text written from the top-left corner, in a fixed-size window.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

namespace ondrel::qt {

// The lines the About command writes, in order.
std::vector<std::string> aboutLines();

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
    void clear();
    void printLine(const std::string& line);
    const std::vector<std::string>& lines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::string> lines_;
};

}  // namespace ondrel::qt
