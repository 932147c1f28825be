#include "platform/MapiMail.h"

#include <QProcess>
#include <QStandardPaths>

MapiMail::MapiMail(uint32_t logonHandle, uintptr_t uiParam, uint32_t flags)
    : m_logonHandle(logonHandle)
    , m_uiParam(uiParam)
    , m_flags(flags)
{
}

void MapiMail::setSubject(const QString& subject)
{
    m_subject = subject.toStdString();
}

void MapiMail::setBody(const QString& body)
{
    m_body = body.toStdString();
}

void MapiMail::addRecipient(const QString& name, const QString& address)
{
    m_recipients.push_back({name.toStdString(), address.toStdString()});
}

void MapiMail::addAttachment(const QString& path, const QString& fileName)
{
    m_attachments.push_back({path.toStdString(), fileName.toStdString()});
}

bool MapiMail::loadMapi()
{
    if (m_sendMail.isEmpty())
        m_sendMail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    return !m_sendMail.isEmpty();
}

QStringList MapiMail::arguments() const
{
    QStringList args{QStringLiteral("--utf8")};
    args << QStringLiteral("--subject") << QString::fromStdString(m_subject);
    args << QStringLiteral("--body") << QString::fromStdString(m_body);
    for (const Attachment& a : m_attachments)
        args << QStringLiteral("--attach") << QString::fromStdString(a.path);
    // A mailto address carries no display name, so only the addresses go to
    // the mail program; a recipient without one is left for the user to fill in.
    for (const Recipient& r : m_recipients) {
        if (!r.address.empty())
            args << QString::fromStdString(r.address);
    }
    return args;
}

uint32_t MapiMail::send()
{
    if (m_sendMail.isEmpty())
        return Failure;
    // Detached: the compose window stays open after we return, and the
    // attached files stay on disk for it.
    return QProcess::startDetached(m_sendMail, arguments()) ? Success : Failure;
}
