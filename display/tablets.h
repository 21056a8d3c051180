// XInput tablets as the display connection knows them: the search at display start and the
// closing of the open devices at display end.
#pragma once

// Finds the tablets; a retry does nothing while tablets are known.
void xinput_find(int retry);
// Closes every open tablet device (unless tablets are switched off) and forgets them.
void tablets_close();
