#pragma once

#include <QString>
#include <QStringList>

class QUrl;

// Starts the desktop's programs (the mail program, the browser, the opener
// of files and folders) as detached children. This process runs with its
// soft core-dump limit lowered by the crash reporter; every child gets the
// limit back, so the programs the user works with dump as the user set it.
namespace ChildProcess {

// Starts `program` with `arguments` (never through a shell). False when it
// could not be started.
bool startDetached(const QString& program, const QStringList& arguments);

// Opens a URL (a web page, a local file or folder) with the desktop's
// default program through xdg-open. False when xdg-open could not be started.
bool openUrl(const QUrl& url);

} // namespace ChildProcess
