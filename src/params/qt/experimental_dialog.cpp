// The Experimental dialog's frames, controls and row visibility.
#include "params/qt/experimental_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt/dialog_window.h"
#include "platform/qt/window_font.h"

namespace ondrel::qt {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string text(const QLineEdit* box) { return box->text().toStdString(); }

// A hidden row keeps its place, so that the frames, the headings over their columns and the
// dialog's size stay as designed whatever rows the mechanism shows.
void keepPlaceWhenHidden(QWidget* w) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

QLineEdit* box(const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    keepPlaceWhenHidden(edit);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-0.00000")) + 12);
    return edit;
}

QLabel* label(const QString& caption, const QString& name = {}) {
    auto* l = new QLabel(caption);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

QRadioButton* option(const char* caption, const char* name, QLayout* into) {
    auto* button = new QRadioButton(QString::fromLatin1(caption));
    button->setObjectName(QString::fromLatin1(name));
    into->addWidget(button);
    return button;
}

}  // namespace

ExperimentalDialog::ExperimentalDialog(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Experimental"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(windowFont());

    // Frame "Experimental Parameters": two columns of label and box.
    auto* parameters = new QGroupBox(QStringLiteral("Experimental Parameters"));
    auto* pGrid = new QGridLayout(parameters);
    struct Field {
        QLineEdit** box;
        const char* name;
        const char* caption;
    };
    const Field fields[] = {
        {&Estart_, "Estart", "E start (V)"},
        {&Eend_, "Eend", "E end (V)"},
        {&Estep_, "Estep", "E step (V)"},
        {&V_, "V", "v (V/s)"},
        {&Epulse_, "Epulse", "E pluse (V)"},
        {&txttemp_, "txttemp", "T (\u00B0C)"},
        {&tp_, "tp", "tp (s)"},
        {&td_, "td", "td (s)"},
        {&ARE_, "ARE", "Area (cm \u00B2)"},
        {&leng_, "leng", "Length (cm)"},
        {&Noise_, "Noise", "Noise (%)"},
        {&Cdl_, "Cdl", "Cdl (F/cm2)"},
    };
    for (int i = 0; i < 12; ++i) {
        const int column = i < 6 ? 0 : 2;
        *fields[i].box = box(QString::fromLatin1(fields[i].name));
        pGrid->addWidget(label(QString::fromUtf8(fields[i].caption)), i % 6, column);
        pGrid->addWidget(*fields[i].box, i % 6, column + 1);
    }
    pGrid->setColumnStretch(4, 1);

    // Frame "Cell": the uncompensated resistance, in the room above the OK button, so that the
    // dialog keeps its designed size.
    auto* cell = new QGroupBox(QStringLiteral("Cell"));
    auto* cellGrid = new QGridLayout(cell);
    Ru_ = box(QStringLiteral("Ru"));
    cellGrid->addWidget(label(QStringLiteral("Ru (\u03A9)")), 0, 0);
    cellGrid->addWidget(Ru_, 0, 1);
    cellGrid->setColumnStretch(2, 1);

    // Frame "Program": a scan through typed vertices, used in place of E start and E end when
    // filled in.
    auto* program = new QGroupBox(QStringLiteral("Program"));
    auto* programGrid = new QGridLayout(program);
    vertices_ = new QLineEdit;
    vertices_->setObjectName(QStringLiteral("vertices"));
    vertices_->setPlaceholderText(QStringLiteral("E1, E2, ..."));
    vertices_->setToolTip(QStringLiteral("Potentials the scan runs through in turn at v; empty: from E start "
                                         "to E end (and back for a cyclic scan)"));
    vertices_->setFixedWidth(vertices_->fontMetrics().horizontalAdvance(QStringLiteral("0.68, -0.1, 0.69")) + 12);
    cycles_ = box(QStringLiteral("cycles"));
    cycles_->setToolTip(QStringLiteral("Times the path from the second vertex to the last runs; it must end "
                                       "where it began"));
    programGrid->addWidget(label(QStringLiteral("Vertices (V)")), 0, 0);
    programGrid->addWidget(vertices_, 0, 1);
    programGrid->addWidget(label(QStringLiteral("Cycles")), 0, 2);
    // A program of more points than a curve holds: one point in k kept instead of a refusal.
    thin_ = new QCheckBox(QStringLiteral("Thin to fit"));
    thin_->setObjectName(QStringLiteral("thin"));
    thin_->setToolTip(QStringLiteral("A scan through the vertices, or a chronoamperogram, of more points than a "
                                     "curve holds keeps one point in k, the least k that fits, instead of being "
                                     "refused"));
    programGrid->addWidget(cycles_, 0, 3, Qt::AlignLeft);
    // Chronoamperometry's steps and sampling.
    steps_ = new QLineEdit;
    steps_->setObjectName(QStringLiteral("steps"));
    steps_->setToolTip(QStringLiteral("Chronoamperometry: E@t, each potential (V) held for its time (s) in turn"));
    steps_->setFixedWidth(vertices_->width());
    tsample_ = box(QStringLiteral("tsample"));
    tsample_->setToolTip(QStringLiteral("Chronoamperometry: time between samples; empty: 1000 samples a step"));
    programGrid->addWidget(label(QStringLiteral("Steps (V@s)")), 1, 0);
    programGrid->addWidget(steps_, 1, 1);
    programGrid->addWidget(label(QStringLiteral("t sample (s)")), 1, 2);
    programGrid->addWidget(tsample_, 1, 3, Qt::AlignLeft);
    // Square-wave voltammetry's frequency and the current its curve shows.
    freq_ = box(QStringLiteral("freq"));
    swvCurrent_ = new QComboBox;
    swvCurrent_->setObjectName(QStringLiteral("swvCurrent"));
    swvCurrent_->addItems({QStringLiteral("net"), QStringLiteral("forward"), QStringLiteral("reverse")});
    swvCurrent_->setToolTip(QStringLiteral("Square wave: forward minus reverse current, or either half"));
    auto* freqRow = new QHBoxLayout;
    freqRow->addWidget(freq_);
    freqRow->addWidget(swvCurrent_);
    programGrid->addWidget(label(QStringLiteral("Frequency (Hz)")), 0, 4);
    programGrid->addLayout(freqRow, 0, 5, Qt::AlignLeft);
    programGrid->addWidget(thin_, 1, 4, 1, 2, Qt::AlignLeft);
    programGrid->setColumnStretch(6, 1);

    // Frames "Scan" and "Electrode".
    auto* scan = new QGroupBox(QStringLiteral("Scan"));
    auto* scanLayout = new QVBoxLayout(scan);
    single_ = option("Single", "option9", scanLayout);
    cyclic_ = option("Cyclic", "option10", scanLayout);
    auto* electrode = new QGroupBox(QStringLiteral("Electrode"));
    auto* electrodeLayout = new QVBoxLayout(electrode);
    planar_ = option("Planar", "pla", electrodeLayout);
    spherical_ = option("Spherical", "sph", electrodeLayout);
    cylindrical_ = option("Cylindrical", "cyl", electrodeLayout);
    disk_ = option("Disk", "disk", electrodeLayout);
    // Only a cylinder has a length; a disk takes its radius from the area.
    connect(cylindrical_, &QRadioButton::toggled, leng_, &QWidget::setEnabled);

    // A frame of rows 1..n under column headings.
    auto table = [](const QString& title, const QStringList& headings, const char* rowName,
                    const QStringList& rowCaptions, const QStringList& boxNames, auto& rows) {
        auto* frame = new QGroupBox(title);
        auto* grid = new QGridLayout(frame);
        for (int c = 0; c < headings.size(); ++c)
            grid->addWidget(label(headings[c]), 0, c + 1, Qt::AlignHCenter);
        for (int r = 1; r <= rowCaptions.size(); ++r) {
            auto& row = rows[static_cast<std::size_t>(r)];
            row.label =
                label(rowCaptions[r - 1], QStringLiteral("%1_%2").arg(QString::fromLatin1(rowName)).arg(r));
            keepPlaceWhenHidden(row.label);
            grid->addWidget(row.label, r, 0);
            for (int c = 0; c < boxNames.size(); ++c) {
                row.boxes[static_cast<std::size_t>(c)] = box(QStringLiteral("%1_%2").arg(boxNames[c]).arg(r));
                grid->addWidget(row.boxes[static_cast<std::size_t>(c)], r, c + 1);
            }
        }
        grid->setRowStretch(static_cast<int>(rowCaptions.size()) + 1, 1);
        grid->setColumnStretch(static_cast<int>(boxNames.size()) + 1, 1);
        return frame;
    };
    const QStringList reactions{QStringLiteral("Reaction 1"), QStringLiteral("Reaction 2"),
                                QStringLiteral("Reaction 3")};
    auto* heterogeneous = table(
        QStringLiteral("Heterogeneous"),
        {QStringLiteral("ks (cm/s)"), QStringLiteral("\u03B1"), QStringLiteral("n"),
         QStringLiteral("E\u00B0 (V)")},
        "heter", reactions,
        {QStringLiteral("ks"), QStringLiteral("alph"), QStringLiteral("NEL"), QStringLiteral("Eze")}, heter_);
    auto* homogeneous = table(QStringLiteral("Homogeneous"), {QStringLiteral("Keq"), QStringLiteral("kf")},
                              "homo", reactions, {QStringLiteral("Keq"), QStringLiteral("kf")}, homo_);
    auto* species =
        table(QStringLiteral("Species"), {QStringLiteral("D (cm \u00B2/s)"), QStringLiteral("C (M)")},
              "specie", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")},
              {QStringLiteral("D"), QStringLiteral("C")}, specie_);

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("OK"));
    QFont big = ok->font();
    big.setPointSize(12);
    big.setBold(true);
    ok->setFont(big);
    ok->setMinimumSize(96, 56);
    makeOkTheDefault(this, ok);
    connect(ok, &QPushButton::clicked, this, &ExperimentalDialog::okPressed);

    // Left column: parameters, heterogeneous, species. Right column: scan and electrode,
    // homogeneous beside heterogeneous, the OK button in the lower right corner.
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* scanAndElectrode = new QVBoxLayout;
    scanAndElectrode->addWidget(scan);
    scanAndElectrode->addWidget(electrode);
    scanAndElectrode->addStretch();
    grid->addWidget(parameters, 0, 0);
    grid->addLayout(scanAndElectrode, 0, 1);
    grid->addWidget(heterogeneous, 1, 0);
    grid->addWidget(homogeneous, 1, 1);
    grid->addWidget(species, 2, 0);
    auto* cellAndOk = new QVBoxLayout;
    cellAndOk->addWidget(cell);
    cellAndOk->addStretch();
    cellAndOk->addWidget(ok, 0, Qt::AlignRight | Qt::AlignBottom);
    grid->addLayout(cellAndOk, 2, 1);
    grid->addWidget(program, 3, 0, 1, 2);  // the potential programs, under both columns
    // The designed size: every row in place, shown or not.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // On a screen too small for it (a laptop at scale 2) it scrolls, OK included.
    putInScrollArea(this, page, true);

    setSettings(ExperimentalSettings{});
}

ExperimentalSettings ExperimentalDialog::settings() const {
    ExperimentalSettings s;
    s.Estart = text(Estart_);
    s.Eend = text(Eend_);
    s.Estep = text(Estep_);
    s.V = text(V_);
    s.Epulse = text(Epulse_);
    s.txttemp = text(txttemp_);
    s.tp = text(tp_);
    s.td = text(td_);
    s.ARE = text(ARE_);
    s.leng = text(leng_);
    s.Noise = text(Noise_);
    s.Cdl = text(Cdl_);
    s.Ru = text(Ru_);
    s.vertices = text(vertices_);
    s.cycles = text(cycles_);
    s.thin = thin_->isChecked();
    s.steps = text(steps_);
    s.tsample = text(tsample_);
    s.freq = text(freq_);
    s.swvCurrent = static_cast<SwvCurrent>(std::clamp(swvCurrent_->currentIndex(), 0, 2));
    s.scan = single_->isChecked() ? ScanKind::Single : ScanKind::Cyclic;
    s.electrode = planar_->isChecked()      ? Electrode::Planar
                  : spherical_->isChecked() ? Electrode::Spherical
                  : disk_->isChecked()      ? Electrode::Disk
                                            : Electrode::Cylindrical;
    for (std::size_t k = 1; k <= 3; ++k) {
        s.ks[k] = text(heter_[k].boxes[0]);
        s.alph[k] = text(heter_[k].boxes[1]);
        s.NEL[k] = text(heter_[k].boxes[2]);
        s.Eze[k] = text(heter_[k].boxes[3]);
        s.Keq[k] = text(homo_[k].boxes[0]);
        s.kf[k] = text(homo_[k].boxes[1]);
    }
    for (std::size_t k = 1; k <= 4; ++k) {
        s.D[k] = text(specie_[k].boxes[0]);
        s.C[k] = text(specie_[k].boxes[1]);
    }
    return s;
}

void ExperimentalDialog::setSettings(const ExperimentalSettings& s) {
    Estart_->setText(qs(s.Estart));
    Eend_->setText(qs(s.Eend));
    Estep_->setText(qs(s.Estep));
    V_->setText(qs(s.V));
    Epulse_->setText(qs(s.Epulse));
    txttemp_->setText(qs(s.txttemp));
    tp_->setText(qs(s.tp));
    td_->setText(qs(s.td));
    ARE_->setText(qs(s.ARE));
    leng_->setText(qs(s.leng));
    Noise_->setText(qs(s.Noise));
    Cdl_->setText(qs(s.Cdl));
    Ru_->setText(qs(s.Ru));
    vertices_->setText(qs(s.vertices));
    cycles_->setText(qs(s.cycles));
    thin_->setChecked(s.thin);
    steps_->setText(qs(s.steps));
    tsample_->setText(qs(s.tsample));
    freq_->setText(qs(s.freq));
    swvCurrent_->setCurrentIndex(static_cast<int>(s.swvCurrent));
    (s.scan == ScanKind::Single ? single_ : cyclic_)->setChecked(true);
    (s.electrode == Electrode::Planar      ? planar_
     : s.electrode == Electrode::Spherical ? spherical_
     : s.electrode == Electrode::Disk      ? disk_
                                           : cylindrical_)
        ->setChecked(true);
    leng_->setEnabled(cylindrical_->isChecked());
    for (std::size_t k = 1; k <= 3; ++k) {
        heter_[k].boxes[0]->setText(qs(s.ks[k]));
        heter_[k].boxes[1]->setText(qs(s.alph[k]));
        heter_[k].boxes[2]->setText(qs(s.NEL[k]));
        heter_[k].boxes[3]->setText(qs(s.Eze[k]));
        homo_[k].boxes[0]->setText(qs(s.Keq[k]));
        homo_[k].boxes[1]->setText(qs(s.kf[k]));
    }
    for (std::size_t k = 1; k <= 4; ++k) {
        specie_[k].boxes[0]->setText(qs(s.D[k]));
        specie_[k].boxes[1]->setText(qs(s.C[k]));
    }
}

void ExperimentalDialog::showRows(int electronTransfers, int homogeneous, int species) {
    auto setRows = [](auto& rows, int shown) {
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const bool visible = static_cast<int>(r) <= shown;
            rows[r].label->setVisible(visible);
            for (QLineEdit* b : rows[r].boxes)
                if (b) b->setVisible(visible);
        }
    };
    setRows(heter_, electronTransfers);
    setRows(homo_, homogeneous);
    setRows(specie_, species);
}

bool ExperimentalDialog::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) emit activated();
    return QWidget::event(event);
}

}  // namespace ondrel::qt
