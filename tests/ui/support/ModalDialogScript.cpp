/*
 * A 5 ms timer finds the active modal dialog, even while the test is blocked in it, and gives it
 * to the oldest queued handler. Dialogs with another object name are left open and not counted.
 */
#include "support/ModalDialogScript.h"

#include <QApplication>
#include <QDialog>
#include <QVariant>

ModalDialogScript::ModalDialogScript(QString objectName)
    : m_objectName(std::move(objectName))
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalDialogScript::poll);
    m_timer.start();
}

ModalDialogScript::~ModalDialogScript() = default;

void ModalDialogScript::poll()
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog->objectName() != m_objectName || !dialog->isVisible()
        || dialog->property("scriptHandled").toBool())
        return;
    // Marked first, so that a poll during the handler's own event processing skips this dialog.
    dialog->setProperty("scriptHandled", true);
    ++m_shown;
    if (m_handlers.isEmpty()) {
        ++m_unexpected;
        dialog->reject();
        return;
    }
    Handler handler = m_handlers.takeFirst();
    handler(*dialog);
}
