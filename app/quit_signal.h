// The request to quit from outside: SIGTERM only records that it came, and the main window's
// task turns it into the ordinary quit sequence on the main loop, so that the window layout is
// saved, the user is asked about unsaved scenes and the modules end in order.
#pragma once

// Installs the handler (once per run) and puts the previous one back.
void quit_signal_install();
void quit_signal_restore();
// Whether a SIGTERM came since the last call; clears the record.
bool quit_signal_take();
