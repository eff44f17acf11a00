#pragma once

#include "app/dialog.h"

struct WriteResult;

// The configuration dialog: the language, the four work-arounds, their explanations and the
// removal of the settings file. Every change is written to the file at the moment it is made.
class CConfigDlg : public CDialog {
public:
    explicit CConfigDlg(CWnd *parent = nullptr);

    // Brings the dialog of another running copy of the program to the front, or the question or
    // report it shows; false when there is none.
    static bool BringRunningToFront();

protected:
    BOOL OnInitDialog() override;
    // The remove button and Esc: ask, delete the file on Yes, close.
    void OnCancel() override;
    const MessageMap *GetMessageMap() const override;

private:
    struct Option;
    static const Option kOptions[4];
    static const Option &OptionOf(UINT control);

    void ApplyLanguage(int language);
    void ChooseLanguage(int chosen);
    void ShowLanguage(int language) const;
    bool Saved(const WriteResult &result) const;

    void OnLangGerman() { ChooseLanguage(0); }
    void OnLangEnglish() { ChooseLanguage(1); }
    void OnOptionClicked(UINT control);
    void OnInfoClicked(UINT button);
    Handled OnPaint();
    HICON OnQueryDragIcon() const { return icon; }
    void OnWarnUnreadable();

    HICON icon;
    int nosound;
    int pagesync;
    int trailbug;
    int highspeed;
    int language;
    // Why the settings file could not be read when the dialog opened, or ERROR_SUCCESS.
    DWORD readError = ERROR_SUCCESS;
};
