// The import dialog of a text export: its first lines, the columns, the cycle, the current sign.
#include "app/qt/import_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace ondrel::qt {

namespace {

QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Items "3: Potential applied (V)" with the column number as data ("3: V (scan 2)" for scans
// side by side); the one named by `chosen` (a number) is selected.
void fillColumns(QComboBox* box, const TextPreview& preview, const std::string& chosen) {
    for (std::size_t i = 0; i < preview.columns.size(); ++i) {
        QString item = QString::number(i + 1) + QStringLiteral(": ") + text(preview.columns[i]);
        for (std::size_t k = 0; k < preview.scans.size(); ++k)
            if (preview.scans[k].potential == static_cast<int>(i) + 1 ||
                preview.scans[k].current == static_cast<int>(i) + 1)
                item += QStringLiteral(" (scan ") + QString::number(k + 1) + QLatin1Char(')');
        box->addItem(item, static_cast<int>(i) + 1);
    }
    const int at = box->findData(QString::fromStdString(chosen).toInt());
    box->setCurrentIndex(at);  // none selected when nothing was found
}

// The lines with their fields padded into aligned columns, each line's fields split at the
// file's delimiter (runs of blanks for a blank-delimited file).
QString alignedLines(const TextPreview& preview) {
    std::vector<QStringList> rows;
    std::vector<qsizetype> widths;
    for (const auto& line : preview.firstLines) {
        const QString l = text(line);
        QStringList fields = preview.delimiter == ' '
                                 ? l.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                                 : l.split(QLatin1Char(preview.delimiter));
        for (auto& f : fields) f = f.trimmed();
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (static_cast<std::size_t>(i) >= widths.size()) widths.push_back(0);
            widths[static_cast<std::size_t>(i)] =
                std::max(widths[static_cast<std::size_t>(i)], fields[i].size());
        }
        rows.push_back(fields);
    }
    QString shown;
    for (const auto& fields : rows) {
        QString line;
        for (qsizetype i = 0; i < fields.size(); ++i)
            line += i + 1 < fields.size() ? fields[i].leftJustified(widths[static_cast<std::size_t>(i)] + 2)
                                          : fields[i];
        shown += line + QLatin1Char('\n');
    }
    return shown;
}

// What the import converts: "Potential in mV, converted to V; current in µA, converted to A."
QString unitsNote(const TextPreview& preview, int potentialColumn, int currentColumn) {
    const auto phrase = [&](int column, bool potential) {
        const QString quantity = potential ? QStringLiteral("potential") : QStringLiteral("current");
        const QString base = potential ? QStringLiteral("V") : QStringLiteral("A");
        if (column < 1 || column > static_cast<int>(preview.columns.size()))
            return quantity + QStringLiteral(": no column chosen");
        const auto c = static_cast<std::size_t>(column - 1);
        const QString unit = c < preview.units.size() ? text(preview.units[c]) : QString();
        if (unit.isEmpty())
            return quantity + QStringLiteral(" in ") + base + QStringLiteral(" (no unit named)");
        const auto scale = unitScale(preview.columns[c], potential);
        if (!scale)
            return quantity + QStringLiteral(" in ") + unit + QStringLiteral(", which is no unit of the ") +
                   quantity + QStringLiteral(": refused");
        if (*scale == 1.0) return quantity + QStringLiteral(" in ") + base;
        return quantity + QStringLiteral(" in ") + unit + QStringLiteral(", converted to ") + base;
    };
    QString note = phrase(potentialColumn, true) + QStringLiteral("; ") + phrase(currentColumn, false) +
                   QLatin1Char('.');
    note[0] = note[0].toUpper();
    return note;
}

}  // namespace

ImportDialog::ImportDialog(const TextPreview& preview, QWidget* parent)
    : QDialog(parent),
      lines_(new QPlainTextEdit),
      potential_(new QComboBox),
      current_(new QComboBox),
      cycle_(new QComboBox),
      sign_(new QComboBox),
      note_(new QLabel),
      units_(new QLabel) {
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(QStringLiteral("Import Data"));

    lines_->setObjectName(QStringLiteral("firstLines"));
    lines_->setReadOnly(true);
    lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
    lines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lines_->setPlainText(alignedLines(preview));
    lines_->setMinimumSize(640, 180);

    potential_->setObjectName(QStringLiteral("potentialColumn"));
    current_->setObjectName(QStringLiteral("currentColumn"));
    fillColumns(potential_, preview, preview.choices.potentialColumn);
    fillColumns(current_, preview, preview.choices.currentColumn);

    cycle_->setObjectName(QStringLiteral("cycle"));
    const bool scans = !preview.scans.empty();
    for (const Cycle& c : preview.cycles) {
        QString item = (scans ? QStringLiteral("Scan ") : QString()) + QString::number(c.number) +
                       QStringLiteral(" (") + QString::number(c.points) + QStringLiteral(" points)");
        const auto k = static_cast<std::size_t>(c.number - 1);
        if (scans && k < preview.scans.size() && !preview.scans[k].name.empty())
            item += QStringLiteral(": ") + text(preview.scans[k].name);
        cycle_->addItem(item, c.number);
    }
    if (preview.cycles.empty()) cycle_->addItem(QStringLiteral("the whole file"), 0);
    cycle_->setEnabled(!preview.cycles.empty());
    cycle_->setCurrentIndex(preview.choices.cycle ? std::max(0, cycle_->findData(*preview.choices.cycle))
                                                  : 0);

    sign_->setObjectName(QStringLiteral("currentSign"));
    sign_->addItem(QStringLiteral("Anodic current positive"), static_cast<int>(CurrentSign::AnodicPositive));
    sign_->addItem(QStringLiteral("Cathodic current positive"),
                   static_cast<int>(CurrentSign::CathodicPositive));
    sign_->addItem(QStringLiteral("As Ondrel shows it (first sweep positive)"),
                   static_cast<int>(CurrentSign::AsIs));
    sign_->setCurrentIndex(
        sign_->findData(static_cast<int>(preview.choices.sign.value_or(CurrentSign::AnodicPositive))));

    note_->setObjectName(QStringLiteral("note"));
    note_->setWordWrap(true);
    if (!preview.guess.ambiguity.empty())
        note_->setText(QStringLiteral("The file ") + text(preview.guess.ambiguity) +
                       QStringLiteral(": check the columns below."));
    note_->setVisible(!preview.guess.ambiguity.empty());

    // The unit each chosen column is converted from, kept up to date with the choice; a scan
    // side by side brings its own pair of columns.
    units_->setObjectName(QStringLiteral("units"));
    units_->setWordWrap(true);
    const auto showUnits = [this, preview] {
        units_->setText(
            unitsNote(preview, potential_->currentData().toInt(), current_->currentData().toInt()));
    };
    showUnits();
    connect(potential_, &QComboBox::currentIndexChanged, this, showUnits);
    connect(current_, &QComboBox::currentIndexChanged, this, showUnits);
    if (scans)
        connect(cycle_, &QComboBox::currentIndexChanged, this, [this, preview] {
            const int scan = cycle_->currentData().toInt();
            if (scan < 1 || scan > static_cast<int>(preview.scans.size())) return;
            const ScanColumns& pair = preview.scans[static_cast<std::size_t>(scan - 1)];
            potential_->setCurrentIndex(potential_->findData(pair.potential));
            current_->setCurrentIndex(current_->findData(pair.current));
        });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Potential column:"), potential_);
    form->addRow(QStringLiteral("C&urrent column:"), current_);
    form->addRow(QStringLiteral("Units:"), units_);
    form->addRow(scans ? QStringLiteral("Sc&an:") : QStringLiteral("C&ycle:"), cycle_);
    form->addRow(QStringLiteral("Current &sign in the file:"), sign_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("First lines of the file:")));
    layout->addWidget(lines_);
    layout->addWidget(note_);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

TextImportChoices ImportDialog::choices() const {
    TextImportChoices c;
    // A column left unchosen stays empty: the import then names what is missing.
    if (potential_->currentIndex() >= 0)
        c.potentialColumn = std::to_string(potential_->currentData().toInt());
    if (current_->currentIndex() >= 0) c.currentColumn = std::to_string(current_->currentData().toInt());
    if (cycle_->isEnabled()) c.cycle = cycle_->currentData().toInt();  // cycles may be numbered from 0
    c.sign = static_cast<CurrentSign>(sign_->currentData().toInt());
    return c;
}

bool ImportDialogChooser::choose(const TextPreview& preview, TextImportChoices& choices) {
    ImportDialog dialog(preview, parent_ ? parent_() : nullptr);
    if (dialog.exec() != QDialog::Accepted) return false;
    choices = dialog.choices();
    return true;
}

}  // namespace ondrel::qt
