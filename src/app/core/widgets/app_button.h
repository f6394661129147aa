#pragma once

#include <QPushButton>

namespace veltra {

class ButtonBusyIndicator;

// The text buttons of the theme: filled (the main action), tonal, outlined and text (a quiet
// action such as "Cancel"). The icon, by Material Icons name, takes the colour of the kind. A
// busy button shows a spinner in place of its icon; disable it yourself while it is busy.
//
//   auto *retry = new AppButton(ButtonKind::filled, QStringLiteral("refresh"), QStringLiteral("Retry"), parent);
//   retry->setBusy(true);
enum class ButtonKind { filled, tonal, outlined, text };

class AppButton : public QPushButton {
    Q_OBJECT
public:
    AppButton(ButtonKind kind, const QString &iconName, const QString &text, QWidget *parent = nullptr);

    ButtonKind kind() const { return kind_; }
    void setIconName(const QString &iconName);
    QString iconName() const { return iconName_; }

    void setBusy(bool busy);
    bool isBusy() const;

private:
    ButtonKind kind_;
    QString iconName_;
    ButtonBusyIndicator *busy_;
};

}  // namespace veltra
