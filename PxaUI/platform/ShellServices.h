#pragma once

#include <QString>

class QWidget;

// Hands a path to the desktop: the default application, the file manager.
// All paths are absolute file or folder paths. None of these report failure:
// the caller carries on whatever the desktop did.
namespace ShellServices {

// Opens a file with the application the desktop associates with it.
void openWithDefaultAction(const QString& path);
// Opens a document (the help file) with its viewer.
void openDocument(const QString& path);
// Asks the file manager to show the item's properties; nothing when no file
// manager offers that.
void showProperties(QWidget* parent, const QString& path);
// Opens the folder that holds the item in the file manager with the item
// selected; when no file manager offers that, opens the folder itself.
void showItemInFolder(const QString& path);

} // namespace ShellServices
