#include "texts/texts.h"

#include "resources/resource.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kGerman = 0;
constexpr int kEnglish = 1;

// Every text by number, as the player reads it. The letters beyond ASCII are escaped so that
// this table does not depend on how the compiler reads the file.
constexpr struct {
    UINT number;
    const wchar_t *text;
} kTexts[] = {
    {1, L"WavrelConfig v2.1 07-05-1998\n"},
    {2,
     L"Dieses Programm dient zur Konfiguration aller Spiele von Wavrel. Benutzten Sie es, wenn beim "
     L"Ablauf eines Spieles Fehler auftreten.\nMehr Infos unter info@wavrel.example oder www.wavrel.example"},
    {3, L"Use this program to configure all Wavrel games, if you have a problem with one of our products.\n"
        L"For more Information contact info@wavrel.example or www.wavrel.example"},
    {4, L"Sprache"},
    {5, L"Language"},
    {6, L"High Priority Mode"},
    {7, L"High Priority Mode"},
    {8, L"Je  nach Rechnerkonfiguration kann das Spiel in normaler Einstellung zu langsam laufen - und "
        L"dadurch ruckeln. In vielen F\u00e4llen hilft hier ein Wechseln zum \"High Priority Mode\", welcher "
        L"alle anderen Prozesse blockiert."},
    {9,
     L"On some system configurations the game runs too slow in the \"Normal Priority Mode\". That problem "
     L"can often be solved by selecting \"High Priority Mode\", which disables the multitasking environment "
     L"during the game."},
    {10, L"Pageflipping direkt regulieren."},
    {11, L"Pageflipping via game."},
    {12,
     L"Bei einigen DirectX Treibern funktioniert das Pageflipping nicht richtig. Das Spiel wird dann nicht "
     L"mehr synchronisiert und l\u00e4uft somit zu schnell. In diesem Fall kann die Einstellung "
     L"\"Pageflipping direkt regulieren\" Abhilfe schaffen."},
    {13,
     L"Some DirectX drivers do not handle the pageflipping correctly. This causes the game to run too quick "
     L"and can only be solved by using \"Pageflipping via game\"-mode."},
    {14, L"Keine Soundkarte installiert."},
    {15, L"No Soundhardware installed."},
    {16,
     L"Bei Systemen ohne Soundkarte kann es zu Abst\u00fcrzen kommen, wenn trotz fehlender Soundkarte eine "
     L"identifiziert wird. Mit dieser Funktion kann der Sound von Hand abgestellt werden."},
    {17,
     L"If you have no sounddevice and the program crashes during the soundinitialisation, you can disable "
     L"the sound manually."},
    {18, L"Alternativer Grafikaufbau."},
    {19, L"Alternative GFX-Output (Trailbug)."},
    {20,
     L"Wenn Grafiken 'Spuren' hinterlassen, da der Hintergrund nicht richtig wiederhergestellt wird, sollte "
     L"diese Funktion ausgew\u00e4hlt werden."},
    {21, L"If the sprites draw 'Trails' on the screen and the background will not be restored correctly. "
         L"Activate this option to solve the problem."},
    {22, L"Optionen"},
    {23, L"Options"},
    {24, L"Dr\u00fccken Sie einen der Info-Schalter, um hier mehr Informationen \u00fcber die entsprechende "
         L"Option zu erhalten."},
    {25, L"Press one of INFO-Buttons, to read more about the function of the option."},
    {26, L"l\u00f6sche dxerror.ini"},
    {27, L"remove dxerror.ini"},
    {28, L"Sind Sie sicher, da\u00df Sie die dxerror.ini l\u00f6schen wollen?\nWavrel Applikationen laufen "
         L"danach eventuell nicht mehr korrekt!"},
    {29, L"Are you sure, that you want to delete the dxerror.ini file?"},
    {30, L"Die Einstellung konnte nicht in c:\\dxerror.ini gespeichert werden."},
    {31, L"The setting could not be saved to c:\\dxerror.ini."},
    {32, L"Die Datei c:\\dxerror.ini kann nicht gelesen werden. Dieses Fenster zeigt daher die "
         L"Standardeinstellungen, nicht den Inhalt der Datei."},
    {33,
     L"c:\\dxerror.ini cannot be read. What this dialog shows are the defaults, not what the file holds."},
    {34, L"Die Datei ist so aufgebaut, dass dieses Programm die Einstellung darin nicht f\u00fcr die Spiele "
         L"lesbar \u00e4ndern kann. Die Datei wurde nicht ver\u00e4ndert."},
    {35,
     L"The file has a form in which this program cannot change the setting so that the games read it. The "
     L"file was left as it was."},
    {36, L"Dieses Programm als Administrator neu starten? Windows fragt vorher nach; dann speichert das neue "
         L"Fenster diese Einstellung. \u201eNein\u201c l\u00e4sst alles, wie es war."},
    {37, L"Start this program again as administrator? Windows asks first; then the new window saves this "
         L"setting. No leaves everything as it was."},
    {38, L"Gescheitert an:"},
    {39, L"Stopped at:"},
};

TEST(TextTable, EveryTextComesBackExactly)
{
    for (const auto &t : kTexts) {
        EXPECT_EQ(LoadText(t.number), t.text) << "text " << t.number;
    }
}

TEST(TextTable, AbsentNumbersGiveEmptyTexts)
{
    const struct {
        const char *what;
        UINT number;
    } cases[] = {
        {"unused number in a block that holds texts", 0},
        {"number in a block that holds none", 100},
        {"highest number", 0xFFFF},
        {"number that is text 2 when cut to 16 bits", 0x10002},
        {"largest number", 0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LoadText(c.number), L"") << c.what;
    }
}

TEST(TextLookup, GermanTakesTheBaseNumberEnglishTheNext)
{
    const UINT bases[] = {IDS_DESCRIPTION,    IDS_LANGUAGE_CAPTION, IDS_HIGHSPEED_LABEL, IDS_HIGHSPEED_INFO,
                          IDS_PAGESYNC_LABEL, IDS_PAGESYNC_INFO,    IDS_NOSOUND_LABEL,   IDS_NOSOUND_INFO,
                          IDS_TRAILBUG_LABEL, IDS_TRAILBUG_INFO,    IDS_OPTIONS_CAPTION, IDS_INFO_PROMPT,
                          IDS_REMOVE_BUTTON,  IDS_REMOVE_CONFIRM,   IDS_WRITE_FAILED,    IDS_READ_FAILED,
                          IDS_FILE_FORM,      IDS_RESTART_AS_ADMIN, IDS_STOPPED_AT};
    for (UINT base : bases) {
        EXPECT_EQ(LoadText(base, kGerman), kTexts[base - 1].text) << "base " << base;
        EXPECT_EQ(LoadText(base, kEnglish), kTexts[base].text) << "base " << base;
    }
}

TEST(TextLookup, WhatThePlayerSeesInEachLanguage)
{
    const struct {
        UINT base;
        int language;
        std::wstring text;
    } cases[] = {
        {IDS_VERSION, kGerman, L"WavrelConfig v2.1 07-05-1998\n"},
        {IDS_VERSION, kEnglish, L"WavrelConfig v2.1 07-05-1998\n"},
        {IDS_PAGESYNC_LABEL, kGerman, L"Pageflipping direkt regulieren."},
        {IDS_PAGESYNC_LABEL, kEnglish, L"Pageflipping via game."},
        {IDS_REMOVE_BUTTON, kGerman, L"l\u00f6sche dxerror.ini"},
        {IDS_REMOVE_BUTTON, kEnglish, L"remove dxerror.ini"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LoadText(c.base, c.language), c.text) << "base " << c.base << ", language " << c.language;
    }

    // The German question has a second line; the English one is a single sentence.
    const std::wstring german = LoadText(IDS_REMOVE_CONFIRM, kGerman);
    EXPECT_EQ(german.substr(german.find(L'\n') + 1),
              L"Wavrel Applikationen laufen danach eventuell nicht mehr korrekt!");
    EXPECT_EQ(LoadText(IDS_REMOVE_CONFIRM, kEnglish).find(L'\n'), std::wstring::npos);
}

TEST(TextLookup, LanguagesThatReachNoNumberGiveEmptyTexts)
{
    EXPECT_EQ(LoadText(IDS_DESCRIPTION, -3), L"");
    EXPECT_EQ(LoadText(IDS_DESCRIPTION, 0x10000), L"") << "would be text 2 when cut to 16 bits";
    EXPECT_EQ(LoadText(0xFFFFFFFF, 3), L"") << "would be text 2 when cut to 32 bits";
}

// CMakeLists.txt runs this program a second time with Wine in a Russian locale and names the ANSI
// code page it expects; there the texts above must come back just the same.
TEST(TextsOnACodePageWithoutUmlauts, TheLocaleTookEffect)
{
    char expected[8];
    if (!GetEnvironmentVariableA("KASTRU_ANSI_CODE_PAGE", expected, sizeof expected)) {
        GTEST_SKIP() << "runs only in the Russian locale";
    }
    ASSERT_EQ(GetACP(), std::stoul(expected));

    // Through this code page the German letters would be lost.
    char narrow[8];
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, 0, L"\u00e4\u00f6\u00fc\u00df", 4, narrow, sizeof narrow, nullptr, &lost);
    EXPECT_TRUE(lost);
}

} // namespace
