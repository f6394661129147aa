#pragma once

#include "core/widgets/app_button.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace veltra {

class IconLabel;

// The frame of every dialog: an icon, a title, the content and a row of actions. It is modal,
// and a click outside it never closes it. With escapeCloses false, Escape and the window's
// close button do nothing either: only its actions (or done()) close it. Screen readers hear
// the title as the dialog's name and the description (if set) with it.
//
// Open it with openAndWait(), never exec():
//
//   auto *dialog = new ModalDialog({QStringLiteral("power_settings_new"), theme.colors().primary,
//                                   QStringLiteral("Exit App?")}, window());
//   dialog->addText(QStringLiteral("The application will close."));
//   dialog->addAction(ButtonKind::text, {}, QStringLiteral("Cancel"), QDialog::Rejected);
//   dialog->addAction(ButtonKind::filled, QStringLiteral("power_settings_new"), QStringLiteral("Exit"),
//                     QDialog::Accepted);
//   QPointer<ModalDialog> guard(dialog);
//   const int answer = co_await ModalDialog::openAndWait(dialog);
//   if (guard) guard->deleteLater();  // read what you need from it first
//   if (!self) co_return;             // and check that the screen is still shown
class ModalDialog : public QDialog {
    Q_OBJECT
public:
    struct Options {
        QString iconName;
        QColor iconColor;
        QString title;
        int maxContentWidth = 0;  // 0: as wide as the content asks
        bool escapeCloses = true;
        bool iconBesideTitle = false;  // the icon in one row with the title, instead of above it
    };

    explicit ModalDialog(Options options, QWidget *parent = nullptr);

    QString title() const { return options_.title; }
    void setTitle(const QString &title);

    // The column between the title and the actions.
    QVBoxLayout *contentLayout() const { return content_; }
    void addContent(QWidget *widget);
    // A wrapped paragraph in the muted text colour (or the given one); returns its label.
    QLabel *addText(const QString &text, const QColor &color = QColor());

    // A button in the action row that closes the dialog with result.
    AppButton *addAction(ButtonKind kind, const QString &iconName, const QString &text, int result);
    // A button that runs onPressed instead (for example: validate, then accept()).
    AppButton *addAction(ButtonKind kind, const QString &iconName, const QString &text,
                         std::function<void()> onPressed);

    void setEscapeCloses(bool escapeCloses);
    bool escapeCloses() const { return options_.escapeCloses; }

    // Back, Escape and the close button end here; they do nothing unless escapeCloses.
    void reject() override;

    // Opens the dialog window-modal without a nested event loop and completes with its result
    // once it has closed; with QDialog::Rejected when it is destroyed before. The dialog is not
    // deleted.
    static QCoro::Task<int> openAndWait(QDialog *dialog);

private:
    Options options_;
    IconLabel *icon_ = nullptr;
    QLabel *title_;
    QVBoxLayout *content_;
    QHBoxLayout *actions_;
};

}  // namespace veltra
