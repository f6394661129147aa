#pragma once

#include <QList>
#include <QPushButton>
#include <QString>

class QActionGroup;
class QMenu;

namespace veltra {

// A button that shows a sort icon, the current key's short label and a drop-down arrow, and
// opens a menu of the sort keys with the current one checked. The menu pops up without a
// nested event loop; it is used with the keyboard like any menu. The accessible name is the
// tooltip; the current label is the accessible description.
//
//   auto *sort = new SortMenuButton({{"Sort by code", "Code"}, {"Sort by name", "Name"}},
//                                   QStringLiteral("Sort class list"), parent);
//   connect(sort, &SortMenuButton::selected, this, [this](int index) { ... });
class SortMenuButton : public QPushButton {
    Q_OBJECT
public:
    struct Choice {
        QString menuText;
        QString label;
    };

    SortMenuButton(QList<Choice> choices, const QString &tooltip, QWidget *parent = nullptr);

    int current() const { return current_; }
    // Sets the key without emitting selected().
    void setCurrent(int index);
    QString currentLabel() const;
    QMenu *menu() const { return menu_; }
    void showMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int preferredHeight = 40;

signals:
    void selected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Choice> choices_;
    int current_ = 0;
    QMenu *menu_;
    QActionGroup *actions_;
};

}  // namespace veltra
