// Writes the site's layout.js (layoutScript) to the file named by its
// argument; run under node when the site is built.
#include "web/WebLayout.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvan-web-layout OUTPUT\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << korvan::web::layoutScript();
    out.close();
    if (!out) {
        std::fprintf(stderr, "korvan-web-layout: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
