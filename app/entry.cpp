#include "win_app.h"

// The process entry of a program built on the framework; its own code is the global
// application object.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return AfxWinMain();
}
