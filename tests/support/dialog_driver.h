#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CDialog;
class CWinApp;

// What a message box showed before the test answered it.
struct SeenMessageBox {
    HWND owner = nullptr;
    std::wstring caption;
    std::wstring text;
    HICON icon = nullptr;
    std::vector<int> buttons;
    // The button drawn as the default, which Enter presses; 0 if none is.
    int defaultButton = 0;
};

// Runs a dialog modally and drives it with a script. Each step runs from a thread timer inside
// whichever modal loop is current (the dialog's own or a message box's), and only once that loop
// has handled everything the step before posted: the platform makes timer messages wait until
// the queue is otherwise empty.
class DialogDriver {
public:
    using Step = std::function<void()>;

    // Runs the dialog to its end and returns its result: on its own, or as the main window of `app`
    // when the test needs one. A dialog or message box still open after the last step is a test
    // failure and is closed.
    INT_PTR Run(CDialog &dialog, std::vector<Step> steps, CWinApp *app = nullptr);

    HWND dialog() const { return dialog_; }
    HWND Item(int id) const { return ::GetDlgItem(dialog_, id); }

    // A click as the button gets it from the mouse, through the queue.
    void Click(int id) const;
    // A key pressed and released on the focused control, through the dialog manager.
    void Key(UINT vk) const;

    std::wstring Text(int id) const;
    bool Checked(int id) const;
    int FocusedId() const;

    // The message box that is open now, or nothing.
    std::optional<SeenMessageBox> OpenMessageBox() const;
    // Reads the open message box and presses one of its buttons.
    std::optional<SeenMessageBox> Answer(int button) const;

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    void NextStep();
    std::optional<HWND> FindMessageBox() const;

    CDialog *dialogObject_ = nullptr;
    HWND dialog_ = nullptr;
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool running_ = false;
    UINT_PTR timer_ = 0;
};

std::wstring WindowText(HWND window);
