#pragma once

#include <QString>

#include <stdexcept>

namespace veltra {

// A failure whose message is written for the student and is shown as it is. Any other error is
// a technical cause: it goes to the log and the student sees a fixed text instead.
class StudentFacingError : public std::runtime_error {
public:
    explicit StudentFacingError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

}  // namespace veltra
