// The answer field takes text one character at a time; everything that would put more in at
// once is refused, and nothing lets the text out.
#include "features/exam_session/view/answer_buffer.h"
#include "features/exam_session/view/answer_field.h"
#include "support/screen_test.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <functional>

namespace veltra {
namespace {

// Shows one field on a buffer holding "abc", with the cursor at the end, and offers a helper for
// each route by which text can arrive. GoogleTest builds a new fixture for every test, so the
// tests share no field or buffer.
class AnswerFieldTest : public test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        field = new AnswerField(page);
        layout->addWidget(field);
        // The page is the Qt parent of both the field and the buffer, so the fixture's raw
        // pointers own nothing and must not be deleted.
        buffer = new AnswerBuffer(1, QStringLiteral("abc"), page);
        field->showBuffer(buffer);
        showHome(page, QSize(600, 400));
        field->setFocus();
        field->moveCursor(QTextCursor::End);
    }

public:  // the table's edits reach these through the fixture
    // Goes through the real clipboard and the shortcut, so the field's own handling of Ctrl+V is
    // what gets tested.
    void paste(const QString &text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    }
    // A single press can carry several code units in its text, which keyClick with a key code
    // cannot produce. That is how a surrogate pair arrives in one event.
    void typeText(const QString &text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
    }
    void commit(const QString &text) {
        QInputMethodEvent event(QString(), {});
        event.setCommitString(text);
        QApplication::sendEvent(field, &event);
    }
    void drop(const QString &text) {
        auto *data = new QMimeData;
        data->setText(text);
        const QPointF at = field->viewport()->rect().center();
        // The enter event comes before the drop, as in a real drag. Both are sent synchronously
        // and neither takes ownership of the mime data, so it can be deleted right after.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field->viewport(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field->viewport(), &dropped);
        delete data;
    }
    // Extends the selection leftwards from the cursor, so the cursor must be at the end for these
    // to be the last characters. It uses the keyboard because the mouse selects nothing in this
    // field.
    void selectLast(int count) {
        for (int i = 0; i < count; ++i) QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    }

    AnswerField *field = nullptr;
    AnswerBuffer *buffer = nullptr;
};

// The limit is on what one edit inserts, counted in UTF-16 code units, and not on the route or the
// net change in length. One pasted character is accepted, while U+1F600 is refused because it
// takes two units. Deletions may have any length.
TEST_F(AnswerFieldTest, AcceptsSingleCodeUnitsAndRefusesBulkInsertion) {
    struct Case {
        const char *name;
        std::function<void(AnswerFieldTest &)> edit;
        QString expected;
    } cases[] = {
        {"one character", [](AnswerFieldTest &t) { QTest::keyClick(t.field, Qt::Key_D); }, QStringLiteral("abcd")},
        {"Enter inserts a line break", [](AnswerFieldTest &t) { QTest::keyClick(t.field, Qt::Key_Return); },
         QStringLiteral("abc\n")},
        // Qt makes a line separator of it, which most places that show the answer later drop.
        {"Shift+Enter inserts the same line break",
         [](AnswerFieldTest &t) {
             QTest::keyClick(t.field, Qt::Key_Return, Qt::ShiftModifier);
             QTest::keyClick(t.field, Qt::Key_D);
             // The keypad key has its own key code, so it is pressed here as well as Return. Both
             // must store a plain line feed.
             QTest::keyClick(t.field, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
         },
         QStringLiteral("abc\nd\n")},
        {"a paste", [](AnswerFieldTest &t) { t.paste(QStringLiteral("pasted text")); }, QStringLiteral("abc")},
        {"one pasted character", [](AnswerFieldTest &t) { t.paste(QStringLiteral("x")); }, QStringLiteral("abcx")},
        {"a paste over a selection as long as itself",
         [](AnswerFieldTest &t) {
             // Three characters replace three, so the length stays at 3. A check that only
             // compared lengths before and after would let this paste through.
             t.selectLast(3);
             t.paste(QStringLiteral("xyz"));
         },
         QStringLiteral("abc")},
        {"a surrogate pair typed in one key", [](AnswerFieldTest &t) { t.typeText(QStringLiteral("\U0001F600")); },
         QStringLiteral("abc")},
        {"an input method commit of two characters", [](AnswerFieldTest &t) { t.commit(QStringLiteral("ni")); },
         QStringLiteral("abc")},
        {"an input method commit of one character", [](AnswerFieldTest &t) { t.commit(QStringLiteral("n")); },
         QStringLiteral("abcn")},
        {"a drop", [](AnswerFieldTest &t) { t.drop(QStringLiteral("dropped")); }, QStringLiteral("abc")},
        {"a deletion of any length",
         [](AnswerFieldTest &t) {
             t.selectLast(2);
             QTest::keyClick(t.field, Qt::Key_Backspace);
         },
         QStringLiteral("a")},
        {"undo of a deletion",
         [](AnswerFieldTest &t) {
             t.selectLast(2);
             QTest::keyClick(t.field, Qt::Key_Backspace);
             // Undo would bring back two characters in one step, which is a bulk insertion. Both
             // redo shortcuts follow, and the text must still be "a" after all three.
             QTest::keyClick(t.field, Qt::Key_Z, Qt::ControlModifier);
             QTest::keyClick(t.field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
             QTest::keyClick(t.field, Qt::Key_Y, Qt::ControlModifier);
         },
         QStringLiteral("a")},
        {"replacing a selection by typing", [](AnswerFieldTest &t) {
             // Three characters go out and one comes in, which is accepted because only the
             // inserted part counts.
             t.selectLast(3);
             QTest::keyClick(t.field, Qt::Key_Q);
         },
         QStringLiteral("q")},
    };
    for (const Case &c : cases) {
        // The cases share one field and buffer, so each must start again from "abc" whatever the
        // previous one left behind.
        field->selectAll();
        field->insertPlainText(QString());  // empty, then the starting text one key at a time
        // Inserting the three letters in one go would itself be a refused bulk insertion.
        for (QChar ch : QStringLiteral("abc")) typeText(ch);
        field->moveCursor(QTextCursor::End);
        c.edit(*this);
        // Lets work queued by the edit run first, so the comparison sees the settled text.
        QCoreApplication::processEvents();
        EXPECT_EQ(field->toPlainText(), c.expected) << c.name;
        // The field and the buffer are compared separately, because a refused edit must leave no
        // trace in either.
        EXPECT_EQ(buffer->text(), c.expected) << c.name;
    }
}

TEST_F(AnswerFieldTest, TextWrittenPastTheFieldIsTakenBack) {
    // An accessibility client writes into the document directly, past every key handler.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
    ASSERT_TRUE(iface && iface->editableTextInterface());
    int changes = 0;
    // Connected after the set-up, so the count covers only the write below.
    QObject::connect(buffer, &AnswerBuffer::changed, [&] { ++changes; });
    // Offset 3 is the end of "abc", so the write appends and the original text stays as its
    // prefix.
    iface->editableTextInterface()->insertText(3, QStringLiteral(" and much more"));
    // Polls because the text may be restored only on a later turn of the event loop, after the
    // insert call has returned.
    ASSERT_TRUE(test::waitUntil([&] { return field->toPlainText() == QStringLiteral("abc"); }));
    EXPECT_EQ(buffer->text(), QStringLiteral("abc"));
    EXPECT_EQ(changes, 0) << "a refused change is never reported";
}

TEST_F(AnswerFieldTest, NothingLeavesTheFieldAndTheMouseSelectsNothing) {
    // Puts known text on the clipboard first. Otherwise a copy that did nothing would also leave
    // it empty and pass.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString()) << "the copy carried no text";

    // Also clears the selection made by selectAll, which would otherwise make the checks below
    // fail.
    field->moveCursor(QTextCursor::Start);
    const QRect line = field->cursorRect();
    // Press, move and release form a drag along the first line, and the double click tries word
    // selection. In a plain Qt text edit both would leave a selection.
    QTest::mousePress(field->viewport(), Qt::LeftButton, {}, line.center());
    QTest::mouseMove(field->viewport(), line.center() + QPoint(200, 0));
    QTest::mouseRelease(field->viewport(), Qt::LeftButton, {}, line.center() + QPoint(200, 0));
    EXPECT_FALSE(field->textCursor().hasSelection());
    QTest::mouseDClick(field->viewport(), Qt::LeftButton, {}, line.center());
    EXPECT_FALSE(field->textCursor().hasSelection());
    EXPECT_EQ(field->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(field->acceptDrops());
}

TEST_F(AnswerFieldTest, StoredTextIsKeptExactlyUntilChanged) {
    // Holds two things a text document tends to alter: a CRLF pair and a no-break space, which
    // Qt's toPlainText turns into an ordinary space.
    auto *stored = new AnswerBuffer(2, QStringLiteral("line one\r\nnon\u00a0breaking"), field);
    EXPECT_EQ(stored->text(), QStringLiteral("line one\r\nnon\u00a0breaking"));
    field->showBuffer(stored);
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Period);
    // After one typed character the text comes from the edited document, so CRLF has become a
    // single line feed. The no-break space must still survive.
    EXPECT_EQ(stored->text(), QStringLiteral("line one\nnon\u00a0breaking."));
    // Deleted while still on display. Deleting a child also removes it from its Qt parent, so the
    // field will not delete it again.
    delete stored;  // the field lets go of the document in time
    QTest::keyClick(field, Qt::Key_A);
    // Typing now starts from an empty document. The field does not fall back to the first buffer,
    // which would give "abc" plus the new letter.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("a"));
}

// After a reopen the student goes on typing after what was saved, not in front of it.
TEST_F(AnswerFieldTest, ASavedAnswerIsTakenUpWhereItEnds) {
    auto *saved = new AnswerBuffer(3, QStringLiteral("first sitting\nwords"), field);
    field->showBuffer(saved);
    QTest::keyClicks(field, QStringLiteral(" more"));
    EXPECT_EQ(saved->text(), QStringLiteral("first sitting\nwords more"));
    delete saved;
}

// However long its words, an answer wraps where wrapping at word boundaries first would wrap it
// (the field lays text that can only break between characters out as "anywhere", which gives the
// same lines in a fraction of the time).
TEST_F(AnswerFieldTest, AnswerWrapsWhereWordWrappingWould) {
    const QString word = QString(1500, QLatin1Char('w'));
    struct Case {
        const char *what;
        QString text;
    };
    const Case cases[] = {
        {"one unbroken word", word + word},
        {"a long word, then words", word + QStringLiteral(" and then some words")},
        {"a hyphen in it", word + QStringLiteral("-") + word},
        {"a non-breaking space in it", word + QStringLiteral("\u00a0") + word},
        {"two unbroken paragraphs", word + QStringLiteral("\n") + QString(900, QLatin1Char('x'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *answer = new AnswerBuffer(3, c.text, field);
        field->showBuffer(answer);
        field->moveCursor(QTextCursor::End);
        QTest::keyClick(field, Qt::Key_W);
        const QTextDocument *document = field->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *shown = block.layout();
            ASSERT_GT(shown->lineCount(), 1) << "the field is narrower than the text";
            QTextLayout byWords(block.text(), shown->font());
            QTextOption option = document->defaultTextOption();
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            byWords.setTextOption(option);
            byWords.beginLayout();
            for (QTextLine line = byWords.createLine(); line.isValid(); line = byWords.createLine())
                line.setLineWidth(shown->lineAt(0).width());
            byWords.endLayout();
            ASSERT_EQ(byWords.lineCount(), shown->lineCount());
            for (int i = 0; i < shown->lineCount(); ++i)
                EXPECT_EQ(shown->lineAt(i).textStart(), byWords.lineAt(i).textStart()) << "line " << i;
        }
        field->showBuffer(buffer);
        delete answer;
    }
}

}  // namespace
}  // namespace veltra
