// The program's entry: the whole life of the process (see program_run.cpp). Answers 0.
#pragma once

int tamlo_main(int argc, char** argv);
