#pragma once

#include "UserPrompts.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

// Test prompts: answers questions from prepared replies, in order, and records
// every question asked. Installs itself for its lifetime. A question with no
// reply left gets the "cancel" answer (NoButton / empty path) and is recorded
// as unanswered, so a test can fail on unexpected questions.
class ScriptedPrompts final : public UserPrompts {
public:
    struct Asked {
        QString kind; // "message", "open", "openMany", "save", "dir"
        QString title; // message title or dialog caption
        QString text;  // message text or start folder
        Message message;
        // Whether the parent's window was on screen when a message was asked.
        bool parentVisible = false;
    };

    ScriptedPrompts();
    ~ScriptedPrompts() override;

    // Replies, consumed in order across all kinds of question.
    void replyButton(QMessageBox::StandardButton button);
    void replyCustom(int index);
    void replyPath(const QString& path);
    void replyPaths(const QStringList& paths);

    const QList<Asked>& asked() const { return m_asked; }
    int unanswered() const { return m_unanswered; }
    void clear();

    Answer message(QWidget* parent, const Message& message) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                              QFileDialog::Options options) override;

private:
    struct Reply {
        Answer answer;
        QStringList paths;
    };
    bool take(Reply& reply);

    QQueue<Reply> m_replies;
    QList<Asked> m_asked;
    int m_unanswered = 0;
};
