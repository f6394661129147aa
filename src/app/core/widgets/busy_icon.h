#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractButton;

namespace veltra {

// A small spinning progress indicator shown as a button's icon while the button is busy. The
// same frame serves the disabled mode, so a busy (disabled) button keeps its colour.
class BusyIcon : public QObject {
    Q_OBJECT
public:
    BusyIcon(QAbstractButton *button, QColor color, int size = 18);

    static QIcon frame(const QColor &color, int size, int angle);

    // Replaces the button's icon with the spinner; stop() puts the given icon back.
    void start();
    void stop(const QIcon &restore);
    bool isRunning() const { return timer_.isActive(); }

private:
    void advance();

    QPointer<QAbstractButton> button_;
    QColor color_;
    int size_;
    int angle_ = 0;
    QTimer timer_;
};

}  // namespace veltra
