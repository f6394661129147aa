#pragma once

#include <QColor>
#include <QToolButton>

namespace veltra {

class ButtonBusyIndicator;

// An icon-only button. Its tooltip is also its accessible name, and stays so when the tooltip
// changes, so a screen reader says what the icon means. Outlined (round border) by default.
//
//   auto *sync = new IconButton(QStringLiteral("refresh"), QStringLiteral("Sync class list"), parent);
//   sync->setBusy(true);                                   // spinner instead of the icon
//   sync->setToolTip(QStringLiteral("Syncing class list")); // the accessible name follows
class IconButton : public QToolButton {
    Q_OBJECT
public:
    enum class Kind { outlined, plain };

    IconButton(const QString &iconName, const QString &tooltip, QWidget *parent = nullptr, Kind kind = Kind::outlined,
               QColor color = QColor(), int iconSize = 22);

    void setIconName(const QString &iconName);
    QString iconName() const { return iconName_; }

    void setBusy(bool busy);
    bool isBusy() const;

protected:
    bool event(QEvent *event) override;

private:
    QString iconName_;
    QColor color_;
    ButtonBusyIndicator *busy_;
};

}  // namespace veltra
