// Services the application shell calls that later parts of the program build: the Movies
// dialog and the save reminder. Until they exist each logs that it is not
// available and answers so (the windows also tell the user in a message window); none pretends
// to have done its work.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MovieRecord;

// The window the main window opens: answers 8 (nothing opened).
Status movies_dialog_open();
// Reminds the user of scenes modified longer ago than the reminder interval.
void save_reminder_check();
