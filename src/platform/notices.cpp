#include "platform/notices.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace veltra::platform {

namespace {

constexpr auto kObjectName = "veltraNotice";

Notices::Colors &colors() {
    static Notices::Colors c{QColor(0x30, 0x30, 0x30), QColor(0x80, 0x00, 0x00), QColor(0xf0, 0xf0, 0xf0)};
    return c;
}

QAccessibleInterface *noticeAccessible(const QString &className, QObject *object);

}  // namespace

// A notice is a notification to screen readers: Orca reads one when it appears, wherever the
// focus is. It is read by its name, the notice's text; the label inside would repeat it.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBar(QWidget *host) : QWidget(host), label_(new QLabel(this)) {
        static const bool accessible = [] {
            QAccessible::installFactory(noticeAccessible);
            return true;
        }();
        Q_UNUSED(accessible);
        setObjectName(kObjectName);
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
        // A notice replacing one on show appears again, so that it is heard too.
        hide();
        show();
        raise();
        timer_.start(duration);
    }

    QString text() const { return isVisible() || !isHidden() ? label_->text() : QString(); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parent() && event->type() == QEvent::Resize) place();
        return false;
    }

private:
    void place() {
        auto *host = parentWidget();
        const int width = qMin(host->width() - 32, 720);
        setFixedWidth(width);
        adjustSize();
        move((host->width() - width) / 2, host->height() - height() - 16);
    }

    QLabel *label_;
    QTimer timer_;
};

namespace {

class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(NoticeBar *bar) : QAccessibleWidget(bar, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<NoticeBar *>(widget())->text() : QString();
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

QAccessibleInterface *noticeAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("veltra::platform::NoticeBar"))
        return new NoticeAccessible(static_cast<NoticeBar *>(object));
    return nullptr;
}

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
    return bar && !bar->isHidden() ? bar->text() : QString();
}

}  // namespace veltra::platform

#include "notices.moc"
