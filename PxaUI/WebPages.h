#pragma once

// The Help menu's pages: the user's manual beside the program (or in the
// install prefix's share folder), the update check and the support page on
// the product's web site.
namespace WebPages {

void openManual();
// The update address carries the system's architecture and version and the
// program's version, so the page can tell whether a newer one fits.
void openUpdateCheck();
void openSupport();

} // namespace WebPages
