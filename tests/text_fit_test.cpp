// No text of the dialog is cut: every label, caption and explanation fits its control, laid out
// in the control's own font, in both languages; and the dialog grows with the display's scale, its
// font as large as its points ask for there. The session's scale is KASTRU_DPI (96 unless set); the
// test runs in the common session and in ones at 144, 168 and 192 DPI.
#include "app/system.h"
#include "resources/resource.h"

#include "dialog_view.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>

namespace {

std::string Utf8(const std::wstring &text)
{
    std::string bytes(text.size() * 3 + 1, '\0');
    bytes.resize(static_cast<size_t>(
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(),
                              static_cast<int>(bytes.size()), nullptr, nullptr)));
    return bytes;
}

int ExpectedDpi()
{
    char value[16] = {};
    return ::GetEnvironmentVariableA("KASTRU_DPI", value, sizeof value) ? std::atoi(value) : 96;
}

int ScreenDpi()
{
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

// The template's font size, in points.
constexpr int kDialogPoints = 8;

// The height of a window's font without its internal leading: what a font of so many points has
// at the display's scale.
int CharacterHeight(HWND window)
{
    const HDC dc = ::GetDC(window);
    const HGDIOBJ previous =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, previous);
    ::ReleaseDC(window, dc);
    return metrics.tmHeight - metrics.tmInternalLeading;
}

// The scale the dialog's font is made for in a player's prefix: the bitmap font's sizes reach that of
// 144 DPI; from 168 DPI on the font step points the dialog's font at a scalable one.
int FontDpi(int dpi)
{
    return dpi >= 168 ? dpi : std::min(dpi, 144);
}

std::wstring ClassOf(HWND control)
{
    wchar_t name[32] = {};
    ::GetClassNameW(control, name, 32);
    return name;
}

// A control's text as the control lays it out, and the room it has there, in pixels.
struct Fit {
    std::wstring text;
    std::wstring face;
    SIZE room;
    SIZE needed;

    bool Fits() const { return needed.cx <= room.cx && needed.cy <= room.cy; }
};

Fit Measure(HWND control)
{
    Fit fit{WindowText(control), {}, {}, {}};
    RECT client{};
    ::GetClientRect(control, &client);
    const HDC dc = ::GetDC(control);
    const HGDIOBJ previous =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(dc, LF_FACESIZE, face);
    fit.face = face;

    // What the control itself takes of its width: a push button's frame, with the outline it gets
    // as the default button; a box and a character's gap; a caption's indent from the frame's corners.
    // Heights are the whole client area: the top rows of a line are the font's internal leading.
    int taken = 0;
    UINT format = DT_SINGLELINE;
    const std::wstring kind = ClassOf(control);
    const LONG style = ::GetWindowLongW(control, GWL_STYLE);
    if (_wcsicmp(kind.c_str(), L"Static") == 0) {
        // Left-aligned, centred and right-aligned statics wrap their text at word breaks.
        const LONG type = style & SS_TYPEMASK;
        EXPECT_TRUE(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
            << "static " << ::GetDlgCtrlID(control) << " has a style this test does not know";
        format = DT_WORDBREAK | DT_EXPANDTABS;
    } else if (_wcsicmp(kind.c_str(), L"Button") != 0) {
        ADD_FAILURE() << "control " << ::GetDlgCtrlID(control) << " is a " << Utf8(kind)
                      << ", which this test does not know how to measure";
    } else {
        switch (style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            taken = 2 * (::GetSystemMetrics(SM_CXEDGE) + ::GetSystemMetrics(SM_CXBORDER));
            break;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: taken = ::GetSystemMetrics(SM_CXMENUCHECK) + metrics.tmAveCharWidth; break;
        case BS_GROUPBOX: taken = 2 * (metrics.tmAveCharWidth + ::GetSystemMetrics(SM_CXEDGE)); break;
        default:
            ADD_FAILURE() << "button " << ::GetDlgCtrlID(control) << " has a style this test does not know";
            break;
        }
    }
    fit.room = {client.right - taken, client.bottom};
    RECT laidOut{0, 0, fit.room.cx, fit.room.cy};
    ::DrawTextW(dc, fit.text.c_str(), -1, &laidOut, format | DT_CALCRECT);
    fit.needed = {laidOut.right, laidOut.bottom};

    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return fit;
}

struct Language {
    const char *name;
    int index; // kGerman or kEnglish
};

void PrintTo(const Language &language, std::ostream *out)
{
    *out << language.name;
}

class TextFit : public SettingsFileTest, public ::testing::WithParamInterface<Language> {
protected:
    void ExpectFits(HWND control) const
    {
        const Fit fit = Measure(control);
        EXPECT_TRUE(fit.Fits()) << GetParam().name << " \"" << Utf8(fit.text) << "\" (control "
                                << ::GetDlgCtrlID(control) << ") needs " << fit.needed.cx << " x "
                                << fit.needed.cy << " pixels in " << Utf8(fit.face) << ", has " << fit.room.cx
                                << " x " << fit.room.cy;
    }

    DialogDriver driver;
};

TEST_P(TextFit, EveryTextFitsItsControl)
{
    ASSERT_EQ(ScreenDpi(), ExpectedDpi()) << "the session does not run at the scale this test is for";
    settings_file::Write("[DirectX Errors]\r\nlanguage=" + std::to_string(GetParam().index) + "\r\n");

    std::set<std::wstring> explanations;
    std::vector<DialogDriver::Step> steps;
    steps.push_back([&] {
        // A bitmap font without the size falls back to a smaller one, and the whole dialog stays small.
        EXPECT_EQ(CharacterHeight(driver.dialog()), ::MulDiv(kDialogPoints, FontDpi(ScreenDpi()), 72))
            << "the dialog's font does not grow with the display's scale";
        int measured = 0;
        for (HWND child = ::GetWindow(driver.dialog(), GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            ExpectFits(child);
            ++measured;
        }
        EXPECT_GT(measured, 0);
        explanations.insert(driver.Text(IDC_INFO_TEXT));
    });
    for (const OptionControls &option : kOptionControls) {
        steps.push_back([&] { driver.Click(option.infoButton); });
        steps.push_back([&] {
            ExpectFits(driver.Item(IDC_INFO_TEXT));
            explanations.insert(driver.Text(IDC_INFO_TEXT));
        });
    }
    steps.push_back([&] { driver.Click(IDOK); });

    EXPECT_EQ(RunConfigDialog(driver, steps), IDOK);
    // The prompt and the four explanations: each INFO button showed a text of its own.
    EXPECT_EQ(explanations.size(), 5u);
}

struct Report {
    std::wstring text;
};

DWORD WINAPI ShowReport(void *report)
{
    ::MessageBoxW(nullptr, static_cast<Report *>(report)->text.c_str(), kDialogCaption,
                  MB_YESNO | MB_ICONEXCLAMATION);
    return 0;
}

// The reports the dialog gives, the longest of each kind, fit the message box that shows them.
// Each box runs on a thread of its own, as the dialog's would in its own modal loop.
TEST_P(TextFit, EveryReportFitsItsBox)
{
    const int language = GetParam().index;
    const std::wstring failed = ExpectedText(IDS_WRITE_FAILED, language) + L"\n\n";
    Report reports[] = {
        {failed + ExpectedText(IDS_FILE_FORM, language)},
        {failed + sys::ErrorText(ERROR_ACCESS_DENIED) + L"\n\n" +
         ExpectedText(IDS_RESTART_AS_ADMIN, language)},
        {ExpectedText(IDS_READ_FAILED, language) + L"\n\n" + sys::ErrorText(ERROR_SHARING_VIOLATION)},
        {ExpectedText(IDS_REMOVE_CONFIRM, language)},
    };
    for (Report &report : reports) {
        const HANDLE thread = ::CreateThread(nullptr, 0, ShowReport, &report, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        HWND text = nullptr;
        HWND box = nullptr;
        for (int tries = 0; tries < 1000 && !text; ++tries) {
            ::Sleep(5);
            box = ::FindWindowW(L"#32770", kDialogCaption);
            for (HWND child = box ? ::GetWindow(box, GW_CHILD) : nullptr; child;
                 child = ::GetWindow(child, GW_HWNDNEXT))
                text = WindowText(child) == report.text ? child : text;
        }
        EXPECT_NE(text, nullptr) << "no box shows the report";
        if (text)
            ExpectFits(text);
        if (box)
            ::PostMessageW(::GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
        EXPECT_EQ(::WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "the box did not close";
        ::CloseHandle(thread);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFit,
                         ::testing::Values(Language{"German", kGerman}, Language{"English", kEnglish}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
