/*
 * Collects Qt log lines through a static message handler that finds the live capture by a static
 * pointer, with a mutex guarding the shared list.
 */
#include "support/log_capture.h"

namespace veltra::test {

LogCapture::LogCapture() {
    // Set before the handler is installed, so the first message already finds its capture.
    current_ = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
}

void LogCapture::handle(QtMsgType, const QMessageLogContext &context, const QString &message) {
    LogCapture *self = current_;
    if (!self) return;
    const QString category = context.category ? QString::fromUtf8(context.category) : QStringLiteral("default");
    std::lock_guard lock(self->mutex_);
    self->lines_ << category + QStringLiteral(": ") + message;
}

QStringList LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

QStringList LogCapture::messages(const QString &category) const {
    const QString prefix = category + QStringLiteral(": ");
    QStringList out;
    // lines() locks and returns a copy, so this loop runs unlocked; locking here too would
    // deadlock, as std::mutex is not recursive.
    for (const QString &line : lines())
        if (line.startsWith(prefix)) out << line.mid(prefix.size());
    return out;
}

}  // namespace veltra::test
