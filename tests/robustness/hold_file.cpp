// Holds a file open without sharing, as a running game might, until told to let go:
//   hold_file PATH READY_EVENT RELEASE_EVENT
#include <windows.h>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    const HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
    if (!ready || !release)
        return 1;
    SetEvent(ready);
    // Never longer than a test may take, should the test die before it lets go.
    WaitForSingleObject(release, 120000);
    CloseHandle(file);
    return 0;
}
