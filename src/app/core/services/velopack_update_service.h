#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <stdexcept>

namespace veltra {

// An install failure, with a message fit for the student.
class VelopackUpdateException : public std::runtime_error {
public:
    explicit VelopackUpdateException(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// Downloads the newest release with progress, then lets the framework apply it and restart.
// Virtual so that screen tests can put a scripted install in the registry.
class VelopackUpdateService {
public:
    virtual ~VelopackUpdateService() = default;

    // onProgress receives whole percentages 0..100. Returns only when the restart has not ended
    // the process yet; every failure is a VelopackUpdateException.
    virtual QCoro::Task<> downloadAndRestart(std::function<void(int)> onProgress) const;

private:
    static QString friendlyMessage(const QString &errorText);
};

}  // namespace veltra
