#include "platform/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace Translations {
namespace {

// The installed files (share/parcelix/translations beside bin/) win over the
// ones built into the program, so that a packaged translation can be updated
// on its own; the built-in ones serve the build tree and a moved program.
QStringList ownFolders()
{
    return {QDir::cleanPath(QCoreApplication::applicationDirPath()
                            + QStringLiteral("/../share/parcelix/translations")),
            QStringLiteral(":/translations")};
}

bool loadOwn(QTranslator& translator, const QLocale& language)
{
    for (const QString& folder : ownFolders()) {
        if (translator.load(language, QStringLiteral("parcelix"), QStringLiteral("_"), folder))
            return true;
    }
    return false;
}

// The program's translation for the language chooseLanguage() picks, or
// none when that is English; `language` receives the choice.
std::unique_ptr<QTranslator> findOwn(const QStringList& uiLanguages, QLocale& language)
{
    for (const QString& name : uiLanguages) {
        const QLocale candidate(name);
        if (candidate.language() == QLocale::English)
            break;
        auto translator = std::make_unique<QTranslator>();
        if (loadOwn(*translator, candidate)) {
            language = candidate;
            return translator;
        }
    }
    language = QLocale(QLocale::English);
    return nullptr;
}

} // namespace

QLocale chooseLanguage(const QStringList& uiLanguages)
{
    QLocale language;
    (void)findOwn(uiLanguages, language);
    return language;
}

QLocale install()
{
    QLocale language;
    std::unique_ptr<QTranslator> own = findOwn(QLocale::system().uiLanguages(), language);
    if (!own)
        return language;
    QCoreApplication* app = QCoreApplication::instance();
    own->setParent(app);
    QCoreApplication::installTranslator(own.release());
    // Qt's own texts in the same language; without them (the package with
    // Qt's translations is missing) the standard buttons stay English.
    auto qt = std::make_unique<QTranslator>(app);
    if (qt->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt.release());
    return language;
}

} // namespace Translations
