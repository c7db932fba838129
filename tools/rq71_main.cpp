// rq71: a command for every reader command; see rq71 --help.
#include "cli/cli.h"

int main(int argc, char** argv) { return rq71::cli::run(argc, argv, "rq71"); }
