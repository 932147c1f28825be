#pragma once

#include <QString>

class QWidget;

// The desktop services the file selection dialogs hand a path to. Results
// are not examined: a path that no longer exists simply does nothing visible.
namespace FileShell {

void openPath(const QString& path);
void showProperties(const QString& path, QWidget* window);
void showInFolder(const QString& path);

} // namespace FileShell
