#pragma once

#include "core/widgets/screen_header.h"
#include "features/exam_session/view/countdown.h"

#include <functional>
#include <optional>

namespace veltra {

class IconButton;
class StatusPill;
class TimerPill;

// The exam-session header: back button, exam title, class line and version, the status pills
// (countdown, answered count, attempt mode, Submit Only) and the exit button. Below 980 logical
// pixels the pills go under the title block, starting at the left; from 980 on they stand
// right-aligned between the title block and the exit button. Pills wrap when they do not fit.
class ExamSessionHeader : public ScreenHeader {
    Q_OBJECT
public:
    static constexpr int wideWidth = 980;

    struct Values {
        // No session is loaded: "Exam Session" and no pills.
        std::optional<QString> examTitle;
        int answered = 0;
        int itemCount = 0;
        QString modeLabel;
        std::optional<Duration> remaining;
        bool timeExpired = false;
        bool submitOnly = false;
    };

    ExamSessionHeader(const QString &classLine, std::function<void()> onBack, std::function<void()> onExit,
                      QWidget *parent = nullptr);

    void setValues(const Values &values);
    // Only the countdown box; a tick touches nothing else.
    void setRemaining(std::optional<Duration> remaining, bool timeExpired);

    // " | " between the class title, the subtitle (when not blank) and the student's name.
    static QString classLine(const QString &classTitle, const std::optional<QString> &classSubtitle,
                             const std::optional<QString> &studentName);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *pills_;
    TimerPill *timer_;
    StatusPill *answered_;
    StatusPill *mode_;
    StatusPill *submitOnly_;
};

}  // namespace veltra
