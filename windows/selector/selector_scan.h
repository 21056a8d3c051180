// The folder scan of a file selector window in steps: the command that changes the folder makes
// the first step itself, so that a folder of a few hundred entries is listed at once; a bigger
// one goes on a part per idle poll of the window, its lists usable and in their final order
// after every step, a gauge in the button row showing how far the scan has come.
#pragma once
#include <cstdint>

struct SelectorWindowRecord;

// Begins a scan of the request's folder and makes its first step; the lists show what it made.
void selector_scan_start(SelectorWindowRecord* window, int keep_cursor);
// The window's idle poll: the next step of the scan under way (none: the polls stop).
void selector_scan_poll(SelectorWindowRecord* window);
// The scan's gauge, placed in the rect while a scan is under way and left out otherwise.
void selector_scan_gauge_place(SelectorWindowRecord* window, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2);
