// Replacing and removing single records of an attribute chain in place, for the sound records
// that are rewritten (sections, markers). A link is the handle word that names the record: the
// chain holder's word or the previous record's next field.
#pragma once
#include <cstdint>

#include "scene/attribute_chain.h"

// A new record of size data bytes in the old one's place, with its tag, subtag and flags; the
// old one is freed. Null (the old record kept) when memory runs out.
AttributeRecord* attribute_replace(MemHandle* link, uint32_t size);
// Unlinks the record the link names and frees it.
void attribute_unlink(MemHandle* link);
