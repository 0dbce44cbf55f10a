// The Option dialog's controls and their arrangement.
#include "display/qt/option_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt/dialog_window.h"
#include "platform/qt/twips.h"
#include "platform/qt/window_font.h"

namespace ondrel::qt {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

OptionDialog::OptionDialog(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("formOption"));
    setWindowTitle(QStringLiteral("Option"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(windowFont());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    overlap_ = new QCheckBox(QStringLiteral("Overlap"));
    overlap_->setObjectName(QStringLiteral("overlap"));
    // The colour plot's choices share the top row.
    colour_ = new QCheckBox(QStringLiteral("Colour plot"));
    colour_->setObjectName(QStringLiteral("colourPlot"));
    colour_->setToolTip(
        QStringLiteral("Colours, a legend, round ticks, a grid if chosen, the point under the "
                       "mouse and rubber-band zoom (double-click: the whole range)"));
    grid_ = new QCheckBox(QStringLiteral("Grid"));
    grid_->setObjectName(QStringLiteral("grid"));
    auto* top = new QHBoxLayout;
    top->addWidget(overlap_);
    top->addSpacing(12);
    top->addWidget(colour_);
    top->addWidget(grid_);
    top->addStretch();
    layout->addLayout(top);

    // Five curve frames side by side, each with its "Line style" frame.
    auto* curves = new QHBoxLayout;
    curves->setSpacing(3);
    for (int k = 0; k < kMaxCurves; ++k) {
        auto* frame = new QGroupBox(QStringLiteral("Curve %1").arg(k + 1));
        frame->setObjectName(QStringLiteral("Frame1_%1").arg(k));
        auto* styleFrame = new QGroupBox(QStringLiteral("Line style"));
        styleFrame->setObjectName(QStringLiteral("Linestyle_%1").arg(k));
        auto* buttons = new QVBoxLayout(styleFrame);
        buttons->setContentsMargins(4, 2, 4, 2);  // five of them fit the designed width
        buttons->setSpacing(2);
        const char* captions[] = {"...........", "oooooo", "______"};
        for (int b = 0; b < 3; ++b) {
            auto* button = new QRadioButton(QString::fromLatin1(captions[b]));
            button->setObjectName(QStringLiteral("linestyle%1_%2").arg(b + 1).arg(k));
            buttons->addWidget(button);
            styles_[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)] = button;
        }
        auto* inner = new QVBoxLayout(frame);
        inner->setContentsMargins(2, 2, 2, 2);
        inner->addWidget(styleFrame);
        curves->addWidget(frame);
    }
    layout->addLayout(curves);

    // The Axis frame at the bottom left, the OK button at the bottom right.
    auto* bottom = new QHBoxLayout;
    auto* axis = new QGroupBox(QStringLiteral("Axis"));
    axis->setObjectName(QStringLiteral("axis"));
    auto* grid = new QGridLayout(axis);
    grid->setContentsMargins(6, 2, 6, 4);
    // The limit fields and their labels keep their places while hidden, so that ticking or
    // clearing an auto box moves nothing.
    auto keepPlace = [](QWidget* w) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        return w;
    };
    auto field = [&](const char* name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-0.0000")) + 12);
        keepPlace(edit);
        return edit;
    };
    auto label = [&](const char* name, const char* caption) {
        auto* l = new QLabel(QString::fromLatin1(caption));
        l->setObjectName(QString::fromLatin1(name));
        keepPlace(l);
        return l;
    };
    xAuto_ = new QCheckBox(QStringLiteral("X auto"));
    xAuto_->setObjectName(QStringLiteral("Xauto"));
    yAuto_ = new QCheckBox(QStringLiteral("Y auto"));
    yAuto_->setObjectName(QStringLiteral("Yauto"));
    xMinLabel_ = label("Label2", "X min");
    xMaxLabel_ = label("Label3", "X max");
    yMinLabel_ = label("Label4", "Y min");
    yMaxLabel_ = label("Label5", "Y max");
    xMin_ = field("XminText");
    xMax_ = field("XmaxText");
    yMin_ = field("YminText");
    yMax_ = field("YmaxText");
    QWidget* xRow[] = {xAuto_, xMinLabel_, xMin_, xMaxLabel_, xMax_};
    QWidget* yRow[] = {yAuto_, yMinLabel_, yMin_, yMaxLabel_, yMax_};
    for (int c = 0; c < 5; ++c) {
        grid->addWidget(xRow[c], 0, c);
        grid->addWidget(yRow[c], 1, c);
    }
    bottom->addWidget(axis);
    bottom->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("OK"));
    bottom->addWidget(ok, 0, Qt::AlignBottom);
    layout->addLayout(bottom);
    makeOkTheDefault(this, ok);

    connect(xAuto_, &QCheckBox::clicked, this, &OptionDialog::showAxisFields);
    connect(yAuto_, &QCheckBox::clicked, this, &OptionDialog::showAxisFields);
    connect(ok, &QPushButton::clicked, this, &OptionDialog::okPressed);
    connect(colour_, &QCheckBox::toggled, grid_, &QWidget::setEnabled);

    setSettings(OptionSettings{});
    // The designed size, or what the controls need where the system's fonts are larger.
    setFixedSize(twipsToPixels(7935, 4320, parent).expandedTo(layout->minimumSize()));
}

OptionSettings OptionDialog::settings() const {
    OptionSettings s;
    s.overlap = overlap_->isChecked();
    for (std::size_t k = 0; k < styles_.size(); ++k)
        s.lineStyle[k] = styles_[k][0]->isChecked()   ? LineStyle::Points
                         : styles_[k][1]->isChecked() ? LineStyle::Squares
                                                      : LineStyle::Line;
    s.xAuto = xAuto_->isChecked();
    s.XminText = xMin_->text().toStdString();
    s.XmaxText = xMax_->text().toStdString();
    s.yAuto = yAuto_->isChecked();
    s.YminText = yMin_->text().toStdString();
    s.YmaxText = yMax_->text().toStdString();
    s.colourPlot = colour_->isChecked();
    s.grid = grid_->isChecked();
    return s;
}

void OptionDialog::setSettings(const OptionSettings& s) {
    overlap_->setChecked(s.overlap);
    for (std::size_t k = 0; k < styles_.size(); ++k)
        styles_[k][static_cast<std::size_t>(s.lineStyle[k]) - 1]->setChecked(true);
    xAuto_->setChecked(s.xAuto);
    xMin_->setText(qs(s.XminText));
    xMax_->setText(qs(s.XmaxText));
    yAuto_->setChecked(s.yAuto);
    yMin_->setText(qs(s.YminText));
    yMax_->setText(qs(s.YmaxText));
    colour_->setChecked(s.colourPlot);
    grid_->setChecked(s.grid);
    grid_->setEnabled(s.colourPlot);
    showAxisFields();
}

// Xauto_Click and Yauto_Click: the fields of an axis show while its box is cleared.
void OptionDialog::showAxisFields() {
    for (QWidget* w : {static_cast<QWidget*>(xMinLabel_), static_cast<QWidget*>(xMin_),
                       static_cast<QWidget*>(xMaxLabel_), static_cast<QWidget*>(xMax_)})
        w->setVisible(!xAuto_->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(yMinLabel_), static_cast<QWidget*>(yMin_),
                       static_cast<QWidget*>(yMaxLabel_), static_cast<QWidget*>(yMax_)})
        w->setVisible(!yAuto_->isChecked());
}

}  // namespace ondrel::qt
