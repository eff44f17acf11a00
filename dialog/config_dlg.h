#pragma once

#include "app/accessibility.h"
#include "app/dialog.h"
#include "hand_over.h"

#include <cstddef>
#include <optional>
#include <string>

struct Setting;
struct StoredSettings;
struct WriteResult;

// The configuration dialog: the language, the four work-arounds, their explanations and the
// removal of the settings file. Every change is written to the file at the moment it is made.
class CConfigDlg : public CDialog {
public:
    explicit CConfigDlg(CWnd *parent = nullptr);

    // The change that the copy which started this one as administrator could not write; it is
    // written as the dialog opens, as if clicked there.
    void TakeHandOver(const HandOver &change) { handOver = change; }

protected:
    BOOL OnInitDialog() override;
    // The remove button and Esc: ask, delete the file on Yes, close.
    void OnCancel() override;
    const MessageMap *GetMessageMap() const override;
    // The arrow keys on an option's check box or INFO button.
    bool PreTranslateMessage(const MSG &message) override;

private:
    struct Option;
    // Every work-around, one row each; the labels, the explanations and the rows of the message
    // map all come from here.
    static const Option kOptions[4];

    // Once the dialog is shown: the order of the layout, and what screen readers are told.
    void OnFinishOpening();
    // The idle work (idle_work.cpp): jobs a player cannot see, run at the ticks of one timer. Its
    // first ticks come as soon as nothing else waits, its later ones after a write and a pause.
    void StartIdleWork();
    void ProveAheadAfterPause();
    void OnIdleTimer();
    // The jobs: the screen-reader service, started once; the sweep of what ended writes left, once
    // at the same tick (SweepLeftovers); the proofs ahead, one state at each tick after it.
    void StartScreenReaderService();
    void ProveAhead();
    // Puts the controls in the order of the layout, for Tab and for screen readers, closes the
    // arrow keys' groups and has the INFO buttons tell the dialog of their focus.
    void ArrangeForKeyboard() const;
    // The control that an arrow key on `from` moves to: the next or previous one of its column.
    HWND NextInColumn(HWND from, bool previous) const;
    // The focus rectangle of a 9-unit INFO button would run through its letters: the button draws
    // none, and the dialog draws one around it.
    LRESULT OnInfoCustomDraw(const NMHDR &header);
    Handled OnUpdateUiState() const;
    // The INFO button that has the focus, or 0.
    UINT FocusedInfoButton() const;
    void OnInfoFocusChanged(UINT id) const;
    RECT InfoFocusRectangle(UINT id) const;
    void ApplyLanguage(int language);
    // What a screen reader says beyond the controls' texts, in the dialog's language: which option
    // an INFO button explains, the explanation of each check box, the version without its line
    // break; and that the info panel is read when it changes.
    void DescribeForScreenReaders();
    void OnDestroy() { accessible.Clear(); }
    // Stores the language and relabels the dialog, or leaves both as they were if it cannot.
    void SwitchLanguage(int chosen);
    void CheckLanguageButton(int language) const;
    // Writes a setting and shows what the file holds then; a write that does not reach the file is
    // reported to the player in the dialog's language, and false returned.
    bool StoreSetting(const Setting &setting, int value);
    void ShowStored(const StoredSettings &stored);
    void KeepFocusOffUncheckedLanguage() const;
    // What went wrong (a base text number) in the dialog's language, the place that stopped it
    // where that is not the settings file, then the reason.
    std::wstring FaultText(UINT text, DWORD error, const std::string &place = {}) const;
    // A box with that text.
    void ReportFault(UINT text, DWORD error, const std::string &place = {}) const;
    // The report of a write refused for want of rights that a start as administrator would give,
    // with the offer of that start, to which the change is handed over. Taken, it ends this dialog
    // once the other copy is on its way.
    void OfferStartAsAdministrator(const WriteResult &refused, const Setting &setting, int value);
    void OnHandOver();
    void OnLangGerman() { SwitchLanguage(0); }
    void OnLangEnglish() { SwitchLanguage(1); }
    template <size_t row> void OnOptionClicked();
    template <size_t row> void OnInfoClicked();
    Handled OnPaint();
    Handled PaintInfoFocus() const;
    HICON OnQueryDragIcon() const { return icon; }
    void OnWarnUnreadable();

    HICON icon;
    CAccessibleText accessible;
    // Whether the INFO buttons leave their focus rectangle to the dialog.
    bool infoFocusOutside = false;
    int nosound;
    int pagesync;
    int trailbug;
    int highspeed;
    int language;
    // Why the settings file could not be read when the dialog opened, or ERROR_SUCCESS.
    DWORD readError = ERROR_SUCCESS;
    std::optional<HandOver> handOver;
};
