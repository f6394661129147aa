#include "platform/notices.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace veltra::platform {

namespace {

constexpr auto kObjectName = "veltraNotice";

class NoticeBar : public QWidget {
public:
    explicit NoticeBar(QWidget *host) : QWidget(host), label_(new QLabel(this)) {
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

    void present(const QString &text, std::chrono::milliseconds duration, bool error) {
        label_->setText(text);
        setStyleSheet(QStringLiteral("#veltraNotice { background: %1; border-radius: 4px; }"
                                     "#veltraNotice QLabel { color: #f2f0f7; font-size: 14px; }")
                          .arg(error ? QStringLiteral("#93000a") : QStringLiteral("#303036")));
        place();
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

NoticeBar *barOf(QWidget *w, bool create) {
    if (!w) return nullptr;
    QWidget *host = w->window();
    auto *bar = host->findChild<NoticeBar *>(kObjectName, Qt::FindDirectChildrenOnly);
    if (!bar && create) bar = new NoticeBar(host);
    return bar;
}

}  // namespace

void Notices::show(QWidget *anywhereInWindow, const QString &text, std::chrono::milliseconds duration,
                   bool error) {
    if (auto *bar = barOf(anywhereInWindow, true)) bar->present(text, duration, error);
}

QString Notices::current(QWidget *anywhereInWindow) {
    auto *bar = barOf(anywhereInWindow, false);
    return bar && !bar->isHidden() ? bar->text() : QString();
}

}  // namespace veltra::platform
