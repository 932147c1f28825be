#pragma once

#include <QLocale>
#include <QStringList>

// The language of the window: the program's own translation
// ("parcelix_<language>.qm") and Qt's ("qtbase_<language>.qm", the texts of
// its standard buttons and dialogs), chosen from the user's preferred
// languages. The texts in the code are English; the command line stays
// English whatever the locale.
namespace Translations {

// The language for a user who prefers `uiLanguages` (best first, as
// QLocale::uiLanguages() lists them): the first that is English or has a
// translation of the program. English when none of them has one, so that the
// window never mixes a translated Qt with the English texts of the program.
[[nodiscard]] QLocale chooseLanguage(const QStringList& uiLanguages);

// Installs the program's translation and Qt's own for the system locale's
// preferred languages into the running application and returns the language
// chosen. Call once, after the application object exists and before any
// window is built.
QLocale install();

} // namespace Translations
