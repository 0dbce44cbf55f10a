// Test doubles of the window-system interfaces and the dialogs.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "platform/interfaces.h"

namespace ondrel::testing {

class FakeTextOutput : public platform::TextOutput {
public:
    void clear() override {
        lines.clear();
        ++clears;
    }
    void printLine(const std::string& line) override { lines.push_back(line); }
    void show() override { ++shows; }
    std::vector<std::string> shownLines() const override { return lines; }

    std::vector<std::string> lines;
    int clears = 0;
    int shows = 0;
};

class FakeWorkspace : public platform::Workspace {
public:
    void plotCurves() override { ++plots; }
    void enableDisplayAndAnalysis() override { menusEnabled = true; }

    int plots = 0;
    bool menusEnabled = false;
};

class FakeMessageBox : public platform::MessageBox {
public:
    void show(std::string_view text, platform::MessageIcon icon) override {
        messages.emplace_back(text);
        icons.push_back(icon);
    }
    std::vector<std::string> messages;
    std::vector<platform::MessageIcon> icons;
};

// Answers with the queued paths in order, then cancels; records the patterns it was preset with.
class FakeFileDialogs : public platform::FileDialogs {
public:
    std::optional<std::string> askSavePath(std::string_view pattern) override { return answer(pattern); }
    std::optional<std::string> askOpenPath(std::string_view pattern) override { return answer(pattern); }

    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> patterns;

private:
    std::optional<std::string> answer(std::string_view pattern) {
        patterns.emplace_back(pattern);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

using FakeDialogs = StoredDialogs;

// A desk with fakes everywhere, over its own state.
struct FakeDesk {
    AppState state;
    FakeDialogs dialogs;
    FakeTextOutput result;
    FakeFileDialogs files;
    FakeMessageBox messages;
    FakeWorkspace workspace;
    Desk desk{state, dialogs, result, files, messages, workspace, '.', {}, nullptr};
};

}  // namespace ondrel::testing
