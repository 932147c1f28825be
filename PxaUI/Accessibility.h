#pragma once

#include "EncryptButtonMode.h"

#include <functional>

class QAbstractButton;
class QWidget;

// Screen-reader names and keyboard use of the program's windows.
//
// apply() is called once at the end of the constructor of every window and
// dialog. It recognises the window by its object name and then, for its
// controls: sets accessible names and descriptions (controls that show only
// an icon, lists whose visible label is a separate widget, the status line),
// sets a tab order that follows the layout, and removes what stands in the
// way of the keyboard (focus policies, Tab trapped in a text box, buttons
// that ignore Enter, a default button). Visible texts are never changed.
namespace Accessibility {

void apply(QWidget* window);

// The main window's Encrypt/Decrypt button changes its meaning with its
// mode; its name and description follow.
void describeEncryptButton(QAbstractButton* button, EncryptButtonMode mode);

// Enter or Space on the main window's drop area runs `activate`: the
// keyboard's way to do what dropping files or double-clicking the area does.
void setDropAreaAction(QWidget* dropArea, std::function<void()> activate);

} // namespace Accessibility
