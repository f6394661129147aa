/*
 * Drives the start, reopen and extend password dialogs as a user would, with keys and clicks, and
 * checks what they show and hand back. One table runs the same steps over the three dialogs: open,
 * confirm a blank password, then confirm a real one with Return. The blocks after it cover the
 * permit number, the remaining time before a reopen, and the texts for an exam without a limit or
 * an extension. The reopen blocks share one fake clock and the exam row, and both are changed on
 * the way, so their order matters.
 */
#include "core/widgets/modal_dialog.h"
#include "features/exam_list/view/extend_exam_access_dialog.h"
#include "features/exam_list/view/reopen_exam_access_dialog.h"
#include "features/exam_list/view/start_exam_access_dialog.h"
#include "support/fake_clock.h"
#include "support/screen_test.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace veltra::test {
namespace {

using ExamAccessDialogsTest = ScreenTest;

TEST_F(ExamAccessDialogsTest, BlankRefusedTrimmedResultPermitDigitsAndTexts) {
    // The end lies five seconds past a whole minute, which gives the reopen summary something to
    // round up. No extension minutes are set; the last block relies on that.
    ExamListItemModel exam = ExamListItemModel::fromJoinedRow(QVariantMap{
        {"id", 1}, {"classlist_id", 7}, {"term", "Midterm exam"}, {"time_limit", 60}, {"attempt_user_id", 5},
        {"minutes_used", 20}, {"end_date_time", "2026-03-10 12:15:05"}});
    showHome(new QWidget);
    // What differs between the dialogs; the loop below supplies the steps they have in common.
    struct Case {
        std::function<ModalDialog *()> make;
        QString title, passwordLabel, required, confirm;
        // Reads the result through the dialog's own type; nullopt means that nothing has been
        // accepted yet.
        std::function<std::optional<QString>(ModalDialog *)> password;
    };
    const Case cases[] = {
        {[&] { return new StartExamAccessDialog(exam, window()); }, "Declaration: Midterm exam", "Exam password",
         "Exam password is required.", "Agree & Start Exam",
         [](ModalDialog *d) {
             const auto &in = static_cast<StartExamAccessDialog *>(d)->input();
             return in ? std::optional(in->password) : std::nullopt;
         }},
        {[&] {
             return new ReopenExamAccessDialog(
                 exam,
                 std::make_shared<FakeClock>(
                     *ExamListItemModel::tryParseDateTime(QStringLiteral("2026-03-10 12:00:00"))),
                 window());
         },
         "Reopen: Midterm exam", "Reopen password", "Reopen password is required.", "Reopen Exam",
         [](ModalDialog *d) {
             const auto &in = static_cast<ReopenExamAccessDialog *>(d)->input();
             return in ? std::optional(in->password) : std::nullopt;
         }},
        {[&] { return new ExtendExamAccessDialog(exam, window()); }, "Extend: Midterm exam", "Extension password",
         "Extension password is required.", "Extend",
         [](ModalDialog *d) {
             const auto &in = static_cast<ExtendExamAccessDialog *>(d)->input();
             return in ? std::optional(in->password) : std::nullopt;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        std::unique_ptr<ModalDialog> dialog(c.make());
        dialog->open();
        ASSERT_EQ(waitForDialog(), dialog.get());
        EXPECT_EQ(dialog->title(), c.title);
        auto *password = find<QLineEdit>(c.passwordLabel, dialog.get());
        ASSERT_NE(password, nullptr);
        // Nothing in the test sets the focus: the dialog itself has to put it into the password
        // field.
        ASSERT_TRUE(waitUntil([&] { return password->hasFocus(); }));
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(password)->state().passwordEdit);
        // Blank: refused with the message, which stays until the next attempt.
        QTest::keyClicks(password, QStringLiteral("   "));
        click(find<QAbstractButton>(c.confirm, dialog.get()));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(isShown(c.required, dialog.get()));
        EXPECT_EQ(c.password(dialog.get()), std::nullopt);
        // Enter confirms; the password comes back trimmed.
        QTest::keyClicks(password, QStringLiteral(" s3cret "));
        // The test does not clear the field after the refusal, so the earlier blanks may still
        // stand in front of the password; trimming has to deal with both ends.
        pressKey(password, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(c.password(dialog.get()), QStringLiteral("s3cret"));
    }

    // The permit number takes digits only, and Enter in it confirms.
    {
        StartExamAccessDialog dialog(exam, window());
        dialog.open();
        QTest::keyClicks(find<QLineEdit>(QStringLiteral("Exam password"), &dialog), QStringLiteral("pw"));
        auto *permit = find<QLineEdit>(QStringLiteral("(OR) Permit number"), &dialog);
        // The letters, the dash and the space are dropped, leaving 0, 0 and 7. The field keeps the
        // leading zeros as text, while the result is the number 7.
        QTest::keyClicks(permit, QStringLiteral("a0b0-7 "));
        EXPECT_EQ(permit->text(), QStringLiteral("007"));
        // Key_Enter is the key on the keypad, where the table above used Key_Return; both have to
        // confirm.
        pressKey(permit, Qt::Key_Enter);
        ASSERT_TRUE(dialog.input().has_value());
        EXPECT_EQ(dialog.input()->permitNumber, 7);
    }
    {
        StartExamAccessDialog dialog(exam, window());
        dialog.open();
        QTest::keyClicks(find<QLineEdit>(QStringLiteral("Exam password"), &dialog), QStringLiteral("pw"));
        click(find<QAbstractButton>(QStringLiteral("Agree & Start Exam"), &dialog));
        ASSERT_TRUE(dialog.input().has_value());
        // An untouched permit field gives no number at all, not 0.
        EXPECT_EQ(dialog.input()->permitNumber, std::nullopt);
    }

    // The reopen summary: the time left until the end, rounded up to whole minutes, running down
    // while the dialog is open.
    auto clock = std::make_shared<FakeClock>(*ExamListItemModel::tryParseDateTime(QStringLiteral("2026-03-10 12:00:00")));
    {
        // At 12:00:00 the end is 15 min 5 s away, shown as 16 min. The limit less the time used
        // would give 60 - 20 = 40, so it is the end that counts here.
        ReopenExamAccessDialog dialog(exam, clock, window());
        dialog.open();
        for (const QString text : {"Time limit", "60 min", "Time used", "20 min", "Exam ends", "Mar 10, 2026 12:15 PM",
                                   "Reopen time", "16 min"})
            EXPECT_TRUE(isShown(text, &dialog)) << text.toStdString();
        // Now it is 12:02:00, 13 min 5 s before the end, hence 14 min. The label has to follow
        // without the dialog being opened again.
        clock->advance(std::chrono::minutes(2));
        EXPECT_TRUE(isShown(QStringLiteral("14 min"), &dialog));
    }
    // Without a time limit: the short text and no summary. Without extension minutes: 0.
    exam.timeLimit = std::nullopt;
    {
        // The clock still stands at 12:02, before the end, so the missing limit alone removes the
        // summary.
        ReopenExamAccessDialog dialog(exam, clock, window());
        dialog.open();
        EXPECT_TRUE(isShown(QStringLiteral("Please ask the teacher for the reopen password before continuing."), &dialog));
        EXPECT_FALSE(isShown(QStringLiteral("Reopen time"), &dialog));
    }
    {
        ExtendExamAccessDialog dialog(exam, window());
        dialog.open();
        EXPECT_TRUE(isShown(QStringLiteral("This will extend the exam by 0 minutes and reopen the local attempt."), &dialog));
    }
}

}  // namespace
}  // namespace veltra::test
