// The class tag of the active video digitizer: the record registered on 'VDIG' whose info block
// is the one capture clients attach to.
#pragma once
#include "foundation/tag.h"

// 0 when no digitizer is active or its record is not registered.
Tag vdigi_active_tag();
