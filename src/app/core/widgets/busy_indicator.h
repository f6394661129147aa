#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAbstractButton;
class QPainter;

namespace veltra {

// The small spinning progress indicator of the application: a rotating three-quarter arc.
//
//   auto *spinner = new BusyIndicator(18, theme.colors().primary, parent);  // spins while shown
//
// ButtonBusyIndicator puts the same drawing on a button in place of its icon:
//
//   auto *busy = new ButtonBusyIndicator(button, theme.colors().onSurfaceVariant);
//   busy->setBusy(true);   // spinner instead of the icon
//   busy->setBusy(false);  // the button's own icon again
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    BusyIndicator(int size, QColor color, QWidget *parent = nullptr);

    bool isSpinning() const { return timer_.isActive(); }

    // One frame of the indicator in rect, the arc starting at angle degrees.
    static void paint(QPainter &painter, const QRectF &rect, const QColor &color, int angle);
    static QPixmap frame(int size, const QColor &color, int angle, qreal devicePixelRatio);

    // Steps of the animation.
    static constexpr int intervalMs = 40;
    static constexpr int stepDegrees = 18;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
    QTimer timer_;
    int angle_ = 0;
};

class ButtonBusyIndicator : public QObject {
    Q_OBJECT
public:
    // size: the indicator's size in logical pixels (the button's icon size by default).
    ButtonBusyIndicator(QAbstractButton *button, QColor color, int size = 0);

    void setBusy(bool busy);
    bool isBusy() const { return timer_.isActive(); }
    // The icon shown when not busy; setting it while busy keeps it for later.
    void setIdleIcon(const QIcon &icon);

private:
    void paintFrame();

    QPointer<QAbstractButton> button_;
    QColor color_;
    int size_;
    QIcon idle_;
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace veltra
