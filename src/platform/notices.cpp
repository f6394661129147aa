/*
 * Shows notices in a bar that each top-level window gets at its first notice and then reuses.
 * Notices::show() finds or creates the bar, and present() fills it, places it and starts the timer
 * that hides it, while current() only looks. The colours are shared by all windows and read at
 * each present(), so a change shows with the next notice.
 */
#include "platform/notices.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace veltra::platform {

namespace {

// barOf() finds the bar by this name and the style sheet in present() spells it out again, so the
// two must change together.
constexpr auto kObjectName = "veltraNotice";

Notices::Colors &colors() {
    static Notices::Colors c{QColor(0x30, 0x30, 0x30), QColor(0x80, 0x00, 0x00), QColor(0xf0, 0xf0, 0xf0)};
    return c;
}

class NoticeBar : public QWidget {
public:
    explicit NoticeBar(QWidget *host) : QWidget(host), label_(new QLabel(this)) {
        setObjectName(kObjectName);
        // Without this attribute a QWidget subclass does not paint its style sheet background.
        setAttribute(Qt::WA_StyledBackground);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        label_->setWordWrap(true);
        layout->addWidget(label_);
        host->installEventFilter(this);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { hide(); });
    }

    void present(const QString &text, std::chrono::milliseconds duration, NoticeKind kind) {
        label_->setText(text);
        const Notices::Colors &c = colors();
        setStyleSheet(QStringLiteral("#veltraNotice { background: %1; border-radius: 4px; }"
                                     "#veltraNotice QLabel { color: %2; font-size: 14px; }")
                          .arg((kind == NoticeKind::error ? c.errorBackground : c.background).name(), c.text.name()));
        place();
        show();
        raise();
        // Starting a running timer restarts it, so a notice that replaces another gets its full
        // duration.
        timer_.start(duration);
        QAccessibleEvent announce(label_, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }

    QString text() const { return isVisible() || !isHidden() ? label_->text() : QString(); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parent() && event->type() == QEvent::Resize) place();
        return false;
    }

private:
    void place() {
        auto *host = parentWidget();
        // A 1000-pixel host gives width 720 at x 140, a 400-pixel host 368 at x 16. The width is
        // fixed before adjustSize() because the wrapped text's height depends on it.
        const int width = qMin(host->width() - 32, 720);
        setFixedWidth(width);
        adjustSize();
        move((host->width() - width) / 2, host->height() - height() - 16);
    }

    QLabel *label_;
    QTimer timer_;
};

NoticeBar *barOf(QWidget *w, bool create) {
    if (!w) return nullptr;
    QWidget *host = w->window();
    auto *bar = host->findChild<NoticeBar *>(kObjectName, Qt::FindDirectChildrenOnly);
    if (!bar && create) bar = new NoticeBar(host);
    return bar;
}

}  // namespace

void Notices::setColors(const Colors &c) { colors() = c; }

void Notices::show(QWidget *anywhereInWindow, const QString &text, std::chrono::milliseconds duration,
                   NoticeKind kind) {
    if (auto *bar = barOf(anywhereInWindow, true)) bar->present(text, duration, kind);
}

QString Notices::current(QWidget *anywhereInWindow) {
    auto *bar = barOf(anywhereInWindow, false);
    // isHidden() rather than isVisible() decides, so a notice in a window not yet on screen counts
    // too.
    return bar && !bar->isHidden() ? bar->text() : QString();
}

}  // namespace veltra::platform
