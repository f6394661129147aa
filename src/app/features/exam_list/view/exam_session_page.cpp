#include "features/exam_list/view/exam_session_page.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_exit_button.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/screen_header.h"
#include "platform/navigator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace veltra {

QWidget *createExamSessionPage(const ExamSessionRequest &request) { return new ExamSessionStandInPage(request); }

ExamSessionStandInPage::ExamSessionStandInPage(ExamSessionRequest request, QWidget *parent)
    : QWidget(parent), request_(std::move(request)) {
    setObjectName(QStringLiteral("examSessionStandInPage"));
    const AppTheme &theme = AppTheme::light();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new ScreenHeader(QStringLiteral("Exam"), this);
    auto *back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back to exams"), header);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto *navigator = platform::Navigator::of(this)) navigator->pop();
    });
    header->setLeading(back);
    QStringList line{request_.classTitle};
    if (request_.classSubtitle && !request_.classSubtitle->isEmpty()) line << *request_.classSubtitle;
    if (request_.studentName) line << *request_.studentName;
    header->setSubtitle(line.join(QStringLiteral(" | ")));
    header->addAction(new AppExitButton(header));
    layout->addWidget(header);

    const auto orNone = [](const std::optional<qint64> &n) { return n ? QString::number(*n) : QStringLiteral("none"); };
    const QStringList rows{
        QStringLiteral("Exam: %1").arg(request_.examId),
        QStringLiteral("Class list: %1").arg(request_.classlistId),
        QStringLiteral("User: %1").arg(request_.userId),
        QStringLiteral("Access: %1")
            .arg(request_.accessMode == ExamSessionAccessMode::reopen ? QStringLiteral("reopen") : QStringLiteral("start")),
        QStringLiteral("Permit number: %1").arg(orNone(request_.permitNumber)),
        QStringLiteral("Reopen minutes: %1").arg(request_.reopenMinutes),
    };
    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(8);
    for (const QString &row : rows) {
        auto *label = new QLabel(row, this);
        AppTheme::setTextStyle(label, TextRole::bodyLarge, theme.colors().onSurface);
        body->addWidget(label);
    }
    body->addStretch(1);
    layout->addLayout(body, 1);
}

}  // namespace veltra
