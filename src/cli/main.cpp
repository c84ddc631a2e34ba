/*
 * Hands the command line to quorvel::cli::runProgram and exits with its result.
 */
#include "Commands.h"

int main(int argc, char** argv) { return quorvel::cli::runProgram(argc, argv); }
