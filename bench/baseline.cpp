// The least program that does what Kastru.exe does on the path the benchmark measures: show the
// dialog from the same template, write one setting with the same profile function when its check
// box is clicked, and close on OK or the other button. It reads nothing, checks nothing and
// reports nothing.
#include <windows.h>

#include <commctrl.h>

#include "resources/resource.h"

namespace {

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_OPT_NOSOUND:
        WritePrivateProfileStringA("DirectX Errors", "nosound",
                                   IsDlgButtonChecked(dialog, IDC_OPT_NOSOUND) == BST_CHECKED ? "1" : "0",
                                   "c:\\dxerror.ini");
        return TRUE;
    case IDOK:
    case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // The manifest asks for version 6 of the common controls, which must be loaded before a
    // dialog can use them (Windows XP fails to create the dialog otherwise).
    InitCommonControls();
    return static_cast<int>(
        DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_CONFIG_DIALOG), nullptr, DialogProc, 0));
}
