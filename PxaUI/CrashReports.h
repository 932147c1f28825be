#pragma once

class QWidget;

// The window's side of crash reports: the process-wide reporter installed
// first thing, and the offer to mail the reports earlier crashes left behind.
namespace CrashReports {

// Installs the crash reporter (reports go to the data folder's
// "CrashReports", with the settings file attached); a failure leaves the
// program running without crash reports.
void install();

// Offers to mail the waiting reports, if any, in one mail to the support
// address; No discards them. Removes reports offered more than 30 days ago.
void offerWaiting(QWidget* window);

} // namespace CrashReports
