// What the movie database needs of the message windows before they exist: a numbered message
// for the user, possibly with two texts put into its "%s" places, and the exit question with
// its countdown. Until the message windows are built the message is written to the log as an
// error, and the exit question counts as shown.
#pragma once
#include <cstdint>

void message_show(uint32_t number);
void message_show_user(uint32_t number, const char* first, const char* second);
