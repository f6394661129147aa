#pragma once

#include <QColor>
#include <QWidget>

namespace veltra {

// A Material Icons glyph as a widget, by ligature name ("check_circle"). It is decoration:
// screen readers do not see it (no name, no text, reported invisible), so the ligature is never
// read aloud. Put the meaning in the text or the accessible name next to it.
//
//   auto *icon = new IconLabel(QStringLiteral("info"), theme.colors().error, 20, parent);
//   icon->setIcon(QStringLiteral("check_circle"), theme.colors().primary);
class IconLabel : public QWidget {
    Q_OBJECT
public:
    IconLabel(QString name, QColor color, int pixelSize, QWidget *parent = nullptr);

    QString iconName() const { return name_; }
    QColor color() const { return color_; }
    void setIcon(const QString &name, const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws a glyph; shared by every painted kit widget that shows an icon.
    static void paintGlyph(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                           int pixelSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString name_;
    QColor color_;
    int pixelSize_;
};

}  // namespace veltra
