/*
 * Collects one mail's texts, recipients and attachments, then turns them into the argument list
 * for xdg-email. Recipients are sorted as they are added, so mailtoUri() reads only accepted
 * addresses and needs no check of its own. loadMapi() has to come before send(), which does not
 * search for the program itself.
 */
#include "platform/MapiMail.h"

#include "platform/ChildProcess.h"

#include <QStandardPaths>
#include <QUrl>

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

bool MapiMail::addRecipient(const QString& name, const QString& address)
{
    // A refused recipient is kept in m_leftOut rather than dropped, so the caller can still name
    // it to the user.
    const bool wellFormed = isWellFormedAddress(address);
    (wellFormed ? m_recipients : m_leftOut).push_back({name.toStdString(), address.toStdString()});
    return wellFormed;
}

bool MapiMail::isWellFormedAddress(const QString& address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // A missing '@' gives -1 and a leading one 0, so one test refuses both. For "a@b@c" the first
    // is at 1 and the search from 2 finds another, so it is refused too.
    if (at <= 0 || at == address.size() - 1 || address.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return false;
    if (address.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : address) {
        // Other_Format covers invisible characters such as zero-width joiners and direction marks,
        // which isSpace() does not catch.
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
        // In a mailto URI '?' starts the header fields, '&' separates them and '%' starts an
        // escape.
        switch (c.unicode()) {
        case ':':
        case '?':
        case '&':
        case '%':
        case '<':
        case '>':
            return false;
        default:
            break;
        }
    }
    return true;
}

QString MapiMail::mailtoUri() const
{
    if (m_recipients.empty())
        return {};
    QStringList addresses;
    for (const Recipient& r : m_recipients)
        addresses << QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(r.address), "@"));
    return QStringLiteral("mailto:") + addresses.join(QLatin1Char(','));
}

void MapiMail::addAttachment(const QString& path, const QString& fileName)
{
    m_attachments.push_back({path.toStdString(), fileName.toStdString()});
}

bool MapiMail::loadMapi()
{
    // A path found once is kept, so later calls do not search again.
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
    // the mail program.
    if (const QString uri = mailtoUri(); !uri.isEmpty())
        args << uri;
    return args;
}

uint32_t MapiMail::send()
{
    if (m_sendMail.isEmpty())
        return Failure;
    // Detached: the compose window stays open after we return, and the
    // attached files stay on disk for it.
    return ChildProcess::startDetached(m_sendMail, arguments()) ? Success : Failure;
}
