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

// Items "3: Potential applied (V)" with the column number as data; the one named by `chosen`
// (a number) is selected.
void fillColumns(QComboBox* box, const TextPreview& preview, const std::string& chosen) {
    for (std::size_t i = 0; i < preview.columns.size(); ++i)
        box->addItem(QString::number(i + 1) + QStringLiteral(": ") + text(preview.columns[i]),
                     static_cast<int>(i) + 1);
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

}  // namespace

ImportDialog::ImportDialog(const TextPreview& preview, QWidget* parent)
    : QDialog(parent),
      lines_(new QPlainTextEdit),
      potential_(new QComboBox),
      current_(new QComboBox),
      cycle_(new QComboBox),
      sign_(new QComboBox),
      note_(new QLabel) {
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
    for (const Cycle& c : preview.cycles)
        cycle_->addItem(QString::number(c.number) + QStringLiteral(" (") + QString::number(c.points) +
                            QStringLiteral(" points)"),
                        c.number);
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

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Potential column:"), potential_);
    form->addRow(QStringLiteral("C&urrent column:"), current_);
    form->addRow(QStringLiteral("C&ycle:"), cycle_);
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
