// The child windows and dialogs as a desktop user expects them: shown whole where they open,
// restored from minimized by the commands that show them, a plot's message with its window in
// sight, and the plot's picture at the screen's device pixel ratio.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "display/plot_layout.h"
#include "display/qt/plot_export.h"
#include "display/qt/plot_painter.h"
#include "files/temp_dir.h"
#include "gui_support.h"
#include "platform/qt/workspace_placement.h"

namespace ondrel::testing {
namespace {

// Yields the QMdiSubWindow frame that the workspace wraps around a child window; qobject_cast
// gives null when the parent is not such a frame, which the callers assert against.
QMdiSubWindow* frameOf(QWidget* child) { return qobject_cast<QMdiSubWindow*>(child->parentWidget()); }

TEST(Windows, CommandsRestoreAMinimizedChildWindowAndBringItToTheFront) {
    struct Case {
        const char* command;
        bool plot;  // the Plot window, else the Result window
    };
    // Each case builds its own desk, so a window minimized or restored in one case carries nothing
    // into the next; the simulation is run first so that both child windows exist before one is
    // minimized.
    for (const Case c : {Case{"mnuSimulate", true}, Case{"mnuPlot", true}, Case{"mnuFindPeak", false}}) {
        GuiDesk d;
        d.choosePulse("DPV", 1);
        d.trigger("mnuSimulate");
        // The cast gives both branches of the conditional one pointer type, since the Plot window
        // and the Result window are reached through different accessors.
        QWidget* child = c.plot ? static_cast<QWidget*>(d.window->plotWindow()) : d.window->resultWindow();
        QMdiSubWindow* sub = frameOf(child);
        ASSERT_NE(sub, nullptr) << c.command;
        // The frame's size is taken before minimizing, so the check after the command shows the
        // window came back at its earlier size and not at some default.
        const QSize normal = sub->size();
        sub->showMinimized();
        ASSERT_TRUE(sub->isMinimized());
        d.trigger(c.command);
        EXPECT_FALSE(sub->isMinimized()) << c.command;
        EXPECT_EQ(sub->size(), normal) << c.command;
        // Being the active subwindow of the workspace is what bringing the window to the front
        // means here.
        EXPECT_EQ(d.window->findChild<QMdiArea*>()->activeSubWindow(), sub) << c.command;
        if (c.plot) {
            // Drawn at the restored size.
            EXPECT_EQ(d.window->plotWindow()->picture().size(), child->size() * child->devicePixelRatioF());
            // Counting ink tells a redrawn picture from a blank one of the right size, e.g. 400 by
            // 240 logical pixels at ratio 1.5 giving 600 by 360 device pixels that were never
            // drawn on.
            EXPECT_GT(inkPixels(d.window->plotWindow()->picture()), 0) << c.command;
        }
        // No command in the loop may raise a message box while restoring its window.
        EXPECT_TRUE(d.messages.messages.empty()) << c.command;
    }
}

// One desk serves every case, so each dialog is opened, minimized and opened again in turn while
// the dialogs before it stay open.
TEST(Windows, MenuCommandsRestoreAMinimizedDialog) {
    struct Case {
        const char* command;
        QWidget* (*window)(const GuiDesk&);
    };
    const Case cases[] = {
        {"mnuMechamism", [](const GuiDesk& d) -> QWidget* { return d.window->mechanismDialog(); }},
        {"mnuExperimental", [](const GuiDesk& d) -> QWidget* { return d.window->experimentalDialog(); }},
        {"mnuOption", [](const GuiDesk& d) -> QWidget* { return d.window->optionDialog(); }},
        {"mnuAbout", [](const GuiDesk& d) -> QWidget* { return d.window->aboutWindow(); }},
    };
    GuiDesk d;
    d.action("mnuDisplay")->setEnabled(true);
    for (const Case& c : cases) {
        d.trigger(c.command);
        QWidget* w = c.window(d);
        ASSERT_NE(w, nullptr) << c.command;
        // OR-ing the flag into the current state keeps any other state bits the dialog has, rather
        // than replacing them.
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
        ASSERT_TRUE(w->isMinimized());
        // The second trigger of the same command is what must undo the minimizing and leave the
        // dialog shown.
        d.trigger(c.command);
        EXPECT_FALSE(w->isMinimized()) << c.command;
        EXPECT_TRUE(w->isVisible()) << c.command;
    }
}

// Notes, at each message, whether the Plot window was on the screen.
class WatchingMessageBox : public FakeMessageBox {
public:
    // The base class records the message before the visibility is noted, so plotVisible holds
    // exactly one entry per shown message, in the same order.
    void show(std::string_view text, platform::MessageIcon icon) override {
        FakeMessageBox::show(text, icon);
        // False when no window is attached yet or it has no Plot window, so the check never
        // dereferences null.
        plotVisible.push_back(window && window->plotWindow() && window->plotWindow()->isVisible());
    }
    // Set only after the main window is built, because the window takes this box among its
    // services at construction.
    qt::MainWindow* window = nullptr;
    std::vector<bool> plotVisible;
};

// No simulation is run, so the plot has no data and each command must refuse; the refusal is
// expected once, with the Plot window already visible.
TEST(Windows, TheMessageOfAnEmptyPlotComesWithItsWindowInSight) {
    for (const char* command : {"mnuCopyto", "mnuPrint"}) {
        FakeFileDialogs files;
        WatchingMessageBox messages;
        FakeClipboard clipboard;
        FakePrinter printer;
        qt::MainWindow window(qt::Services{&files, &messages, &clipboard, &printer}, '.');
        messages.window = &window;
        // The main window is shown so the Plot window's visibility can be true at all, since a Qt
        // widget counts as visible only when its ancestors are visible too.
        window.show();
        window.findChild<QAction*>(QString::fromLatin1(command))->trigger();
        ASSERT_FALSE(messages.messages.empty()) << command;
        EXPECT_EQ(messages.messages.front(), "Error: No data!") << command;
        EXPECT_EQ(messages.messages.size(), 1u) << command << ": said once";
        EXPECT_TRUE(messages.plotVisible.front()) << command;
    }
}

// The designed main window right after the first run: both child windows whole in sight.
TEST(Windows, ChildWindowsOpenWholeInsideTheWorkspace) {
    // The main window keeps the size it opens with, which is the size under test.
    GuiDesk d;
    d.trigger("mnuSimulate");
    d.trigger("mnuFindPeak");
    auto* mdi = d.window->findChild<QMdiArea*>();
    // The viewport rect is in the coordinates that subwindow geometry uses, since the workspace
    // places its subwindows in its viewport.
    const QRect visible = mdi->viewport()->rect();
    for (QWidget* child :
         {static_cast<QWidget*>(d.window->resultWindow()), static_cast<QWidget*>(d.window->plotWindow())}) {
        QMdiSubWindow* sub = frameOf(child);
        EXPECT_TRUE(visible.contains(sub->geometry())) << child->objectName().toStdString();
    }
    EXPECT_EQ(mdi->activeSubWindow()->widget(), d.window->resultWindow())
        << "Find Peak shows the Result window";
    d.trigger("mnuPlot");
    EXPECT_EQ(mdi->activeSubWindow()->widget(), d.window->plotWindow());
    // Made smaller than its windows, the workspace scrolls to them.
    d.window->resize(260, 180);
    // Events are processed so that the resize and the workspace's recomputed scroll ranges take
    // effect before the scroll bars are read.
    QCoreApplication::processEvents();
    // A maximum above zero on each bar means the hidden part of the windows can be reached by
    // scrolling in that direction.
    EXPECT_GT(mdi->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(mdi->verticalScrollBar()->maximum(), 0);
}

TEST(Windows, PlacementOfANewChildWindow) {
    // The workspace is 525 by 300 pixels in every case.
    const QRect area(0, 0, 525, 300);
    struct Case {
        const char* name;
        QSize size;
        QList<QRect> others;
        QPoint expected;
    };
    // Traced against the 525 by 300 area: beside, 300 + 200 = 500 fits the width, so x = 300;
    // below, 478 + 300 is too wide but 250 + 40 = 290 fits the height, so y = 250; cascaded,
    // neither fits, so the window goes to 525 - 393 = 132 and 300 - 178 = 122; too large goes to
    // the origin; a free corner is taken even though another window lies further in.
    const Case cases[] = {
        {"empty workspace", {478, 250}, {}, {0, 0}},
        {"beside the first, where it fits", {200, 150}, {QRect(0, 0, 300, 250)}, {300, 0}},
        {"below the first, where it fits", {300, 40}, {QRect(0, 0, 478, 250)}, {0, 250}},
        {"cascaded into the lower right corner", {393, 178}, {QRect(0, 0, 478, 250)}, {132, 122}},
        {"larger than the workspace", {600, 400}, {QRect(0, 0, 478, 250)}, {0, 0}},
        {"the corner first when it is free", {100, 100}, {QRect(200, 100, 100, 100)}, {0, 0}},
    };
    for (const Case& c : cases) {
        const QPoint at = qt::placeChildWindow(area, c.size, c.others);
        EXPECT_EQ(at, c.expected) << c.name;
        // Whole containment is checked only for sizes that fit the area, since the oversized case
        // cannot lie inside it at any position.
        if (c.size.width() <= area.width() && c.size.height() <= area.height()) {
            EXPECT_TRUE(area.contains(QRect(at, c.size))) << c.name;
        }
    }
}

// Two curves crossing at the middle of the frame, each also crossing the frame's sides.
PlotScene crossingCurves() {
    // The window reaches past the frame on every side, leaving margins for the labels, while the
    // frame spans the data's full width and a little beyond its height.
    PlotScene scene;
    scene.width = 0.2;
    scene.height = 8e-4;
    scene.window = {-0.18 * scene.width, 1.1 * scene.width, 1.12 * scene.height, -0.4 * scene.height};
    scene.frameTopLeft = {0.0, 1.02 * scene.height};
    scene.frameBottomRight = {scene.width, -0.02 * scene.height};
    scene.labels = {"I /A", "8.0E-04", "0.0E+00", " 0 ", " 0.2 ", "E /V"};
    // One line rises from (0, 0) to (0.2, 8e-4) and the other falls from (0, 8e-4) to (0.2, 0), so
    // they meet at (0.1, 4e-4), the middle of the frame.
    scene.curves = {{3, {{0.0, 0.0}, {0.1, 4e-4}, {0.2, 8e-4}}}, {3, {{0.0, 8e-4}, {0.1, 4e-4}, {0.2, 0.0}}}};
    return scene;
}

TEST(Windows, PictureAtHigherRatiosHasMorePixelsAndTheSameCrossings) {
    const PlotScene scene = crossingCurves();
    const QSize logical(400, 240);
    for (const double ratio : {1.0, 1.5, 2.0}) {
        const QImage picture = qt::renderPicture(&scene, logical, ratio);
        // The picture holds the logical size times the ratio, e.g. 400 by 240 at 1.5 gives 600 by
        // 360 device pixels.
        ASSERT_EQ(picture.size(), logical * ratio) << ratio;
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        // Where both curves set the same pixel, NOT(pen OR pen) leaves the background; beside
        // the crossing, each curve shows one device pixel wide.
        const PlotLayout layout = qt::plotLayout(scene, picture.size(), ratio);
        // The layout is built from the device-pixel size, so mapped world points land on pixels of
        // this very picture.
        const PixelMapping map(layout.window, picture.width(), picture.height());
        // The top-left pixel lies in the margin left of and above the frame, since the window
        // starts at -0.18 of the width and ends 1.12 times the height against the frame's 0 and
        // 1.02, so no line is drawn there.
        const QRgb background = picture.pixel(0, 0);
        // The crossing lies inside the window, so the mapping yields a pixel and the dereference
        // holds.
        const Pixel crossing = *map.map({0.1, 4e-4});
        EXPECT_EQ(picture.pixel(crossing.x, crossing.y), background) << ratio;
        // Twenty device pixels at ratio 1 become 30 at 1.5 and 40 at 2, the same logical distance
        // from the crossing each time.
        const int away = static_cast<int>(20 * ratio);
        for (const int dx : {-away, away}) {
            // Counts each device pixel in the column that differs from the background.
            int ink = 0;  // the two curves' pixels in the column
            for (int y = 0; y < picture.height(); ++y) ink += picture.pixel(crossing.x + dx, y) != background;
            EXPECT_EQ(ink, 2 + 2) << "ratio " << ratio << ": two curves and the frame's top and bottom";
        }
        // The curves end on the frame's sides: those pixels are set twice, so background.
        for (const WorldPoint end : {WorldPoint{0.0, 0.0}, WorldPoint{0.0, 8e-4}, WorldPoint{0.2, 0.0}}) {
            // Each end lies inside the window, so its mapping yields a pixel.
            const Pixel p = *map.map(end);
            EXPECT_EQ(picture.pixel(p.x, p.y), background) << ratio << " at " << end.x << ", " << end.y;
        }
    }
}

// A PDF of the picture keeps the size it has on the screen, whatever the screen's ratio.
TEST(Windows, PdfOfAHigherRatioPictureHasTheSamePage) {
    // Both PDFs come from the same scene at the same logical size and differ only in the ratio.
    const PlotScene scene = crossingCurves();
    QTemporaryDir dir;
    std::vector<std::string> boxes;
    for (const double ratio : {1.0, 2.0}) {
        // The ratio in the file name keeps the two files apart, as ratio1.pdf and ratio2.pdf.
        const std::string path = dir.filePath(QString("ratio%1.pdf").arg(ratio)).toStdString();
        // A false result from savePicture is what this assertion takes as success.
        ASSERT_FALSE(qt::savePicture(qt::renderPicture(&scene, QSize(400, 240), ratio), path, "Print"));
        const std::string pdf = testing::contentsOf(path);
        const auto at = pdf.find("/MediaBox");
        ASSERT_NE(at, std::string::npos) << ratio;
        // The page box is cut from its keyword up to, not including, the closing bracket, so the
        // two files' boxes compare as text.
        boxes.push_back(pdf.substr(at, pdf.find(']', at) - at));
    }
    EXPECT_EQ(boxes[0], boxes[1]);
    // 400 pixels at 96 per inch are 400 / 96 × 72 = 300 points, and 240 pixels are 180 points.
    EXPECT_NE(boxes[0].find("0 0 300.0"), std::string::npos) << boxes[0];  // 400 x 240 pixels at 96 per inch
    EXPECT_NE(boxes[0].find(" 180.0"), std::string::npos) << boxes[0];
}

TEST(Windows, TextAtRatioTwoIsDrawnTwiceAsLarge) {
    const PlotScene scene = crossingCurves();
    // Both layouts cover the same logical size, 400 by 240, once at ratio 1 and once at ratio 2 in
    // device pixels.
    const PlotLayout one = qt::plotLayout(scene, QSize(400, 240), 1.0);
    const PlotLayout two = qt::plotLayout(scene, QSize(800, 480), 2.0);
    ASSERT_EQ(one.labels.size(), two.labels.size());
    for (std::size_t i = 0; i < one.labels.size(); ++i) {
        // The tolerance of a few pixels allows for the rounding of font metrics at each size.
        EXPECT_NEAR(two.labels[i].box.height, 2 * one.labels[i].box.height, 2) << one.labels[i].text;
        EXPECT_NEAR(two.labels[i].box.width, 2 * one.labels[i].box.width, 3) << one.labels[i].text;
    }
}

// The window's picture has the window's ratio; the clipboard gets that picture. Run once more
// with QT_SCALE_FACTOR=2, where the ratio is 2.
TEST(Windows, PlotWindowPictureFollowsTheScreensRatioAndGoesToTheClipboard) {
    // The NPV run fills the Plot window, so copying and printing have a picture to work on.
    GuiDesk d;
    d.choosePulse("NPV", 1);
    d.trigger("mnuSimulate");
    qt::PlotWindow* plot = d.window->plotWindow();
    const double ratio = plot->devicePixelRatioF();
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    // The ratio is checked against the variable only when it is set; otherwise the test takes
    // whatever ratio the screen gives.
    if (!scale.isEmpty()) {
        EXPECT_EQ(ratio, scale.toDouble());
    }
    EXPECT_EQ(plot->picture().devicePixelRatio(), ratio);
    EXPECT_EQ(plot->picture().size(), plot->size() * ratio);
    d.trigger("mnuCopyto");
    ASSERT_EQ(d.clipboard.pictures.size(), 1u);
    // The clipboard must get the same image the window holds, device pixel ratio included, and not
    // one redrawn at another size.
    EXPECT_EQ(d.clipboard.pictures.front(), plot->picture());
    d.trigger("mnuPrint");
    ASSERT_EQ(d.printer.printed.size(), 1u);
    // For the printer only the size of the printed image is compared.
    EXPECT_EQ(d.printer.printed.front().size(), plot->picture().size());
}

// The real font in the Plot window of the designed size: narrow and wide sweeps label clearly.
TEST(Windows, LabelsOfNarrowAndWideSweepsInTheDesignedPlotWindow) {
    // Each sweep's start and end potentials are typed into the Experimental dialog before the
    // simulation runs.
    struct Sweep {
        const char* from;
        const char* to;
    };
    for (const Sweep sweep : {Sweep{"-0.1", "0.1"}, Sweep{"-1", "1"}, Sweep{"-0.3", "0.3"}}) {
        GuiDesk d;
        d.trigger("mnuExperimental");
        QWidget* dialog = d.window->experimentalDialog();
        GuiDesk::type(dialog, "Estart", sweep.from);
        GuiDesk::type(dialog, "Eend", sweep.to);
        GuiDesk::click(dialog, "option10");
        GuiDesk::click(dialog, "OK");
        d.trigger("mnuSimulate");
        // The simulation must run without any message before its labels are checked.
        ASSERT_TRUE(d.messages.messages.empty()) << sweep.to;
        qt::PlotWindow* plot = d.window->plotWindow();
        FakeMessageBox messages;
        // preparePlot works on a copy of the window's state, not on the state the window holds.
        AppState copy = d.window->state();
        const auto scene = preparePlot(copy, OptionSettings{}, messages);
        ASSERT_TRUE(scene);
        const QSize size = plot->picture().size();
        // Rebuilding the layout at the picture's size and the window's ratio gives the label boxes
        // where the window drew them.
        const PlotLayout layout = qt::plotLayout(*scene, size, plot->devicePixelRatioF());
        // Seven labels are expected for every sweep, as the streamed text lists them.
        EXPECT_EQ(layout.labels.size(), 7u) << sweep.to << ": the limits, the titles and the zero line's 0";
        for (std::size_t i = 0; i < layout.labels.size(); ++i) {
            const PixelRect& box = layout.labels[i].box;
            EXPECT_TRUE(box.insideArea(size.width(), size.height())) << layout.labels[i].text;
            EXPECT_FALSE(box.intersects(layout.frame)) << layout.labels[i].text;
            // Comparing each box only with the boxes before it tests every pair once.
            for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(box.intersects(layout.labels[j].box));
        }
        // The text is really there: ink inside each box.
        const QImage& picture = plot->picture();
        for (const PlacedLabel& l : layout.labels) {
            int ink = 0;
            // The box's top and left are inclusive and its bottom and right are used as exclusive
            // bounds; the top-left pixel of the picture serves as the background.
            for (int y = l.box.top; y < l.box.bottom(); ++y)
                for (int x = l.box.left; x < l.box.right(); ++x)
                    ink += picture.pixel(x, y) != picture.pixel(0, 0);
            EXPECT_GT(ink, 0) << sweep.to << ": " << l.text;
        }
    }
}

// Run also at scale factor 2, where the 800-pixel screen has room for 400 logical pixels: the
// Experimental dialog is taller than that and must scroll instead of leaving OK off the screen.
TEST(Windows, DialogsTallerThanTheScreenScrollToTheirButtons) {
    // Each dialog is opened first, and the Fit dialog only after a DPV simulation.
    GuiDesk d;
    d.trigger("mnuExperimental");
    d.trigger("mnuMechamism");
    d.choosePulse("DPV", 1);
    d.trigger("mnuSimulate");
    d.trigger("mnuFit");
    // The available geometry is the screen's usable room, the size each dialog must fit within.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    struct Case {
        const char* name;
        QWidget* dialog;
        const char* button;
    };
    const Case cases[] = {{"Experimental", d.window->experimentalDialog(), "OK"},
                          {"Mechanism", d.window->mechanismDialog(), "Command1"},
                          {"Fit", d.window->fitDialog(), nullptr}};
    for (const Case& c : cases) {
        ASSERT_NE(c.dialog, nullptr) << c.name;
        auto* area = c.dialog->findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
        ASSERT_NE(area, nullptr) << c.name;
        EXPECT_LE(c.dialog->height(), room.height()) << c.name;
        EXPECT_LE(c.dialog->width(), room.width()) << c.name;
        const QWidget* page = area->widget();
        // A page taller than its viewport must scroll; one that fits must leave the dialog at
        // exactly the page's size.
        if (page->height() > area->viewport()->height())
            EXPECT_GT(area->verticalScrollBar()->maximum(), 0)
                << c.name << ": the rest is reached by scrolling";
        else
            EXPECT_EQ(c.dialog->size(), page->size()) << c.name << ": where it fits, at its own size";
        // The Fit dialog's button comes from its own accessor, the others' by control name.
        QWidget* button = c.button ? GuiDesk::control<QWidget>(c.dialog, c.button)
                                   : static_cast<QWidget*>(d.window->fitDialog()->fitButton());
        // Scrolling the area to the button comes before its position is read, so the check proves
        // the button can be reached.
        area->ensureWidgetVisible(button);
        // The button's rectangle is mapped into the dialog's coordinates so it can be tested
        // against the dialog's own rect.
        const QRect at(button->mapTo(c.dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(c.dialog->rect().contains(at)) << c.name << ": its button can be brought into sight";
    }
    // This check runs only on a screen with a ratio of at least 2, where the Experimental dialog
    // is expected to need scrolling.
    if (QGuiApplication::primaryScreen()->devicePixelRatio() >= 2.0) {
        auto* area = d.window->experimentalDialog()->findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the Experimental dialog scrolls at scale 2";
    }
}

TEST(Windows, TheMainWindowKeepsASensibleSize) {
    GuiDesk d;
    // Asking for a 1 by 1 window tests the minimum the window keeps; the bounds below are capped
    // at the screen's room so that a small screen passes too.
    d.window->resize(1, 1);
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_GE(d.window->width(), std::min(480, room.width()));
    EXPECT_GE(d.window->height(), std::min(320, room.height()));
    EXPECT_LE(d.window->minimumWidth(), room.width());
    EXPECT_LE(d.window->minimumHeight(), room.height());
    // Every menu stands in the bar, none in its overflow.
    QMenuBar* bar = d.window->menuBar();
    // A menu whose geometry lies within the bar's rect is shown in the bar and not moved into the
    // overflow.
    for (QAction* menu : bar->actions())
        EXPECT_TRUE(bar->rect().contains(bar->actionGeometry(menu))) << menu->objectName().toStdString();
}

}  // namespace
}  // namespace ondrel::testing
