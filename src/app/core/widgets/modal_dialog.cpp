#include "core/widgets/modal_dialog.h"

#include "core/theme/app_theme.h"
#include "core/widgets/icon_label.h"

#include <QApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace veltra {

ModalDialog::ModalDialog(Options options, QWidget *parent) : QDialog(parent), options_(std::move(options)) {
    setModal(true);
    setWindowTitle(options_.title);
    setAccessibleName(options_.title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    title_ = new QLabel(options_.title, this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setWordWrap(true);
    AppTheme::setTextStyle(title_, TextRole::dialogTitle);
    if (options_.iconBesideTitle) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        if (!options_.iconName.isEmpty()) {
            icon_ = new IconLabel(options_.iconName, options_.iconColor, 28, this);
            row->addWidget(icon_);
        }
        row->addWidget(title_, 1);
        layout->addLayout(row);
    } else {
        if (!options_.iconName.isEmpty()) {
            icon_ = new IconLabel(options_.iconName, options_.iconColor, 24, this);
            layout->addWidget(icon_, 0, Qt::AlignHCenter);
        }
        title_->setAlignment(Qt::AlignHCenter);
        layout->addWidget(title_);
    }
    content_ = new QVBoxLayout;
    content_->setSpacing(12);
    layout->addLayout(content_);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    actions_->addStretch();
    layout->addLayout(actions_);
    setEscapeCloses(options_.escapeCloses);
}

void ModalDialog::setTitle(const QString &title) {
    options_.title = title;
    title_->setText(title);
    setWindowTitle(title);
    setAccessibleName(title);
}

void ModalDialog::addContent(QWidget *widget) {
    if (options_.maxContentWidth > 0) widget->setMaximumWidth(options_.maxContentWidth);
    content_->addWidget(widget);
}

QLabel *ModalDialog::addText(const QString &text, const QColor &color) {
    auto *label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTheme::setTextStyle(label, TextRole::body, color.isValid() ? color : AppTheme::light().mutedOnSurface());
    // A wrapped label needs a width to wrap at; the content width when one is set.
    if (options_.maxContentWidth > 0) label->setFixedWidth(options_.maxContentWidth);
    // Read when the dialog opens, after its title: Orca reads the texts of a dialog that label
    // no control. (Repeated as the dialog's description they would be heard twice.)
    content_->addWidget(label);
    return label;
}

AppButton *ModalDialog::addAction(ButtonKind kind, const QString &iconName, const QString &text, int result) {
    return addAction(kind, iconName, text, [this, result] { done(result); });
}

AppButton *ModalDialog::addAction(ButtonKind kind, const QString &iconName, const QString &text,
                                  std::function<void()> onPressed) {
    auto *button = new AppButton(kind, iconName, text, this);
    // Enter in a field must not press the first button it finds: the dialog decides.
    button->setAutoDefault(false);
    if (kind == ButtonKind::filled) button->setDefault(true);
    connect(button, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) onPressed();
    });
    actions_->addWidget(button);
    return button;
}

void ModalDialog::setEscapeCloses(bool escapeCloses) {
    options_.escapeCloses = escapeCloses;
    // Without a way out by Escape, the title bar offers none either.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (escapeCloses) flags |= Qt::WindowCloseButtonHint;
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible) show();
}

void ModalDialog::reject() {
    if (options_.escapeCloses) QDialog::reject();
}

namespace {
bool canTakeFocus(const QWidget *w) {
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

void returnFocus(QWidget *before, QWidget *behind, bool appWasActive) {
    if (!behind || !behind->isVisible()) return;
    // Some window managers activate no window when a dialog closes; the student, who was in this
    // application, would be left typing into nothing until a click or Alt+Tab.
    if (appWasActive && !QApplication::activeWindow()) behind->activateWindow();
    // Something else took the focus in the window behind meanwhile (the caller moved on).
    QWidget *current = QApplication::focusWidget();
    if (current && current != before && current->window() == behind) return;
    if (canTakeFocus(before) && before->window() == behind) {
        before->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget *w = behind->nextInFocusChain(); w && w != behind; w = w->nextInFocusChain()) {
        if (canTakeFocus(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Resumes the awaiting coroutine when the dialog finishes or is destroyed. It lives in the
// coroutine frame, so the queued resume always finds it.
class DialogWaiter : public QObject {
    Q_OBJECT
public:
    int result = QDialog::Rejected;
    // Whether the student was in this application when the dialog closed (the platform reports
    // the change of active window only later).
    bool appWasActive = false;
    void finish(int r) {
        // Finished and then destroyed: the first one counts, and resumes once.
        if (finished_) return;
        finished_ = true;
        result = r;
        appWasActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
        emit done();
    }
signals:
    void done();

private:
    bool finished_ = false;
};
}  // namespace

QCoro::Task<int> ModalDialog::openAndWait(QDialog *dialog) {
    if (!dialog) co_return QDialog::Rejected;
    auto waiter = std::make_unique<DialogWaiter>();
    DialogWaiter *w = waiter.get();
    QObject::connect(dialog, &QDialog::finished, w, [w](int r) { w->finish(r); });
    QObject::connect(dialog, &QObject::destroyed, w, [w] { w->finish(QDialog::Rejected); });
    // The keyboard goes back where it was when the dialog closes, so a student who cannot see
    // the screen is not left at the top of the window; if that control is gone, to the first
    // control of the window behind.
    QPointer<QWidget> behind = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QPointer<QWidget> before = QApplication::focusWidget();
    if (!before && behind) before = behind->focusWidget();
    dialog->open();
    auto closing = qCoro(w, &DialogWaiter::done);
    co_await std::move(closing);
    returnFocus(before, behind, w->appWasActive);
    co_return w->result;
}

QCoro::Task<int> ModalDialog::ask(QDialog *dialog) {
    QPointer<QDialog> guard(dialog);
    auto waiting = openAndWait(dialog);
    const int result = co_await std::move(waiting);
    if (guard) guard->deleteLater();
    co_return result;
}

}  // namespace veltra

#include "modal_dialog.moc"
