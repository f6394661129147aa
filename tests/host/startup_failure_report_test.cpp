/*
 * Builds the window for one fixed startup failure and reads it as a student or a screen reader
 * would: title, visible texts, accessible names and focus. The same checks run once for Enter and
 * once for Escape, each with a fresh window, because either key closes it for good. A second test
 * holds that the platform the tests run on does not count as one that can show windows.
 */
#include "startup_failure_report.h"

#include "main.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace veltra;

namespace {

// Asks the accessibility layer, so this is the name a screen reader gets. Without an interface the
// result is empty and the comparison fails.
QString nameOf(QWidget *widget) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QStringList shownTexts(QWidget *window) {
    QStringList texts;
    for (auto *label : window->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
    return texts;
}

TEST(StartupFailureReportTest, TellsTheStudentWhatToSayAndITWhatAndWhereAndEndsOnEnterOrEscape) {
    // The kind decides the sentence for the student; the detail and the path reappear in the text
    // for IT.
    const StartupFailure failure(StartupFailure::Kind::databaseOpen, "step: file is not a database",
                                 QStringLiteral("/home/ana/.local/share/VORN/ExamRuntime/runtime_state.bin"));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        // The QPointer turns null when the window is deleted, which the last check of the loop
        // waits for.
        QPointer<QMessageBox> window = host::startupFailureWindow(failure, QStringLiteral("Exam Room"));
        QSignalSpy finished(window.data(), &QDialog::finished);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Exam Room"));
        EXPECT_EQ(nameOf(window), QStringLiteral("Exam Room"));
        const QStringList texts = shownTexts(window);
        EXPECT_TRUE(texts.contains(QStringLiteral("The local exam database could not be opened."))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("For IT: step: file is not a database\n"
                                                  "File: /home/ana/.local/share/VORN/ExamRuntime/runtime_state.bin")))
            << texts.join(u'|').toStdString();
        const auto buttons = window->findChildren<QAbstractButton *>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(nameOf(buttons.front()), QStringLiteral("Close"));
        EXPECT_TRUE(buttons.front()->hasFocus());

        QTest::keyClick(window, key);
        EXPECT_EQ(finished.count(), 1);
        // Deletion may come only after the key press has been handled, so the event loop gets time
        // to run.
        EXPECT_TRUE(test::waitUntil([&] { return window.isNull(); })) << "the window goes away";
    }
}

TEST(StartupFailureReportTest, NoWindowWithoutADisplay) {
    // The tests run on the offscreen platform, where nobody would see one.
    EXPECT_FALSE(host::canShowWindows());
}

}  // namespace
