#include "support/DetailsDialogScript.h"

#include "contactlist/ContactDetailsDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

DetailsDialogScript::DetailsDialogScript()
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &DetailsDialogScript::poll);
    m_timer.start();
}

DetailsDialogScript::~DetailsDialogScript() = default;

void DetailsDialogScript::accept(const QString& contactName, const QString& email)
{
    // Captured by value, because the handler runs long after accept has returned. A null string
    // skips its field; an empty but non-null one still deletes the old text and types nothing.
    then([contactName, email](ContactDetailsDlg& dialog) {
        // Typed as a user would, so the dialog's own rules apply.
        if (!contactName.isNull()) {
            auto* name = dialog.findChild<QLineEdit*>("ContactNameLE");
            name->selectAll();
            QTest::keyClick(name, Qt::Key_Backspace);
            QTest::keyClicks(name, contactName);
        }
        if (!email.isNull()) {
            auto* mail = dialog.findChild<QLineEdit*>("EMailLE");
            mail->selectAll();
            QTest::keyClick(mail, Qt::Key_Backspace);
            QTest::keyClicks(mail, email);
        }
        QTest::mouseClick(dialog.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    });
}

void DetailsDialogScript::cancel()
{
    then([](ContactDetailsDlg& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    });
}

void DetailsDialogScript::poll()
{
    auto* dialog = qobject_cast<ContactDetailsDlg*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || dialog->property("scriptHandled").toBool())
        return;
    // Set before the handler runs: simulated input can let the timer fire again, and the same
    // dialog would then use up the next handler.
    dialog->setProperty("scriptHandled", true);
    ++m_shown;
    m_titles.append(dialog->windowTitle());
    if (m_handlers.isEmpty()) {
        ++m_unexpected;
        // Ends the dialog so that the test's blocked call returns instead of hanging.
        dialog->done(2);
        return;
    }
    Handler handler = m_handlers.takeFirst();
    handler(*dialog);
}
