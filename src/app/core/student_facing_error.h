#pragma once

#include "platform/bloc.h"

#include <QLoggingCategory>
#include <QString>

#include <stdexcept>
#include <utility>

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

// Awaits a step of a state machine's handler (see platform::attemptStep): a StudentFacingError
// gives its own text, any other error is logged in category as "<what> failed: <cause>" and
// gives fallback.
template <typename Start>
auto attemptForStudent(Start start, const QLoggingCategory &category, const char *what, const char *fallback = "") {
    return platform::attemptStep<StudentFacingError>(std::move(start), category, QString::fromUtf8(what),
                                                     QString::fromUtf8(fallback));
}

}  // namespace veltra
