// A bare C++ program, for korvan-tool's start-up to be measured beside: it
// links the C++ library as the tool does, keeps its arguments in standard
// strings and writes one line.
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv, argv + argc);
    std::fputs((arguments.back() + "\n").c_str(), stdout);
    return 0;
}
