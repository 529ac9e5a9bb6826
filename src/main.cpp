/*
 * Hands the process arguments to parvello::run; main returns zero once that returns.
 */
#include "src/lib/run.h"

int main(int argc, char** argv) { parvello::run(argc, argv); }
