/*
 * Sends the program's questions through one replaceable object, with Qt's own dialogs as the
 * default. show() packs its arguments into a Message and passes it to whichever object current()
 * returns. The Qt version lists each message box while it is open, so that closeOpenMessages() can
 * end boxes whose exec() is still waiting further down the call stack.
 */
#include "UserPrompts.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QPushButton>

namespace {

// The real program's answers: Qt's own dialogs.
class QtPrompts final : public UserPrompts {
public:
    Answer message(QWidget* parent, const Message& m) override
    {
        QMessageBox box(m.icon, m.title, m.text, m.buttons, parent);
        box.setTextFormat(m.textFormat);
        if (m.defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(m.defaultButton);
        // Kept in the order of m.customButtons, so a position in this list is also the index
        // reported in the answer.
        QList<QAbstractButton*> custom;
        for (const Message::Custom& c : m.customButtons)
            custom.append(box.addButton(c.text, c.role));
        // Set after the standard default, so a valid custom default takes precedence; an index out
        // of range is ignored.
        if (m.defaultCustom >= 0 && m.defaultCustom < custom.size())
            box.setDefaultButton(qobject_cast<QPushButton*>(custom.at(m.defaultCustom)));
        // exec() runs a nested event loop in which further boxes may open or closeOpenMessages()
        // may be called, so the box has to be listed beforehand.
        m_open.append(&box);
        box.exec();
        m_open.removeAll(&box);
        Answer answer;
        // Null when the box ended without a button. indexOf() then gives -1 and standardButton()
        // gives NoButton.
        QAbstractButton* clicked = box.clickedButton();
        const int index = custom.indexOf(clicked);
        if (index >= 0)
            answer.customIndex = index;
        else
            answer.standard = box.standardButton(clicked);
        return answer;
    }
    void closeOpenMessages() override
    {
        // Works on a copy, since closing a box can run code that changes m_open. The pointers turn
        // null when a box is destroyed, which is why `box` is tested again after close().
        const QList<QPointer<QMessageBox>> open = m_open;
        for (const QPointer<QMessageBox>& box : open) {
            // A box without an escape button refuses to close: then it ends
            // rejected, with no button clicked.
            if (box && !box->close() && box)
                box->reject();
        }
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        // Qt returns an empty string when the user cancels, and an empty list for several files.
        // File dialogs are not listed in m_open, so closeOpenMessages() does not reach them.
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }
    QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                              QFileDialog::Options options) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, dir, options);
    }

private:
    // The boxes shown and not yet answered, innermost last.
    QList<QPointer<QMessageBox>> m_open;
};

QtPrompts g_qtPrompts;
UserPrompts* g_installed = nullptr;

} // namespace

UserPrompts& UserPrompts::current()
{
    return g_installed ? *g_installed : static_cast<UserPrompts&>(g_qtPrompts);
}

void UserPrompts::install(UserPrompts* prompts)
{
    // Only the pointer is kept, so the object must stay alive while installed; nullptr brings back
    // Qt's dialogs.
    g_installed = prompts;
}

QMessageBox::StandardButton UserPrompts::show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons,
                                              Qt::TextFormat format)
{
    Message m;
    m.icon = icon;
    m.title = title;
    m.text = text;
    m.buttons = buttons;
    m.textFormat = format;
    return current().message(parent, m).standard;
}
