#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("usage: parcelix-cli COMMAND [ARGS]\n\nPacks files into encrypted Parcelix packages (.pxa).");
        return 0;
    }
    std::fputs("parcelix-cli: error: no command given (try --help)\n", stderr);
    return 2;
}
