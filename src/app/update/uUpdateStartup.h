#pragma once
// The one call the program makes for the update check.
class QWidget;

namespace tw {

// Call once the main window is shown (and translations are loaded). Starts the check in the
// background (nothing waits for it); when it finds a newer or a required version, it shows
// the dialog over the window, and when the dialog says start-up may not go on, it closes the
// window and quits the application. Off when TOMEWISE_NO_UPDATE_CHECK=1 or settings.ini says
// [Update] Check=0.
void StartUpdateCheckAfterShow(QWidget* window);

}  // namespace tw
