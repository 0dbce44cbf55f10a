// Shared helpers of the widget tests: a main window over fakes, menu lookup, dialog controls.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "app/qt/main_window.h"
#include "display/qt/plot_export.h"
#include "support/fakes.h"

namespace ondrel::testing {

class FakeClipboard : public qt::PictureClipboard {
public:
    bool put(const QImage& picture) override {
        pictures.push_back(picture);
        return usable;
    }
    bool usable = true;
    std::vector<QImage> pictures;
};

class FakePrinter : public qt::PicturePrinter {
public:
    bool available() override { return present; }
    bool print(const QImage& picture) override {
        printed.push_back(picture);
        return works;
    }
    bool present = true;
    bool works = true;
    std::vector<QImage> printed;
};

// Pixels of an image that differ from its top-left pixel, which is background in every plot.
inline int inkPixels(const QImage& image) {
    int count = 0;
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != background;
    return count;
}

// The main window with every service faked, shown on the offscreen platform.
struct GuiDesk {
    FakeFileDialogs files;
    FakeMessageBox messages;
    FakeClipboard clipboard;
    FakePrinter printer;
    std::unique_ptr<qt::MainWindow> window;

    GuiDesk() {
        window = std::make_unique<qt::MainWindow>(qt::Services{&files, &messages, &clipboard, &printer}, '.');
        window->show();
    }

    QAction* action(const char* name) const {
        auto* a = window->menuBar()->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    void trigger(const char* name) const { action(name)->trigger(); }

    template <typename T>
    static T* control(QWidget* dialog, const char* name) {
        auto* c = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void type(QWidget* dialog, const char* box, const char* text) {
        control<QLineEdit>(dialog, box)->setText(QString::fromUtf8(text));
    }
    static void click(QWidget* dialog, const char* button) {
        control<QAbstractButton>(dialog, button)->click();
    }
    // The Mechanism dialog set to a pulse technique, so that a run needs no LSV engine.
    void choosePulse(const char* technique, int mechanism) {
        trigger("mnuMechamism");
        click(window->mechanismDialog(), technique);
        click(window->mechanismDialog(), QStringLiteral("mech2_%1").arg(mechanism).toLatin1().constData());
    }
};

}  // namespace ondrel::testing
