/*
 * Checks that code asking through UserPrompts gets the prepared answers of a ScriptedPrompts
 * object, which takes effect as soon as it is constructed.
 */
#include "support/ScriptedPrompts.h"

#include <QtTest>

// The seam itself: prepared replies come back in order, questions are recorded.
class UserPromptsTest : public QObject {
    Q_OBJECT
private slots:
    void scriptedRepliesInOrder()
    {
        ScriptedPrompts prompts;
        prompts.replyButton(QMessageBox::Yes);
        prompts.replyPath(QStringLiteral("/tmp/x.pxa"));
        QCOMPARE(UserPrompts::show(nullptr, QMessageBox::Question, QStringLiteral("Parcelix"), QStringLiteral("Sure?"),
                                   QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::Yes);
        QCOMPARE(UserPrompts::current().saveFileName(nullptr, QStringLiteral("Save"), QString(), QString()),
                 QStringLiteral("/tmp/x.pxa"));
        // The one prepared path went to the save question, so this one gets an empty string. It is
        // still recorded, which makes three asked and one unanswered.
        QCOMPARE(UserPrompts::current().openFileName(nullptr, QStringLiteral("Open"), QString(), QString()), QString());
        QCOMPARE(prompts.asked().size(), 3);
        QCOMPARE(prompts.asked().at(0).text, QStringLiteral("Sure?"));
        QCOMPARE(prompts.unanswered(), 1);
    }
};

QTEST_MAIN(UserPromptsTest)
#include "UserPromptsTest.moc"
