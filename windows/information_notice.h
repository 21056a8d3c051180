// An information for the user: said in an information message window and logged.
#pragma once
#include <cstdint>

struct MessageRequest;

// Logs the numbered text as a remark and shows it in a message window (only logged without the
// windows), looked up in the present language when the window is built; with a list, the window
// is linked into it.
void information_notice_id(uint32_t text_id, MessageRequest** list);
