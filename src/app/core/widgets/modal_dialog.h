#pragma once

#include "core/widgets/app_button.h"

#include <QCoroTask>
#include <QDialog>

#include <QPointer>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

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
// Open it with ask() or askFor(), never exec(), and check after the co_await that the screen
// that asked is still shown (a QPointer to it) before touching it.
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

    // openAndWait(), then the dialog is deleted (later): the one way screens ask something.
    static QCoro::Task<int> ask(QDialog *dialog);

    // As ask(), completing with what `read` (returning a std::optional) gives of the dialog when
    // it was accepted; empty when it closed another way or was destroyed first.
    template <typename Dialog, typename Read>
    static auto askFor(Dialog *dialog, Read read)
        -> QCoro::Task<std::remove_cvref_t<std::invoke_result_t<Read, const Dialog &>>> {
        QPointer<Dialog> guard(dialog);
        auto waiting = openAndWait(dialog);
        const int result = co_await std::move(waiting);
        std::remove_cvref_t<std::invoke_result_t<Read, const Dialog &>> value;
        if (guard && result == QDialog::Accepted) value = std::invoke(read, std::as_const(*guard));
        if (guard) guard->deleteLater();
        co_return value;
    }

private:
    Options options_;
    IconLabel *icon_ = nullptr;
    QLabel *title_;
    QVBoxLayout *content_;
    QHBoxLayout *actions_;
};

}  // namespace veltra
