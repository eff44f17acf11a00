#include "win_app.h"

#include <cstdlib>

// The C++ runtime's own terminate handler prints the type of the exception that ended the program
// and brings the whole demangler with it, which would make up half of this program's size. A
// program without a console has nowhere to print, so ending is all it does.
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
} // namespace __gnu_cxx

// The process entry of a program built on the framework; its own code is the global
// application object.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return AfxWinMain();
}
