#pragma once

// Signature sentences name the signing time in the locale's form, which a
// test of a package signed a moment ago cannot know to the minute: this takes
// " on DATE" out of such a sentence so that the rest compares exactly.

#include <QRegularExpression>
#include <QString>

inline QString withoutSigningDate(QString text)
{
    static const QRegularExpression date(QStringLiteral(" on \\d[^,]*?(?=, who |, but |\\.$|\\. )"));
    return text.replace(date, QString());
}
