// Dropping an elevated effective user for the run and taking it back at the very end.
#pragma once
#include "foundation/status.h"

Status drop_privileges();
void restore_privileges();
