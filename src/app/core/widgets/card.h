#pragma once

#include <QColor>
#include <QFrame>

namespace veltra {

// The frame of a grid card: a rounded surface with a thin accent strip across the top, a
// hover tint and a focus ring. An activatable card is one focusable item: a click, Enter or
// Space emits activated(), and screen readers see a button named by setAccessibleName(), so
// give every card a name that says what it is. Lay the card's content out inside it.
//
//   auto *card = new Card(theme.colors().primary, parent);
//   card->setAccessibleName(QStringLiteral("MATH-2, Algebra, 3 exams"));
//   connect(card, &Card::activated, this, [this] { open(); });
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QColor accent, QWidget *parent = nullptr);

    void setAccent(const QColor &accent);
    QColor accent() const { return accent_; }

    // A card that is not activatable ignores clicks and keys and takes no focus; its buttons
    // still work.
    void setActivatable(bool activatable);
    bool isActivatable() const { return activatable_; }

    void activate();

    static constexpr int accentHeight = 5;

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QColor accent_;
    bool activatable_ = true;
};

}  // namespace veltra
