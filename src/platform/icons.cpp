#include "platform/icons.h"

#include "platform/shaped_text.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QResource>

#include <mutex>

namespace veltra::platform {

void Icons::loadFonts() {
    // Once, by the first caller; a second one waits for it (the start-up loads them on a thread
    // of its own, see FontWarmUp). QFontDatabase is thread-safe.
    static std::once_flag loaded;
    std::call_once(loaded, registerFonts);
}

void Icons::registerFonts() {
    // The system's fonts first: a font added after them wins over a system font of the same
    // family and style, so the screens draw with the fonts built in whatever the machine has
    // (the system's Material Icons may be a WOFF2 file, which would be unpacked at every start).
    QFontDatabase::families();
    for (const char *f : {":/fonts/MaterialIcons-Regular.ttf", ":/fonts/Roboto-Regular.ttf",
                          ":/fonts/Roboto-Medium.ttf", ":/fonts/Roboto-Bold.ttf"}) {
        // Read in place from the library's resource data rather than copied.
        const QResource resource(QString::fromLatin1(f));
        const QByteArray data = resource.compressionAlgorithm() == QResource::NoCompression
                                    ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                                              static_cast<qsizetype>(resource.size()))
                                    : resource.uncompressedData();
        QFontDatabase::addApplicationFontFromData(data);
    }
}

QFont Icons::font(int pixelSize) {
    loadFonts();
    QFont f(QStringLiteral("Material Icons"));
    f.setPixelSize(pixelSize);
    return f;
}

namespace {
class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(QString name, QColor color) : name_(std::move(name)), color_(std::move(color)) {}
    void paint(QPainter *p, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = color_;
        if (mode == QIcon::Disabled) c.setAlphaF(0.38);
        p->save();
        p->setRenderHint(QPainter::TextAntialiasing);
        p->setPen(c);
        p->setFont(Icons::font(qMin(rect.width(), rect.height())));
        ShapedText::drawText(*p, rect, Qt::AlignCenter, name_);
        p->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine *clone() const override { return new GlyphEngine(name_, color_); }

private:
    QString name_;
    QColor color_;
};
}  // namespace

QIcon Icons::icon(const QString &name, const QColor &color, int) {
    return QIcon(new GlyphEngine(name, color));
}

}  // namespace veltra::platform
