// The Mechanism dialog's frames and buttons.
#include "params/qt/mechanism_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "params/mechanism_text.h"
#include "params/number_reading.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/window_font.h"

namespace ondrel::qt {

namespace {

// Columns of the steps table: the step, then an electron transfer's three, a chemical step's three.
const char* const kStepColumns[] = {"E0", "ks", "alpha", "kf", "kb", "K"};

QString shortNumber(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", x);
    return QString::fromLatin1(buffer);
}

QTableWidget* parameterTable(const QStringList& headings, const char* name) {
    auto* table = new QTableWidget(0, static_cast<int>(headings.size()));
    table->setObjectName(QString::fromLatin1(name));
    table->setHorizontalHeaderLabels(headings);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    return table;
}

}  // namespace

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
        connect(button, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) builtin_ = i;
        });
    }
    lsvLayout->addSpacing(10);
    written_ = new QRadioButton(QStringLiteral("Written mechanism"));
    written_->setObjectName(QStringLiteral("mechWritten"));
    written_->setToolTip(QStringLiteral("A mechanism of your own, written as steps"));
    lsvGroup->addButton(written_);
    lsvLayout->addWidget(written_);
    showAsText_ = new QPushButton(QStringLiteral("Show as &Text"));
    showAsText_->setObjectName(QStringLiteral("showAsText"));
    showAsText_->setToolTip(QStringLiteral(
        "The chosen built-in mechanism, with the Experimental dialog's values, as a written one"));
    lsvLayout->addWidget(showAsText_, 0, Qt::AlignLeft);
    connect(showAsText_, &QPushButton::clicked, this, &MechanismDialog::showAsTextPressed);
    connect(written_, &QRadioButton::toggled, this, &MechanismDialog::showMechanismFrame);
    lsvLayout->addStretch();

    // The written mechanism: its text, the verdict on it, and its parameters.
    writtenFrame_ = new QGroupBox(QStringLiteral("Written mechanism"));
    writtenFrame_->setObjectName(QStringLiteral("writtenFrame"));
    auto* writtenLayout = new QVBoxLayout(writtenFrame_);
    auto* textLabel = new QLabel(
        QStringLiteral("Steps, separated by ; or new lines (A + e = B, A + 2e = B, B = C, B -> C, 2B -> C, "
                       "B + Z -> A + Y), each as written: A + e = B reduces A, A = B + e oxidises it:"));
    textLabel->setWordWrap(true);
    writtenLayout->addWidget(textLabel);
    text_ = new QPlainTextEdit;
    text_->setObjectName(QStringLiteral("mechanismText"));
    text_->setPlaceholderText(QStringLiteral("A + e = B; B -> C"));
    text_->setTabChangesFocus(true);
    text_->setFixedHeight(5 * text_->fontMetrics().lineSpacing() + 12);
    writtenLayout->addWidget(text_);
    check_ = new QLabel;
    check_->setObjectName(QStringLiteral("mechanismCheck"));
    check_->setWordWrap(true);
    check_->setTextFormat(Qt::PlainText);
    writtenLayout->addWidget(check_);
    writtenLayout->addWidget(new QLabel(QStringLiteral("Species")));
    species_ = parameterTable(
        {QStringLiteral("Species"), QString::fromUtf8("D (cm\xC2\xB2/s)"), QStringLiteral("C (M)")},
        "speciesTable");
    writtenLayout->addWidget(species_);
    writtenLayout->addWidget(new QLabel(QStringLiteral("Steps")));
    steps_ = parameterTable({QStringLiteral("Step"), QString::fromUtf8("E\xC2\xB0 (V)"),
                             QStringLiteral("ks (cm/s)"), QString::fromUtf8("\xCE\xB1"), QStringLiteral("kf"),
                             QStringLiteral("kb"), QStringLiteral("K = kf/kb")},
                            "stepsTable");
    writtenLayout->addWidget(steps_);
    auto* units = new QLabel(
        QString::fromUtf8("kf and kb in 1/s for one molecule a side, 1/(M\xC2\xB7s) for two. An empty cell "
                          "keeps the default, shown in grey; around a closed cycle one constant left at its "
                          "default is derived from the others."));
    units->setWordWrap(true);
    writtenLayout->addWidget(units);
    equilibrate_ = new QCheckBox(QStringLiteral("Bring the bulk to chemical equilibrium before the run"));
    equilibrate_->setObjectName(QStringLiteral("equilibrate"));
    equilibrate_->setToolTip(
        QStringLiteral("The chemical steps reach equilibrium from the typed concentrations, the totals kept; "
                       "unticked, the bulk stays as typed and reacts during the run"));
    writtenLayout->addWidget(equilibrate_);
    writtenFrame_->setMinimumWidth(440);
    connect(text_, &QPlainTextEdit::textChanged, this, &MechanismDialog::refreshWritten);
    connect(species_, &QTableWidget::itemChanged, this, &MechanismDialog::cellEdited);
    connect(steps_, &QTableWidget::itemChanged, this, &MechanismDialog::cellEdited);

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
    grid->addWidget(writtenFrame_, 0, 2, 3, 1);
    writtenFrame_->hide();  // until "Written mechanism" is chosen; the dialog grows then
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
    if (written_->isChecked()) s.lsvMechanism = builtin_;
    for (int k = 1; k <= kPulseLsvMechanism; ++k)
        if (mech2_[static_cast<std::size_t>(k)]->isChecked()) s.pulseMechanism = k;
    s.engine = engines_[1]->isChecked()   ? LsvEngine::Explicit
               : engines_[2]->isChecked() ? LsvEngine::Implicit
                                          : LsvEngine::Automatic;
    s.written = written_->isChecked();
    s.mechanismText = text_->toPlainText().toStdString();
    s.equilibrate = equilibrate_->isChecked();
    // The values of parameters the text has now; all of them while it does not read.
    ReactionScheme scheme;
    const bool reads = !readMechanismText(s.mechanismText, scheme).has_value();
    for (const auto& typed : typed_)
        if (!reads || schemeParameter(scheme, typed.first)) s.mechanismValues.push_back(typed);
    return s;
}

void MechanismDialog::setSettings(const MechanismSettings& s) {
    techniques_[static_cast<std::size_t>(s.technique)]->setChecked(true);
    mech_[static_cast<std::size_t>(s.lsvMechanism)]->setChecked(true);
    builtin_ = s.lsvMechanism;
    if (s.written) written_->setChecked(true);
    typed_ = s.mechanismValues;
    equilibrate_->setChecked(s.equilibrate);
    text_->setPlainText(QString::fromStdString(s.mechanismText));
    refreshWritten();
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
    const bool written = (lsv || engine || simulatedPulses) && written_->isChecked();
    showAsText_->setEnabled(!written_->isChecked());
    if (written != writtenFrame_->isVisibleTo(this)) {
        writtenFrame_->setVisible(written);
        // The page takes its new size at once, and the dialog follows it.
        if (QWidget* page = writtenFrame_->parentWidget()) page->adjustSize();
        sizeToScreen(this, true);
    }
}

void MechanismDialog::refreshWritten() {
    const MechanismSettings s = settings();
    ReactionScheme scheme;
    const Verdict text = readMechanismText(s.mechanismText, scheme);
    if (text) {
        // The tables of the last text that read stay in sight, greyed, while the text is mended.
        check_->setText(QString::fromStdString(text->message));
        check_->setStyleSheet(QStringLiteral("color: #b00000;"));
        species_->setEnabled(false);
        steps_->setEnabled(false);
        return;
    }
    // The values that read are set in turn, as a run sets them; the first that does not is shown.
    Verdict values;
    for (const auto& [name, typed] : s.mechanismValues) {
        const auto x = readWholeNumber(typed, '.');
        const Verdict set =
            x ? setSchemeParameter(scheme, name, *x) : refuse(name + ": \"" + typed + "\" is not a number.");
        if (set && !values) values = set;
    }
    if (values) {
        check_->setText(QString::fromStdString(values->message));
        check_->setStyleSheet(QStringLiteral("color: #b00000;"));
    } else {
        check_->setText(
            QStringLiteral("%1 species, %2 steps.").arg(scheme.species.size()).arg(scheme.steps.size()));
        check_->setStyleSheet(QString());
    }
    species_->setEnabled(true);
    steps_->setEnabled(true);

    refreshing_ = true;
    const auto typedText = [&s](const std::string& name) -> const std::string* {
        const std::string* found = nullptr;
        for (const auto& [n, t] : s.mechanismValues)
            if (n == name) found = &t;
        return found;
    };
    const auto cell = [&](QTableWidget* table, int row, int column, const std::string& name, bool used) {
        QTableWidgetItem* item = table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            table->setItem(row, column, item);
        }
        item->setData(Qt::UserRole, QString::fromStdString(used ? name : std::string()));
        if (!used) {
            item->setText(QString());
            item->setFlags(Qt::NoItemFlags);
            item->setToolTip(QString());
            return;
        }
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
        item->setToolTip(QString::fromStdString(name));
        if (const std::string* t = typedText(name)) {
            item->setText(QString::fromStdString(*t));
            item->setForeground(table->palette().text());
        } else {
            const auto value = schemeParameter(scheme, name);
            item->setText(value ? shortNumber(*value) : QString());
            item->setForeground(table->palette().brush(QPalette::Disabled, QPalette::Text));
        }
    };
    const auto label = [](QTableWidget* table, int row, const QString& caption) {
        QTableWidgetItem* item = table->item(row, 0);
        if (!item) {
            item = new QTableWidgetItem;
            table->setItem(row, 0, item);
        }
        item->setText(caption);
        item->setFlags(Qt::ItemIsEnabled);
    };
    species_->setRowCount(static_cast<int>(scheme.species.size()));
    for (std::size_t i = 0; i < scheme.species.size(); ++i) {
        const std::string& x = scheme.species[i].name;
        const int row = static_cast<int>(i);
        label(species_, row, QString::fromStdString(x));
        cell(species_, row, 1, "D." + x, true);
        cell(species_, row, 2, "C." + x, true);
    }
    steps_->setRowCount(static_cast<int>(scheme.steps.size()));
    for (std::size_t k = 0; k < scheme.steps.size(); ++k) {
        const SchemeStep& step = scheme.steps[k];
        const int row = static_cast<int>(k);
        const std::string n = std::to_string(k + 1);
        label(steps_, row, QString::fromStdString(n + ": " + step.text));
        const bool transfer = step.kind == StepKind::ElectronTransfer;
        for (int c = 0; c < 6; ++c) {
            const bool used = c < 3 ? transfer : !transfer && (c == 3 || step.reversible);
            cell(steps_, row, c + 1, std::string(kStepColumns[c]) + "." + n, used);
        }
    }
    refreshing_ = false;
}

void MechanismDialog::cellEdited(QTableWidgetItem* item) {
    if (refreshing_) return;
    const std::string name = item->data(Qt::UserRole).toString().toStdString();
    if (name.empty()) return;
    const std::string text = item->text().trimmed().toStdString();
    // kb and K of a step say the same: the one typed last stands alone.
    const std::string key = name.substr(name.find('.'));
    const std::string other = name.starts_with("kb.") ? "K" + key : name.starts_with("K.") ? "kb" + key : "";
    std::erase_if(typed_, [&](const auto& typed) { return typed.first == name || typed.first == other; });
    if (!text.empty()) typed_.emplace_back(name, text);
    refreshWritten();
}
}  // namespace ondrel::qt
