// Holds a file open without sharing, as a running game or a virus scanner might: prints "held" once
// it has the file, and lets go when its standard input ends or, when given, after that many
// milliseconds.
//   hold_file PATH [MILLISECONDS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

DWORD WINAPI ReadToTheEnd(void *)
{
    char buffer[64];
    DWORD read = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: hold_file PATH [MILLISECONDS]\n");
        return 2;
    }
    const HANDLE file = ::CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open %s: error %lu\n", argv[1], ::GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    const HANDLE input = ::CreateThread(nullptr, 0, &ReadToTheEnd, nullptr, 0, nullptr);
    ::WaitForSingleObject(input, argc == 3 ? std::strtoul(argv[2], nullptr, 10) : INFINITE);
    ::CloseHandle(file);
    return 0;
}
