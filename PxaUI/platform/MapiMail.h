#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

// Hands a prepared mail to the user's mail program: the desktop's xdg-email,
// started with an argument list (never through a shell). Texts stay UTF-8.
// One object per mail, made on the stack of the action that sends it.
class MapiMail {
public:
    struct Recipient {
        std::string name;
        std::string address;
    };
    struct Attachment {
        std::string path;
        std::string fileName;
    };

    // Result codes of send().
    static constexpr uint32_t Success = 0;
    static constexpr uint32_t Failure = 2;

    MapiMail(uint32_t logonHandle, uintptr_t uiParam, uint32_t flags);

    void setSubject(const QString& subject);
    void setBody(const QString& body);
    void addRecipient(const QString& name, const QString& address);
    void addAttachment(const QString& path, const QString& fileName);

    // Looks for the mail program; true when it can be started.
    bool loadMapi();
    // Starts the mail program with the message; Failure when none was found
    // or it could not be started. The mail program shows its compose window,
    // where the user completes and sends the mail.
    uint32_t send();

    // The arguments given to xdg-email for this message.
    QStringList arguments() const;

    const std::string& subject() const { return m_subject; }
    const std::string& body() const { return m_body; }
    const std::vector<Recipient>& recipients() const { return m_recipients; }
    const std::vector<Attachment>& attachments() const { return m_attachments; }

private:
    std::string m_subject;
    std::string m_body;
    std::string m_senderName;
    std::string m_senderAddress;
    std::vector<Recipient> m_recipients;
    std::vector<Attachment> m_attachments;
    QString m_sendMail; // the mail program's path once found
    uint32_t m_logonHandle;
    uintptr_t m_uiParam;
    uint32_t m_flags;
};
