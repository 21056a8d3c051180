// The program tamlo.
#include "app/program_run.h"

int main(int argc, char** argv) { return tamlo_main(argc, argv); }
