#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

// Hands a prepared mail to the user's mail program: the desktop's xdg-email,
// started with an argument list (never through a shell). Texts stay UTF-8.
// The recipients go in one mailto URI built here, and only those with a
// well-formed address: anything else could make xdg-email refuse the whole
// mail, or add fields of its own to it. One object per mail, made on the
// stack of the action that sends it.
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
    // Adds a "To" recipient when its address is well formed; otherwise the
    // recipient is left out (see leftOut) and false is returned.
    bool addRecipient(const QString& name, const QString& address);
    void addAttachment(const QString& path, const QString& fileName);

    // Looks for the mail program; true when it can be started.
    bool loadMapi();
    // Starts the mail program with the message; Failure when none was found
    // or it could not be started. The mail program shows its compose window,
    // where the user completes and sends the mail.
    uint32_t send();

    // The arguments given to xdg-email for this message.
    QStringList arguments() const;
    // "mailto:" and the recipients' addresses, percent-encoded (RFC 6068)
    // and separated by commas; empty without recipients.
    QString mailtoUri() const;

    // One '@' with text on both sides; no white space, control characters,
    // ':', '?', '&', '%', '<' or '>'; no leading '-'.
    [[nodiscard]] static bool isWellFormedAddress(const QString& address);

    const std::string& subject() const { return m_subject; }
    const std::string& body() const { return m_body; }
    const std::vector<Recipient>& recipients() const { return m_recipients; }
    const std::vector<Attachment>& attachments() const { return m_attachments; }
    // The recipients addRecipient refused, in order.
    const std::vector<Recipient>& leftOut() const { return m_leftOut; }

private:
    std::string m_subject;
    std::string m_body;
    std::string m_senderName;
    std::string m_senderAddress;
    std::vector<Recipient> m_recipients;
    std::vector<Recipient> m_leftOut;
    std::vector<Attachment> m_attachments;
    QString m_sendMail; // the mail program's path once found
    uint32_t m_logonHandle;
    uintptr_t m_uiParam;
    uint32_t m_flags;
};
