// The gadget module 'BUTT': reference-counted start and end of the widget toolkit, which
// brings up the engine and polygon modules and takes the display's pixel aspect.
#pragma once
#include "foundation/status.h"

Status init_butt();
void exit_butt();
// Forgets the texts the toolkit keeps (fetched again in the new language).
void butt_texts_forget();

// A text the toolkit keeps: fetched by number on first use, forgotten by butt_texts_forget.
const char* butt_kept_text(int slot, unsigned number);
constexpr int kButtKeptTexts = 8;
