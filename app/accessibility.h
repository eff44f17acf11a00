#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct IAccPropServices;

// What a screen reader says of a control beyond its text: a name in place of the text, a
// description, and that changes of its text are read as they come (a live region). They are set
// through the system's annotation service (oleacc, from Windows XP on); where there is none, the
// controls keep what their texts say. The service and the event function are looked up as the
// program runs, so that it still starts on Windows 95, which has neither. Loading the service
// (ole32, and oleacc through it) takes longer than showing a dialog: it is loaded by Start, not
// on construction, so that a dialog can be on the screen first.
class CAccessibleText {
public:
    CAccessibleText() = default;
    ~CAccessibleText();
    CAccessibleText(const CAccessibleText &) = delete;
    CAccessibleText &operator=(const CAccessibleText &) = delete;

    // Connects to the annotation service; until then, and where there is none, the calls below do
    // nothing.
    void Start();
    bool Started() const { return started_; }

    // Each tells screen readers of the change, since a reader may have read the control already.
    void SetName(HWND control, const std::wstring &name);
    void SetDescription(HWND control, const std::wstring &description);
    // A polite live region: a reader says its new text when it is told of a change, without
    // moving the focus there.
    void MarkLive(HWND control);
    // Takes every annotation off again; while the controls still exist, as the service asks.
    void Clear();

    // Tells screen readers that the control's text has changed.
    static void NotifyTextChanged(HWND control);
    // Tells screen readers that the window's children stand in a new order.
    static void NotifyReordered(HWND window);

private:
    void Annotate(HWND control);

    bool started_ = false;
    HMODULE ole32_ = nullptr;
    bool comStarted_ = false;
    IAccPropServices *services_ = nullptr;
    std::vector<HWND> annotated_;
};
