// A long seeded run of clicks and keys through the dialog, each checked against a model of what it
// should do: the options, the languages, the INFO buttons, Tab and Space (which on OK ends the
// dialog and on the remove button asks, and on Yes removes the file). Every ended dialog is opened
// again on what the file then holds.
#include "resources/resource.h"

#include "dialog_view.h"
#include "random_settings_file.h"
#include "seed.h"
#include "settings_file.h"

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

// KASTRU_SEED and KASTRU_ACTIONS replay another run.
constexpr uint32_t kSeed = 1998;
constexpr int kActions = 1200;
constexpr int kCheckpointEvery = 100;
// Private memory may settle in the first quarter of the run (under Wine 10 it takes a step of
// half a megabyte once, after some 200 actions), but must not keep growing after it.
constexpr SIZE_T kMemoryGrowthAllowed = 256 * 1024;

uint32_t Seed()
{
    return SeedOr(kSeed);
}

int Actions()
{
    const char *actions = std::getenv("KASTRU_ACTIONS");
    return actions ? std::atoi(actions) : kActions;
}

const int kRadio[2] = {IDC_LANG_GERMAN, IDC_LANG_ENGLISH};

// What the dialog and the file should show.
struct Model {
    // The file line by line: up to our section's header, our keys in file order, the rest.
    bool fileExists = false;
    std::vector<std::string> head;
    std::vector<std::pair<std::string, int>> keys;
    std::vector<std::string> tail;

    int language = 1;
    int options[4] = {};
    int info = -1; // the prompt, or the row whose explanation is shown
    int focus = IDOK;

    int Stored(const std::string &key, int fallback) const
    {
        for (const auto &[name, value] : keys) {
            if (name == key)
                return value;
        }
        return fallback;
    }

    void Write(const std::string &key, int value)
    {
        if (!fileExists) {
            fileExists = true;
            head = {"[DirectX Errors]"};
        }
        for (auto &[name, stored] : keys) {
            if (name == key) {
                stored = value;
                return;
            }
        }
        keys.emplace_back(key, value);
    }

    void Remove() { *this = Model{false, {}, {}, {}, language}; }

    void Open()
    {
        language = Stored("language", 1) != 0 ? 1 : 0;
        for (size_t i = 0; i < std::size(kOptionControls); ++i)
            options[i] = Stored(kOptionControls[i].key, kOptionControls[i].fallback) != 0 ? 1 : 0;
        info = -1;
        focus = IDOK;
    }

    std::string Bytes() const
    {
        std::string bytes;
        for (const std::string &line : head)
            bytes += line + "\r\n";
        for (const auto &[name, value] : keys)
            bytes += name + "=" + std::to_string(value) + "\r\n";
        for (const std::string &line : tail)
            bytes += line + "\r\n";
        return bytes;
    }

    // The tab stops in order, as the layout has them; the selected language is the one of its group.
    int NextTabStop() const
    {
        std::vector<int> order = {IDOK, IDCANCEL, kRadio[language]};
        for (const OptionControls &option : kOptionControls)
            order.insert(order.end(), {option.infoButton, option.checkBox});
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i] == focus)
                return order[(i + 1) % order.size()];
        }
        return IDOK;
    }
};

enum class Kind { ClickOption, ClickLanguage, ClickInfo, Tab, Space };

struct Action {
    Kind kind;
    int index = 0;
};

std::string Describe(const Action &action)
{
    switch (action.kind) {
    case Kind::ClickOption: return std::string("click ") + kOptionControls[action.index].key;
    case Kind::ClickLanguage: return action.index ? "click English" : "click Deutsch";
    case Kind::ClickInfo: return std::string("click INFO of ") + kOptionControls[action.index].key;
    case Kind::Tab: return "Tab";
    default: return "Space";
    }
}

// Mostly the same odds wherever the focus is; on OK and on the remove button Space comes more
// often, so that the run also ends dialogs, asks the removal question and removes the file.
Action PickAction(Random &random, int focus)
{
    if ((focus == IDOK || focus == IDCANCEL) && random.Percent(30))
        return {Kind::Space};
    const uint32_t roll = random.Below(100);
    if (roll < 28)
        return {Kind::ClickOption, static_cast<int>(random.Below(4))};
    if (roll < 40)
        return {Kind::ClickLanguage, static_cast<int>(random.Below(2))};
    if (roll < 55)
        return {Kind::ClickInfo, static_cast<int>(random.Below(4))};
    if (roll < 82)
        return {Kind::Tab};
    return {Kind::Space};
}

// What an action does to the model, for the ones that leave the dialog open. Space on OK or on the
// remove button is handled by the run.
void Apply(Model &model, const Action &action)
{
    switch (action.kind) {
    case Kind::ClickOption: {
        int &option = model.options[action.index];
        option = 1 - option;
        model.Write(kOptionControls[action.index].key, option);
        model.focus = kOptionControls[action.index].checkBox;
        break;
    }
    case Kind::ClickLanguage:
        model.Write("language", action.index);
        model.language = action.index;
        model.info = -1;
        model.focus = kRadio[action.index];
        break;
    case Kind::ClickInfo:
        model.info = action.index;
        model.focus = kOptionControls[action.index].infoButton;
        break;
    case Kind::Tab: model.focus = model.NextTabStop(); break;
    case Kind::Space:
        for (int i = 0; i < 4; ++i) {
            if (model.focus == kOptionControls[i].checkBox)
                Apply(model, {Kind::ClickOption, i});
            else if (model.focus == kOptionControls[i].infoButton)
                Apply(model, {Kind::ClickInfo, i});
        }
        if (model.focus == kRadio[model.language])
            Apply(model, {Kind::ClickLanguage, model.language});
        break;
    }
}

SIZE_T PrivateMemory()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
    return counters.PagefileUsage;
}

class LongUse : public SettingsFileTest {
protected:
    // One dialog, planned against `planned`, then run against `live`: each step checks what the
    // step before it did, then acts. Steps hold no more than an index, so that the run's own
    // memory does not grow with the length of a dialog.
    void RunDialog();
    void Step(size_t index);
    void Perform(const Action &action) const;
    void ExpectAsModelled(const Model &model) const;
    static void ExpectFileAsModelled(const Model &model);
    bool Failed() const { return FailuresSoFar() > 0; }

    struct Planned {
        Action action;
        int number = 0;    // the action's number in the run, or 0 for the closing OK
        bool ends = false; // Space on OK, or on the remove button answered with a removal or No
        bool asks = false; // Space on the remove button
        bool yes = false;
    };

    Random random{Seed()};
    int actions = Actions();
    int done = 0;
    int dialogs = 0;
    int removals = 0;
    int removalsWithoutFile = 0;
    Model planned;
    Model live;
    std::vector<Planned> plan;
    std::vector<DialogDriver::Step> steps;
    std::deque<std::string> recent; // the last actions, for a failure message
    std::vector<SIZE_T> memory;
    mutable DialogDriver driver;
};

void LongUse::Perform(const Action &action) const
{
    switch (action.kind) {
    case Kind::ClickOption: driver.Click(kOptionControls[action.index].checkBox); break;
    case Kind::ClickLanguage: driver.Click(kRadio[action.index]); break;
    case Kind::ClickInfo: driver.Click(kOptionControls[action.index].infoButton); break;
    case Kind::Tab: driver.Key(VK_TAB); break;
    case Kind::Space: driver.Key(VK_SPACE); break;
    }
}

void LongUse::ExpectAsModelled(const Model &model) const
{
    const Shown shown = ReadShown(driver);
    EXPECT_EQ(shown.language, model.language);
    for (size_t i = 0; i < std::size(kOptionControls); ++i)
        EXPECT_EQ(shown.options[i], model.options[i] != 0) << kOptionControls[i].key;
    EXPECT_EQ(shown.info, model.info < 0 ? ExpectedText(IDS_INFO_PROMPT, model.language)
                                         : ExpectedText(kOptionControls[model.info].info, model.language));
    ExpectLabelsOf(driver, model.language);
    EXPECT_EQ(driver.FocusedId(), model.focus);
    ExpectFileAsModelled(model);
}

void LongUse::ExpectFileAsModelled(const Model &model)
{
    if (model.fileExists)
        EXPECT_EQ(settings_file::Read(), model.Bytes());
    else
        EXPECT_FALSE(settings_file::Exists());
}

void LongUse::RunDialog()
{
    planned.Open();
    live.Open();
    ++dialogs;
    plan.clear();
    for (bool ended = false; !ended;) {
        if (done == actions) {
            plan.push_back({{Kind::Tab}, 0, true});
            break;
        }
        Planned next{PickAction(random, planned.focus), ++done};
        if (next.action.kind == Kind::Space && planned.focus == IDOK) {
            next.ends = true;
        } else if (next.action.kind == Kind::Space && planned.focus == IDCANCEL) {
            next.asks = true;
            next.yes = random.Percent(50);
            // Yes without a file: the player is told, and the dialog stays.
            next.ends = !next.yes || planned.fileExists;
            removals += next.yes && planned.fileExists;
            removalsWithoutFile += next.yes && !planned.fileExists;
        } else {
            Apply(planned, next.action);
        }
        ended = next.ends;
        plan.push_back(next);
    }

    steps.clear();
    for (size_t i = 0; i < plan.size(); ++i) {
        steps.push_back([this, i] { Step(i); });
        if (plan[i].asks) {
            steps.push_back([this, i] {
                const auto box = driver.Answer(plan[i].yes ? IDYES : IDNO);
                EXPECT_TRUE(box && box->text == ExpectedText(IDS_REMOVE_CONFIRM, live.language))
                    << "not the removal question";
            });
            if (!plan[i].ends) {
                steps.push_back([this] {
                    const auto box = driver.Answer(IDOK);
                    EXPECT_TRUE(box && box->text == RemovalReport(ERROR_FILE_NOT_FOUND));
                });
            }
        }
    }
    const INT_PTR result = RunConfigDialog(driver, steps);
    if (Failed())
        return;
    const Planned &last = plan.back();
    EXPECT_EQ(result, last.asks ? IDCANCEL : IDOK);
    if (last.asks && last.yes) {
        planned.Remove();
        live.Remove();
    }
    ExpectFileAsModelled(live);
}

void LongUse::Step(size_t index)
{
    const Planned &step = plan[index];
    if (Failed()) {
        ::EndDialog(driver.dialog(), IDABORT);
        return;
    }
    ExpectAsModelled(live);
    if (step.number == 0) {
        driver.Click(IDOK);
        return;
    }
    if (step.number % kCheckpointEvery == 0)
        memory.push_back(PrivateMemory());
    recent.push_back(std::to_string(step.number) + ": " + Describe(step.action));
    if (recent.size() > 12)
        recent.pop_front();
    Perform(step.action);
    if (!step.ends && !step.asks)
        Apply(live, step.action);
}

TEST_F(LongUse, EveryClickAndKeyDoesWhatTheModelSaysAndMemoryDoesNotGrow)
{
    planned.fileExists = true;
    planned.head = {"; set up by hand for a long evening", "[Video]", "mode=640x480", "[DirectX Errors]"};
    planned.keys = {{"language", 0}, {"trailbug", 1}};
    planned.tail = {"[Sound]", "volume=80"};
    live = planned;
    settings_file::Write(planned.Bytes());

    while (done < actions && !Failed())
        RunDialog();

    if (Failed()) {
        std::string last;
        for (const std::string &line : recent)
            last += "\n  " + line;
        ADD_FAILURE() << "seed " << Seed() << " failed in dialog " << dialogs
                      << "; replay with KASTRU_SEED=" << Seed() << " KASTRU_ACTIONS=" << actions
                      << "; the last actions:" << last;
        return;
    }
    std::printf("%d actions in %d dialogs, %d removals, %d removals without a file; private memory at each "
                "checkpoint (KB):",
                done, dialogs, removals, removalsWithoutFile);
    for (const SIZE_T bytes : memory)
        std::printf(" %lu", static_cast<unsigned long>(bytes / 1024));
    std::printf("\n");
    ASSERT_GE(memory.size(), 4u);
    const SIZE_T settled = *std::max_element(memory.begin(), memory.begin() + memory.size() / 4);
    EXPECT_LE(memory.back(), settled + kMemoryGrowthAllowed) << "memory grew over the run";
}

} // namespace
