#pragma once

#include <QLayout>
#include <QList>

namespace veltra {

// Lays its items out left to right and wraps to a new row when the width runs out. Rows start
// at the left edge, or end at the right edge with setRowAlignment(Qt::AlignRight).
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~FlowLayout() override;

    void setRowAlignment(Qt::Alignment alignment);
    Qt::Alignment rowAlignment() const { return rowAlignment_; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> items_;
    int hSpacing_;
    int vSpacing_;
    Qt::Alignment rowAlignment_ = Qt::AlignLeft;
};

}  // namespace veltra
