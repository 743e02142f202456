// Message boxes with the product caption, and bringing the program's window
// to the front. UI thread only.
#pragma once

#include <QString>

class QWidget;

namespace qnb {

// Application-modal box with a warning icon and one OK button.
void ShowWarning(QWidget* owner, const QString& text);

// Application-modal box with a question icon, Yes and No; true for Yes.
bool AskYesNo(QWidget* owner, const QString& text);

// Restores the main window when minimized, then raises and activates it.
void BringApplicationToFront(QWidget* mainWindow);

// Raises and activates the window (used when the splash closes); false when
// there is no window to show.
bool ForceForegroundWindow(QWidget* window);

// "\r\n" line breaks of the program's texts as Qt shows them.
QString BoxText(const QString& text);

}  // namespace qnb
