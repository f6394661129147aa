#pragma once

#include <QColor>
#include <QWidget>

namespace veltra {

// A rounded box to lay content out in: a fill, an optional border and a corner radius, all
// from the theme (panels, the error box of a dialog).
//
//   auto *box = new Surface(c.errorContainer, QColor(), Radii::medium, parent);
//   new QVBoxLayout(box);  // content inside
//   box->setBorder(AppTheme::withAlpha(c.error, 0.5));
class Surface : public QWidget {
    Q_OBJECT
public:
    Surface(QColor fill, QColor border, int radius, QWidget *parent = nullptr);

    void setFill(const QColor &fill);
    void setBorder(const QColor &border);  // invalid: none
    QColor fill() const { return fill_; }
    QColor border() const { return border_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_;
    QColor border_;
    int radius_;
};

}  // namespace veltra
