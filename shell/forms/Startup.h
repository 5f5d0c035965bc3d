#pragma once
// The program's creation and end, as the main block runs them: the main
// window, then the device-link form (which builds the shared record and loads
// the settings), then the about box; the main window is shown. The program-level
// tests create and end the program through the same two calls.

// Creates FormR, FormRd and AboutBox in the current working folder (the
// program folder) and shows the main window. A QApplication must exist.
void CreateProgram();

// Ends the program's workers and deletes the three forms; the globals FormR,
// FormRd and AboutBox are null afterwards. Safe to call when nothing exists.
void DestroyProgram();
