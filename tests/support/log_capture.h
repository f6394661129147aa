#pragma once

#include <QString>
#include <QStringList>
#include <QtMessageHandler>

#include <mutex>

namespace veltra::test {

// Every log line written while it exists, from any thread, as "category: message". One at a
// time; the handler that was installed before comes back when it goes away.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    void clear();
    QString text() const { return lines().join(u'\n'); }
    // The messages written under one category (e.g. "veltra.sync"), without the category.
    QStringList messages(const QString &category) const;

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message);

    static inline LogCapture *current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
};

}  // namespace veltra::test
