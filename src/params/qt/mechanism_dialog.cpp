// The Mechanism dialog's frames and buttons.
#include "params/qt/mechanism_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt/dialog_window.h"
#include "platform/qt/window_font.h"

namespace ondrel::qt {

MechanismDialog::MechanismDialog(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Mechanism"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(windowFont());

    auto* voltammetry = new QGroupBox(QStringLiteral("Voltammetry"));
    auto* vLayout = new QVBoxLayout(voltammetry);
    const char* names[] = {"LSV", "DPV", "NPV", "PDNPV", "CA", "SWV"};
    for (std::size_t t = 0; t < techniques_.size(); ++t) {
        techniques_[t] = new QRadioButton(QString::fromLatin1(names[t]));
        techniques_[t]->setObjectName(QString::fromLatin1(names[t]));
        vLayout->addWidget(techniques_[t]);
        connect(techniques_[t], &QRadioButton::clicked, this, &MechanismDialog::showMechanismFrame);
    }

    // Twelve LSV mechanisms in five groups: 1-3, 4-5, 6-7, 8-9, 10-12.
    lsvFrame_ = new QGroupBox(QStringLiteral("Mechanism for LSV"));
    lsvFrame_->setObjectName(QStringLiteral("lsvFrame"));
    auto* lsvLayout = new QVBoxLayout(lsvFrame_);
    auto* lsvGroup = new QButtonGroup(this);
    for (int i = 1; i <= 12; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) lsvLayout->addSpacing(10);
        auto* button =
            new QRadioButton(QString::fromLatin1(kLsvMechanisms[static_cast<std::size_t>(i)].caption));
        button->setObjectName(QStringLiteral("mech_%1").arg(i));
        lsvGroup->addButton(button);
        lsvLayout->addWidget(button);
        mech_[static_cast<std::size_t>(i)] = button;
    }
    lsvLayout->addStretch();

    pulseFrame_ = new QGroupBox(QStringLiteral("Mechanism for DPV, NPV, PDNPV"));
    pulseFrame_->setObjectName(QStringLiteral("pulseFrame"));
    auto* pulseLayout = new QVBoxLayout(pulseFrame_);
    auto* pulseGroup = new QButtonGroup(this);
    for (int k = 1; k <= kPulseLsvMechanism; ++k) {
        if (k == kPulseLsvMechanism) pulseLayout->addSpacing(10);
        auto* button = new QRadioButton(QString::fromLatin1(kPulseMechanisms[static_cast<std::size_t>(k)]));
        button->setObjectName(QStringLiteral("mech2_%1").arg(k));
        pulseGroup->addButton(button);
        pulseLayout->addWidget(button);
        mech2_[static_cast<std::size_t>(k)] = button;
        connect(button, &QRadioButton::clicked, this, &MechanismDialog::showMechanismFrame);
    }

    // Where the pulse list stands for the pulse techniques, LSV offers its engine.
    engineFrame_ = new QGroupBox(QStringLiteral("Engine for LSV"));
    engineFrame_->setObjectName(QStringLiteral("engineFrame"));
    auto* engineLayout = new QVBoxLayout(engineFrame_);
    auto* engineGroup = new QButtonGroup(this);
    const char* engineNames[] = {"Automatic", "Explicit", "Implicit"};
    for (std::size_t e = 0; e < engines_.size(); ++e) {
        engines_[e] = new QRadioButton(QString::fromLatin1(engineNames[e]));
        engines_[e]->setObjectName(QStringLiteral("engine_%1").arg(engineNames[e]));
        engineGroup->addButton(engines_[e]);
        engineLayout->addWidget(engines_[e]);
    }

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("Command1"));
    makeOkTheDefault(this, ok);
    connect(ok, &QPushButton::clicked, this, &MechanismDialog::okPressed);

    // Left: Voltammetry, the pulse frame (or LSV's engine) below it, OK in the lower left corner; right: the
    // LSV list over the full height, shown beside the pulse list when the pulses simulate its
    // mechanism. Both keep their places when hidden, and the dialog keeps one size whatever
    // the technique.
    for (QWidget* frame : {static_cast<QWidget*>(lsvFrame_), static_cast<QWidget*>(pulseFrame_),
                           static_cast<QWidget*>(engineFrame_)}) {
        QSizePolicy policy = frame->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        frame->setSizePolicy(policy);
    }
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->addWidget(voltammetry, 0, 0, Qt::AlignTop);
    grid->addWidget(pulseFrame_, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(engineFrame_, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(ok, 2, 0, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(lsvFrame_, 0, 1, 3, 1);
    grid->setRowStretch(1, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    putInScrollArea(this, page, true);  // scrolls on a screen too small for it

    setSettings(MechanismSettings{});
}

MechanismSettings MechanismDialog::settings() const {
    MechanismSettings s;
    s.technique = techniques_[0]->isChecked()   ? Technique::LSV
                  : techniques_[1]->isChecked() ? Technique::DPV
                  : techniques_[2]->isChecked() ? Technique::NPV
                  : techniques_[3]->isChecked() ? Technique::PDNPV
                  : techniques_[4]->isChecked() ? Technique::CA
                                                : Technique::SWV;
    for (int i = 1; i <= 12; ++i)
        if (mech_[static_cast<std::size_t>(i)]->isChecked()) s.lsvMechanism = i;
    for (int k = 1; k <= kPulseLsvMechanism; ++k)
        if (mech2_[static_cast<std::size_t>(k)]->isChecked()) s.pulseMechanism = k;
    s.engine = engines_[1]->isChecked()   ? LsvEngine::Explicit
               : engines_[2]->isChecked() ? LsvEngine::Implicit
                                          : LsvEngine::Automatic;
    return s;
}

void MechanismDialog::setSettings(const MechanismSettings& s) {
    techniques_[static_cast<std::size_t>(s.technique)]->setChecked(true);
    mech_[static_cast<std::size_t>(s.lsvMechanism)]->setChecked(true);
    mech2_[static_cast<std::size_t>(s.pulseMechanism)]->setChecked(true);
    engines_[static_cast<std::size_t>(s.engine)]->setChecked(true);
    showMechanismFrame();
}

// LSV, CA and SWV show the LSV list; the pulse techniques share the other, and show the LSV list
// beside it when they simulate the mechanism chosen there. The engine is a choice of LSV's
// alone: CA, SWV and the simulated pulses run on the implicit one.
void MechanismDialog::showMechanismFrame() {
    const bool lsv = techniques_[0]->isChecked();
    const bool engine = techniques_[4]->isChecked() || techniques_[5]->isChecked();
    const bool simulatedPulses = mech2_[static_cast<std::size_t>(kPulseLsvMechanism)]->isChecked();
    lsvFrame_->setVisible(lsv || engine || simulatedPulses);
    pulseFrame_->setVisible(!lsv && !engine);
    engineFrame_->setVisible(lsv);
}

}  // namespace ondrel::qt
