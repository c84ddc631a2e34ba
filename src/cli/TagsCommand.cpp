#include "Commands.h"

// Placeholder until the tags command lands.
int quorvel::cli::runTags(int, char**) { printUsage(); return 2; }
