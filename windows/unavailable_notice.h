// A window the user asked for that this build does not have yet: said in an information
// message window and logged, so that nothing pretends to have opened.
#pragma once

struct MessageRequest;

// Logs the text as a remark and shows it in a message window (only logged without the windows).
void unavailable_notice(const char* what);
// The same for any information; with a list, the window is linked into it.
void information_notice(const char* text, MessageRequest** list);
