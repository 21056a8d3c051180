// An information for the user: said in an information message window and logged.
#pragma once

struct MessageRequest;

// Logs the text as a remark and shows it in a message window (only logged without the windows);
// with a list, the window is linked into it.
void information_notice(const char* text, MessageRequest** list);
