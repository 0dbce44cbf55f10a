// The save dialog gives a name typed without an extension the pattern's, so Import finds it again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include "platform/qt/qt_file_dialogs.h"

namespace ondrel {
namespace {

TEST(FileDialog, ANameTypedWithoutExtensionIsSavedUnderThePatternsExtension) {
    struct Case {
        const char* pattern;
        QFileDialog::AcceptMode mode;
        const char* typed;
        const char* chosen;
    };
    const Case cases[] = {
        {"*.DAT", QFileDialog::AcceptSave, "curve", "curve.DAT"},
        {"*.DAT", QFileDialog::AcceptSave, "curve.txt", "curve.txt"},  // an extension typed stays
        {"*.PAR", QFileDialog::AcceptSave, "run", "run.PAR"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        qt::presetFileDialog(dialog, c.pattern, c.mode);
        dialog.setDirectory(dir.path());
        dialog.selectFile(QString::fromUtf8(c.typed));
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);  // as the Save button does
        ASSERT_EQ(dialog.selectedFiles().size(), 1) << c.typed;
        EXPECT_EQ(dialog.selectedFiles().front(), QDir(dir.path()).filePath(QString::fromUtf8(c.chosen)))
            << c.typed;
    }

    QFileDialog open;
    qt::presetFileDialog(open, "*.DAT", QFileDialog::AcceptOpen);
    EXPECT_TRUE(open.defaultSuffix().isEmpty());  // an existing file is read under its own name
    EXPECT_EQ(open.nameFilters(),
              (QStringList{QStringLiteral("*.DAT"),
                           QStringLiteral("Text exports (*.txt *.csv *.DTA *.TXT *.CSV *.dta)"),
                           QStringLiteral("All files (*)")}));
}

}  // namespace
}  // namespace ondrel
