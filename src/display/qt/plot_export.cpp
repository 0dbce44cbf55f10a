// Clipboard, printer and files for the plot's picture.
#include "display/qt/plot_export.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

#include "display/qt/colour_plot_painter.h"
#include "display/qt/plot_painter.h"
#include "files/replacing_file.h"
#include "state/shown_text.h"

namespace ondrel::qt {

namespace {

// The picture centred on the painter's area, as large as fits, proportions kept.
void drawFitted(QPainter& painter, QRect area, const QImage& picture) {
    QSize size = picture.size();
    size.scale(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.topLeft() + QPoint((area.width() - size.width()) / 2, 0), size);
    painter.drawImage(target, picture);
}

}  // namespace

bool SystemClipboard::put(const QImage& picture) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->clear();
    clipboard->setImage(picture);
    const QImage back = clipboard->image();
    return !back.isNull() && back.size() == picture.size();
}

bool DefaultPrinter::available() { return !QPrinterInfo::defaultPrinter().isNull(); }

bool DefaultPrinter::print(const QImage& picture) {
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Plot"));
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    drawFitted(painter,
               printer.pageLayout()
                   .paintRectPixels(printer.resolution())
                   .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft()),
               picture);
    return painter.end();
}

bool copyPicture(const QImage& picture, PictureClipboard& clipboard, platform::MessageBox& messages) {
    if (clipboard.put(picture)) return true;
    messages.show(kClipboardFailed, platform::MessageIcon::Warning);
    return false;
}

bool printPicture(const QImage& picture, PicturePrinter& printer, platform::MessageBox& messages,
                  platform::FileDialogs& files) {
    if (printer.available()) {
        if (printer.print(picture)) return true;
        messages.show(kPrintFailed, platform::MessageIcon::Warning);
    } else {
        messages.show(kNoPrinter, platform::MessageIcon::Information);
    }
    const auto path = files.askSavePath("*.pdf");
    if (!path) return false;
    std::string name = *path;
    if (!QString::fromStdString(name).endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) name += ".pdf";
    if (const Verdict failed = savePicture(picture, name, "Print")) {
        messages.show(failed->message, platform::MessageIcon::Warning);
        return false;
    }
    return true;
}

Verdict savePicture(const QImage& picture, const std::string& path, const std::string& command) {
    // The whole file is made in memory first and then replaces the target in one step, so a
    // failure never leaves a cut picture behind.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString name = QFile::decodeName(path.c_str());
    bool drawn = false;
    // A picture drawn for a high-density screen has more pixels for the same size: 96 pixels
    // per inch times its ratio.
    constexpr double kDpi = 96.0;
    const double ratio = picture.devicePixelRatio() > 0.0 ? picture.devicePixelRatio() : 1.0;
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QImage png = picture;
        if (ratio != 1.0) {
            png.setDotsPerMeterX(static_cast<int>(std::lround(kDpi * ratio / 0.0254)));
            png.setDotsPerMeterY(png.dotsPerMeterX());
        }
        drawn = png.save(&buffer, "PNG");
    } else {
        // One page the size of the picture on the screen, filled by it at full resolution.
        QPdfWriter pdf(&buffer);
        pdf.setResolution(static_cast<int>(std::lround(kDpi * ratio)));
        const QSizeF size = picture.deviceIndependentSize();
        pdf.setPageSize(QPageSize(QSizeF(size.width() * 72.0 / kDpi, size.height() * 72.0 / kDpi),
                                  QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (painter.begin(&pdf)) {
            painter.drawImage(QRect(0, 0, pdf.width(), pdf.height()), picture);
            drawn = painter.end();
        }
    }
    buffer.close();
    if (!drawn || bytes.isEmpty())
        return refuse(command + ": the picture for " + quotedText(path) + " could not be drawn.");
    return replaceFile(command, path,
                       std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QImage renderPicture(const PlotScene* scene, QSize size, double ratio) {
    QImage image(devicePixels(size, ratio), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        if (scene)
            drawPicture(painter, image.size(), *scene, ratio);
        else
            clearPlot(painter, image.size(), windowColours());
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

QSize devicePixels(QSize logical, double ratio) {
    const QSize size(static_cast<int>(std::lround(logical.width() * ratio)),
                     static_cast<int>(std::lround(logical.height() * ratio)));
    return size.expandedTo(QSize(1, 1));
}

}  // namespace ondrel::qt
