// The start-up check of the hook tables: the tables through which lower folders call up into the
// windows and the program. Each is filled once at start-up by the module that owns the layer
// above; a slot the program calls that is still empty is a fault of the start-up, logged as an
// error ("start-up: hook table <table> has no <slot>") instead of failing quietly later.
#pragma once
#include <initializer_list>

// One slot of a table: its name and whether it holds a function.
struct HookSlot {
  const char* name;
  bool filled;
};

// Logs an error for each empty slot of the table; answers how many there were.
int hook_table_check(const char* table, std::initializer_list<HookSlot> slots);
// Checks every table the program fills at start-up; answers the number of empty slots.
int hook_tables_check();
