// rq71-info: the former name of "rq71 info", kept for scripts that use it.
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
    std::vector<char*> args{argv[0], const_cast<char*>("info")};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    return rq71::cli::run(static_cast<int>(args.size()), args.data(), "rq71-info");
}
