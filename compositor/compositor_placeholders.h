// What the compositor needs of parts not built yet: frame rendering. It stands in honestly: it
// does nothing and says so once in the log.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// Composes nothing yet; answers 0.
Status render_frame(CompositorContext* context);
