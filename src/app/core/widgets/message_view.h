#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace veltra {

class IconLabel;

// A centred message that fills a screen's body: a large icon, a bold title, the text and an
// optional button below, in a column at most maxWidth wide.
//
//   auto *failure = new MessageView(QStringLiteral("error_outline"), theme.colors().error,
//                                   QStringLiteral("Class list unavailable"), message, parent);
//   failure->setButton(retryButton);  // the view takes the button over
//   failure->setText(otherMessage);
class MessageView : public QWidget {
    Q_OBJECT
public:
    MessageView(const QString &iconName, const QColor &iconColor, const QString &title, const QString &text,
                QWidget *parent = nullptr, int maxWidth = 420);

    void setIcon(const QString &iconName, const QColor &color);
    void setTitle(const QString &title);
    void setText(const QString &text);
    void setButton(QAbstractButton *button);

    QString title() const;
    QString text() const;
    QAbstractButton *button() const { return button_; }

    static constexpr int iconSize = 56;

private:
    QWidget *box_;
    IconLabel *icon_;
    QLabel *title_;
    QLabel *text_;
    QAbstractButton *button_ = nullptr;
};

}  // namespace veltra
