#include "support/ScriptedPrompts.h"

#include <QWidget>

ScriptedPrompts::ScriptedPrompts()
{
    UserPrompts::install(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    UserPrompts::install(nullptr);
}

void ScriptedPrompts::replyButton(QMessageBox::StandardButton button)
{
    Reply r;
    r.answer.standard = button;
    m_replies.enqueue(r);
}

void ScriptedPrompts::replyCustom(int index)
{
    Reply r;
    r.answer.customIndex = index;
    m_replies.enqueue(r);
}

void ScriptedPrompts::replyPath(const QString& path)
{
    replyPaths(QStringList{path});
}

void ScriptedPrompts::replyPaths(const QStringList& paths)
{
    Reply r;
    r.paths = paths;
    m_replies.enqueue(r);
}

void ScriptedPrompts::clear()
{
    m_replies.clear();
    m_asked.clear();
    m_unanswered = 0;
}

// Leaves reply untouched and counts the miss when the queue is empty; callers then return their
// own cancel value.
bool ScriptedPrompts::take(Reply& reply)
{
    if (m_replies.isEmpty()) {
        ++m_unanswered;
        return false;
    }
    reply = m_replies.dequeue();
    return true;
}

UserPrompts::Answer ScriptedPrompts::message(QWidget* parent, const Message& message)
{
    m_asked.append({QStringLiteral("message"), message.title, message.text, message,
                    parent && parent->window()->isVisible()});
    Reply r;
    if (!take(r))
        return Answer{};
    return r.answer;
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& caption, const QString& dir, const QString&)
{
    m_asked.append({QStringLiteral("open"), caption, dir, {}});
    Reply r;
    // Uses the first path only; value(0) yields an empty string when the reply holds none, as with
    // one queued by replyButton().
    return take(r) ? r.paths.value(0) : QString();
}

QStringList ScriptedPrompts::openFileNames(QWidget*, const QString& caption, const QString& dir, const QString&)
{
    m_asked.append({QStringLiteral("openMany"), caption, dir, {}});
    Reply r;
    return take(r) ? r.paths : QStringList();
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& caption, const QString& dir, const QString&)
{
    m_asked.append({QStringLiteral("save"), caption, dir, {}});
    Reply r;
    return take(r) ? r.paths.value(0) : QString();
}

QString ScriptedPrompts::existingDirectory(QWidget*, const QString& caption, const QString& dir, QFileDialog::Options)
{
    m_asked.append({QStringLiteral("dir"), caption, dir, {}});
    Reply r;
    return take(r) ? r.paths.value(0) : QString();
}
