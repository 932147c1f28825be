#pragma once

#include <QString>
#include <QStringList>

// What the window was started for, read from its command line: "--autostart"
// (the start at login), one package or contact key file to open, or files
// and folders to encrypt, as a file manager passes its selection.
struct CommandLine {
    bool autostart = false;
    bool hasFile = false;
    QString filePath;
    // Absolute paths of the items that exist; names that do not are left out.
    QStringList filesToEncrypt;

    // Reads the arguments, the program first. "--" says that every later
    // word names a file, even one that looks like an option.
    [[nodiscard]] static CommandLine parse(const QStringList& arguments);
};
