#include "Commands.h"

// Placeholder until the insert command lands.
int quorvel::cli::runInsert(int, char**) { printUsage(); return 2; }
