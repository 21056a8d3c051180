// Chains of heap blocks linked through their first word, as the envelope segments and the
// player window's lists keep them.
#pragma once

// Frees every block of the chain and leaves the head null.
void block_chain_free(void** head);
