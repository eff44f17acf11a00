// The dialog as a screen reader meets it: through oleacc's objects of its windows, the focus and
// change events of user32, and the annotations the program gives the system's annotation service.
// Wine's service keeps no annotation (each call answers E_NOTIMPL), so the test stands in for it:
// registered for this process, it takes what the program gives, and a control's name or
// description is the annotated one where there is one, as oleacc gives it from Windows XP on.
// Everything else a reader hears here comes from Wine's own oleacc and user32.
#include "resources/resource.h"

#include "dialog_view.h"
#include "settings_file.h"

#include <initguid.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Windows 8's, which the headers declare only for programs that need Windows 8.
constexpr DWORD kLiveRegionChanged = 0x8019;
// Looked up by value in PropertyName: an annotation the program gives under any other GUID would
// not be found by Number() with this one.
constexpr GUID kLiveSetting = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};

// GUID has no ordering, so the maps cannot be keyed by it directly; this turns a property into a
// string that serves as half of the key and also reads well in a failure message.
std::string PropertyName(const GUID &property)
{
    if (IsEqualGUID(property, PROPID_ACC_NAME))
        return "name";
    if (IsEqualGUID(property, PROPID_ACC_DESCRIPTION))
        return "description";
    if (IsEqualGUID(property, kLiveSetting))
        return "live setting";
    // Properties not listed above share this one key, so an annotation under one of them still
    // keeps Empty() false until it is cleared.
    return "another property";
}

// The annotation service: what the program annotated, by window and property. Only the
// properties a reader here asks for are kept; any other use fails the test.
class AnnotationService : public IAccPropServices, public IClassFactory {
public:
    // No value means that nothing was annotated or that it was cleared. That differs from an
    // annotated empty string, which ScreenReader::Read lets replace the name oleacc gave.
    std::optional<std::wstring> Text(HWND window, const GUID &property) const
    {
        const auto found = texts_.find({window, PropertyName(property)});
        return found == texts_.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<LONG> Number(HWND window, const GUID &property) const
    {
        const auto found = numbers_.find({window, PropertyName(property)});
        return found == numbers_.end() ? std::nullopt : std::optional(found->second);
    }
    // Asked once the dialog has closed: true only if each text and number that was set has been
    // cleared again.
    bool Empty() const { return texts_.empty() && numbers_.empty(); }
    // The texts set while their dialog was on the screen, where a reader may have read the old one
    // already: window and property, in the order they were set.
    std::vector<std::tuple<HWND, std::string>> TakeSetWhileShown()
    {
        // Hands the list over and leaves an empty one, so each call covers just the changes since
        // the call before.
        return std::exchange(setWhileShown_, {});
    }

    // IUnknown, for both interfaces; the object lives on the test's stack.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        // Both bases derive from IUnknown, so a direct cast to it would be ambiguous. IUnknown
        // goes through IAccPropServices each time, which keeps one identity pointer for the
        // object, as COM requires.
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IAccPropServices))
            *object = static_cast<IAccPropServices *>(this);
        else if (IsEqualIID(id, IID_IClassFactory))
            *object = static_cast<IClassFactory *>(this);
        else
            return *object = nullptr, E_NOINTERFACE;
        return S_OK;
    }
    // The counts are constants and nothing is deleted on Release: the fixture owns the object as a
    // member, and it outlives the registration, which TearDown revokes.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // IClassFactory
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID id, void **object) override
    {
        // Each "new" instance is this same object, so whatever the program annotates through it
        // lands in the maps the test reads.
        return outer ? CLASS_E_NOAGGREGATION : QueryInterface(id, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    // IAccPropServices: the annotations of a window's own client object.
    HRESULT STDMETHODCALLTYPE SetHwndPropStr(HWND window, DWORD object, DWORD child, MSAAPROPID property,
                                             LPCWSTR text) override
    {
        if (!OwnObject(object, child))
            return E_INVALIDARG;
        // Setting a property again replaces the old text, so after a change of language the reader
        // meets the latest one.
        texts_[{window, PropertyName(property)}] = text;
        // The question is put to the top-level window, not the control: a control hidden inside a
        // visible dialog still counts as set while shown.
        if (::IsWindowVisible(::GetAncestor(window, GA_ROOT)))
            setWhileShown_.emplace_back(window, PropertyName(property));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHwndProp(HWND window, DWORD object, DWORD child, MSAAPROPID property,
                                          VARIANT value) override
    {
        if (!OwnObject(object, child))
            return E_INVALIDARG;
        // A wrong type fails the test but does not stop the call; the number is stored all the
        // same.
        EXPECT_EQ(value.vt, VT_I4) << PropertyName(property);
        // Numbers are not entered in setWhileShown_, so the test of announcements looks at names
        // and other texts alone.
        numbers_[{window, PropertyName(property)}] = value.lVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ClearHwndProps(HWND window, DWORD object, DWORD child,
                                             const MSAAPROPID *properties, int count) override
    {
        if (!OwnObject(object, child))
            return E_INVALIDARG;
        // A window's handle can name another window once it is gone.
        EXPECT_TRUE(::IsWindow(window)) << "annotations cleared only after their window is gone";
        // The caller does not say whether a property held a text or a number, so both maps are
        // tried; erasing a key that is absent does nothing.
        for (int i = 0; i < count; ++i) {
            texts_.erase({window, PropertyName(properties[i])});
            numbers_.erase({window, PropertyName(properties[i])});
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPropValue(const BYTE *, DWORD, MSAAPROPID, VARIANT) override
    {
        return Unused();
    }
    HRESULT STDMETHODCALLTYPE SetPropServer(const BYTE *, DWORD, const MSAAPROPID *, int, IAccPropServer *,
                                            AnnoScope) override
    {
        return Unused();
    }
    HRESULT STDMETHODCALLTYPE ClearProps(const BYTE *, DWORD, const MSAAPROPID *, int) override
    {
        return Unused();
    }
    HRESULT STDMETHODCALLTYPE SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID *, int, IAccPropServer *,
                                                AnnoScope) override
    {
        return Unused();
    }
    HRESULT STDMETHODCALLTYPE ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE **, DWORD *) override
    {
        return Unused();
    }
    HRESULT STDMETHODCALLTYPE DecomposeHwndIdentityString(const BYTE *, DWORD, HWND *, DWORD *,
                                                          DWORD *) override
    {
        return Unused();
    }
    HRESULT STDMETHODCALLTYPE SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return Unused(); }
    HRESULT STDMETHODCALLTYPE SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override { return Unused(); }
    HRESULT STDMETHODCALLTYPE SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID *, int, IAccPropServer *,
                                                 AnnoScope) override
    {
        return Unused();
    }
    HRESULT STDMETHODCALLTYPE ClearHmenuProps(HMENU, DWORD, const MSAAPROPID *, int) override
    {
        return Unused();
    }
    HRESULT STDMETHODCALLTYPE ComposeHmenuIdentityString(HMENU, DWORD, BYTE **, DWORD *) override
    {
        return Unused();
    }
    HRESULT STDMETHODCALLTYPE DecomposeHmenuIdentityString(const BYTE *, DWORD, HMENU *, DWORD *) override
    {
        return Unused();
    }

private:
    // The ids arrive as unsigned DWORDs while OBJID_CLIENT is a negative LONG: 0xFFFFFFFC has to
    // be cast back to -4 before the two compare equal without a sign mismatch. A call for another
    // object fails the test here and gets E_INVALIDARG from the method that asked.
    static bool OwnObject(DWORD object, DWORD child)
    {
        EXPECT_EQ(static_cast<LONG>(object), OBJID_CLIENT);
        EXPECT_EQ(static_cast<LONG>(child), CHILDID_SELF);
        return static_cast<LONG>(object) == OBJID_CLIENT && static_cast<LONG>(child) == CHILDID_SELF;
    }
    // ADD_FAILURE marks the test as failed without ending it, and the program gets the answer that
    // Wine's own service would give.
    static HRESULT Unused()
    {
        ADD_FAILURE() << "the program used a part of the annotation service the reader here does not read";
        return E_NOTIMPL;
    }

    // Keyed by window handle and PropertyName's string. A text and a number of the same property
    // would live side by side, one in each map.
    std::map<std::tuple<HWND, std::string>, std::wstring> texts_;
    std::map<std::tuple<HWND, std::string>, LONG> numbers_;
    std::vector<std::tuple<HWND, std::string>> setWhileShown_;
};

// One object of the dialog as the reader meets it.
struct Heard {
    HWND window = nullptr;
    int id = 0;
    std::wstring name;
    std::wstring description;
    // Stays 0 when the object gives no state or gives it as something other than an integer.
    LONG state = 0;
};

// Joins two sources: what oleacc says of a window, and what the program annotated for it. It keeps
// only a reference to the service, which must therefore outlive it.
class ScreenReader {
public:
    explicit ScreenReader(const AnnotationService &annotations) : annotations_(annotations) {}

    // Takes oleacc's name, description and state first and then lays the annotations over them, so
    // an annotated text wins. Without an accessible object the result holds just the window and
    // its id, and the test has failed already.
    Heard Read(HWND window) const
    {
        Heard heard;
        heard.window = window;
        heard.id = ::GetDlgCtrlID(window);
        IAccessible *object = nullptr;
        EXPECT_EQ(::AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible,
                                               reinterpret_cast<void **>(&object)),
                  S_OK);
        if (!object)
            return heard;
        // CHILDID_SELF asks the object about itself and not about one of its simple elements.
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR text = nullptr;
        // An object without a name can answer S_FALSE with a null string; the name then stays
        // empty, which the layout test reports.
        if (object->get_accName(self, &text) == S_OK && text)
            heard.name = text;
        ::SysFreeString(text);
        // The pointer was just freed. Were it not reset, a failing get_accDescription that leaves
        // it alone would have it freed a second time below.
        text = nullptr;
        if (object->get_accDescription(self, &text) == S_OK && text)
            heard.description = text;
        ::SysFreeString(text);
        VARIANT state{};
        // A state may also come as a string, in which case lVal would not be the number to read.
        if (object->get_accState(self, &state) == S_OK && state.vt == VT_I4)
            heard.state = state.lVal;
        object->Release();
        if (const auto name = annotations_.Text(window, PROPID_ACC_NAME))
            heard.name = *name;
        if (const auto description = annotations_.Text(window, PROPID_ACC_DESCRIPTION))
            heard.description = *description;
        return heard;
    }

    // The dialog's objects in the order a reader walks them: the children of its client object.
    std::vector<Heard> Walk(HWND dialog) const
    {
        std::vector<Heard> walked;
        IAccessible *client = nullptr;
        EXPECT_EQ(::AccessibleObjectFromWindow(dialog, OBJID_CLIENT, IID_IAccessible,
                                               reinterpret_cast<void **>(&client)),
                  S_OK);
        if (!client)
            return walked;
        LONG count = 0;
        client->get_accChildCount(&count);
        // Room for as many children as the object claims; AccessibleChildren reports in obtained
        // how many it filled in, and the loop goes no further than that.
        std::vector<VARIANT> children(static_cast<size_t>(count));
        LONG obtained = 0;
        EXPECT_EQ(::AccessibleChildren(client, 0, count, children.data(), &obtained), S_OK);
        for (LONG i = 0; i < obtained; ++i) {
            VARIANT &child = children[static_cast<size_t>(i)];
            EXPECT_EQ(child.vt, VT_DISPATCH) << "child " << i << " is no object of its own";
            // A simple element comes as an integer id, so its pdispVal is no pointer and must not
            // be called.
            if (child.vt != VT_DISPATCH)
                continue;
            IAccessible *object = nullptr;
            child.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void **>(&object));
            HWND window = nullptr;
            if (object) {
                ::WindowFromAccessibleObject(object, &window);
                object->Release();
            }
            // AccessibleChildren hands over one reference with each child, which is given back
            // once its window is known.
            child.pdispVal->Release();
            // Only the window is taken from the child. Read then opens that window's client
            // object, the one the annotations belong to.
            walked.push_back(Read(window));
        }
        client->Release();
        return walked;
    }

private:
    const AnnotationService &annotations_;
};

// The events of this process that a reader acts on, as they arrive in the dialog's loop.
class Events {
public:
    // Hooks this process alone, over one range of events: focus (0x8005), name change (0x800C) and
    // description change (0x800D) lie between its first and last value. Being out of context, the
    // hook delivers events through this thread's message loop, so a test acts in one step and
    // looks at the events in a later one.
    Events()
    {
        // A hook's callback gets no pointer of the caller's, so the living object is found through
        // this static. Two of them at once would take it from each other.
        current_ = this;
        hook_ = ::SetWinEventHook(EVENT_OBJECT_FOCUS, kLiveRegionChanged, nullptr, &OnEvent,
                                  ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
        EXPECT_NE(hook_, nullptr);
    }
    ~Events()
    {
        ::UnhookWinEvent(hook_);
        current_ = nullptr;
    }
    Events(const Events &) = delete;
    Events &operator=(const Events &) = delete;

    struct Event {
        DWORD event;
        HWND window;
    };
    // Empties the log as well; calling it and dropping the result clears away events that came
    // before the action under test.
    std::vector<Event> TakeAll() { return std::exchange(seen_, {}); }

private:
    static void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                                 DWORD)
    {
        // Events for a window's frame, its caret or an item inside it are left out; the tests
        // compare exact lists and would fail on them.
        if (current_ && object == OBJID_CLIENT && child == CHILDID_SELF)
            current_->seen_.push_back({event, window});
    }

    static inline Events *current_ = nullptr;
    HWINEVENTHOOK hook_ = nullptr;
    std::vector<Event> seen_;
};

// The parameter is the language the dialog opens in. German is written to the settings file first;
// English needs no file, since a missing language key reads as 1.
class ReadAloud : public SettingsFileTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
        // Registering the class in this process makes a request for the annotation service find
        // this object instead of the installed one. REGCLS_MULTIPLEUSE lets one registration serve
        // any number of requests.
        ASSERT_EQ(::CoRegisterClassObject(CLSID_AccPropServices, static_cast<IClassFactory *>(&annotations),
                                          CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &registration),
                  S_OK);
        if (GetParam() == kGerman)
            settings_file::Write("[DirectX Errors]\r\nlanguage=0\r\n");
    }
    // Undoes SetUp in reverse: the class is revoked while COM is still initialised and while the
    // service object still exists.
    void TearDown() override
    {
        ::CoRevokeClassObject(registration);
        ::CoUninitialize();
        SettingsFileTest::TearDown();
    }

    int language() const { return GetParam(); }
    // The dialog tells screen readers its names once nothing else waits, after its first paint: a
    // step that reads them lets the dialog's messages run until they are there.
    DialogDriver::Step Annotated()
    {
        return [this] {
            const HWND first = driver.Item(kOptionControls[0].infoButton);
            const DWORD start = ::GetTickCount();
            // The first INFO button stands for the rest: once its name starts with "INFO: ", the
            // annotations count as given. After two seconds the wait ends without a failure of its
            // own, and the checks that follow report what is missing. The unsigned difference
            // stays right when the tick count wraps.
            while (reader.Read(first).name.rfind(L"INFO: ", 0) != 0 && ::GetTickCount() - start < 2000) {
                MSG message;
                while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    ::TranslateMessage(&message);
                    ::DispatchMessageW(&message);
                }
                ::Sleep(1);
            }
        };
    }
    std::wstring Label(int id) const
    {
        for (const OptionControls &option : kOptionControls)
            if (option.checkBox == id)
                return ExpectedText(option.label, language());
        return L"";
    }

    // Declared before reader, which holds a reference to it and so must be built after it and
    // destroyed before it.
    AnnotationService annotations;
    DWORD registration = 0;
    ScreenReader reader{annotations};
    DialogDriver driver;
};

// gtest prints the text quoted and with escapes, so a stray line break at a name's end shows up in
// the failure message.
std::string Narrow(const std::wstring &text)
{
    return ::testing::PrintToString(text);
}

TEST_P(ReadAloud, EveryControlInTheLayoutsOrderNamedOnceAndTheOptionsDescribed)
{
    // The expected control ids in walking order; each option adds its INFO button and then its
    // check box.
    std::vector<int> layout = {IDC_VERSION_TEXT, IDC_LANGUAGE_GROUP,   IDC_LANG_GERMAN,
                               IDC_LANG_ENGLISH, IDC_DESCRIPTION_TEXT, IDC_OPTIONS_GROUP};
    for (const OptionControls &option : kOptionControls)
        layout.insert(layout.end(), {option.infoButton, option.checkBox});
    layout.insert(layout.end(), {IDC_STATIC, IDC_INFO_TEXT, IDOK, IDCANCEL});

    RunConfigDialog(driver, {Annotated(), [&] {
                                 const std::vector<Heard> walked = reader.Walk(driver.dialog());
                                 std::vector<int> order;
                                 std::set<std::wstring> names;
                                 for (const Heard &heard : walked) {
                                     order.push_back(heard.id);
                                     EXPECT_FALSE(heard.name.empty()) << "control " << heard.id;
                                     EXPECT_TRUE(names.insert(heard.name).second)
                                         << "two controls are called " << Narrow(heard.name);
                                     // The last character that is no line break must be the last
                                     // of all: "ab\n" finds 1 where 2 is wanted. For an empty name
                                     // both sides are npos, so that case is left to the check for
                                     // emptiness above.
                                     EXPECT_EQ(heard.name.find_last_not_of(L"\r\n"), heard.name.size() - 1)
                                         << "control " << heard.id << " is called " << Narrow(heard.name);
                                 }
                                 EXPECT_EQ(order, layout);
                                 for (const OptionControls &option : kOptionControls) {
                                     EXPECT_EQ(reader.Read(driver.Item(option.infoButton)).name,
                                               L"INFO: " + ExpectedText(option.label, language()));
                                     const Heard box = reader.Read(driver.Item(option.checkBox));
                                     EXPECT_EQ(box.name, ExpectedText(option.label, language()));
                                     EXPECT_EQ(box.description, ExpectedText(option.info, language()));
                                 }
                                 std::wstring version = ExpectedText(IDS_VERSION, language());
                                 // Drops the line break that ends the version text: the name is
                                 // expected without it, while the control's own text must still
                                 // have it.
                                 version.pop_back();
                                 EXPECT_EQ(reader.Read(driver.Item(IDC_VERSION_TEXT)).name, version);
                                 EXPECT_EQ(driver.Text(IDC_VERSION_TEXT), version + L"\n")
                                     << "the text itself keeps it";
                                 EXPECT_EQ(annotations.Number(driver.Item(IDC_INFO_TEXT), kLiveSetting), 1)
                                     << "the info panel is a polite live region";
                                 driver.Click(IDOK);
                             }});
    // Checked after the dialog has closed. Handles are reused, so an annotation left behind could
    // end up on some later window.
    EXPECT_TRUE(annotations.Empty()) << "annotations are left on windows that are gone";
}

TEST_P(ReadAloud, TabAndTheArrowsGoWhereTheReaderSaysTheFocusGoes)
{
    // Starting from OK, Tab reaches the remove button, then just the chosen language's radio
    // button, then each option's pair, then OK again. With four options that makes 2 + 8 + 1 = 11
    // stops.
    std::vector<std::wstring> tabbed = {ExpectedText(IDS_REMOVE_BUTTON, language()),
                                        language() == kGerman ? L"Deutsch" : L"English"};
    for (const OptionControls &option : kOptionControls) {
        tabbed.push_back(L"INFO: " + ExpectedText(option.label, language()));
        tabbed.push_back(ExpectedText(option.label, language()));
    }
    tabbed.push_back(L"OK");
    // Down through the check boxes and round; then Up and Left back through the INFO buttons.
    std::vector<std::wstring> checkBoxes, infoButtons;
    // The focus is put on row 0 first, so four Downs give rows 1, 2, 3 and, wrapping round, 0.
    for (const size_t row : {1, 2, 3, 0})
        checkBoxes.push_back(ExpectedText(kOptionControls[row].label, language()));
    // Again from row 0: Up wraps round to row 3, and Left goes on to row 2.
    for (const size_t row : {3, 2})
        infoButtons.push_back(L"INFO: " + ExpectedText(kOptionControls[row].label, language()));

    Events events;
    // Uses up the whole log, whatever the kind of event, and reads each name now and not when the
    // event came; moving the focus is not expected to rename a control.
    const auto heardFocus = [&] {
        std::vector<std::wstring> heard;
        for (const Events::Event &event : events.TakeAll())
            if (event.event == EVENT_OBJECT_FOCUS)
                heard.push_back(reader.Read(event.window).name);
        return heard;
    };
    std::vector<DialogDriver::Step> steps{Annotated()};
    steps.push_back([&] {
        EXPECT_EQ(driver.FocusedId(), IDOK);
        // Drops the focus events of the dialog's opening, so that the list starts with the first
        // Tab.
        events.TakeAll();
        for (size_t i = 0; i < tabbed.size(); ++i)
            driver.Key(VK_TAB);
    });
    steps.push_back([&] {
        EXPECT_EQ(heardFocus(), tabbed);
        ::SetFocus(driver.Item(IDC_OPT_HIGHSPEED));
    });
    // A step of its own: the event of the SetFocus above arrives after that step has ended and has
    // to be dropped before the first Down.
    steps.push_back([&] { events.TakeAll(); });
    // One key a step: a key goes to the control that has the focus as it is pressed.
    for (int i = 0; i < 4; ++i)
        steps.push_back([&] { driver.Key(VK_DOWN); });
    steps.push_back([&] {
        EXPECT_EQ(heardFocus(), checkBoxes);
        ::SetFocus(driver.Item(IDC_INFO_HIGHSPEED));
    });
    steps.push_back([&] {
        // Drops the event of SetFocus on the INFO button, then presses the first of the two keys.
        events.TakeAll();
        driver.Key(VK_UP);
    });
    steps.push_back([&] { driver.Key(VK_LEFT); });
    steps.push_back([&] {
        EXPECT_EQ(heardFocus(), infoButtons);
        // The German file must still hold just what SetUp wrote, and in English there must still
        // be no file: reaching a control with the keys must not switch it.
        EXPECT_EQ(settings_file::Read(),
                  language() == kGerman ? std::optional<std::string>("[DirectX Errors]\r\nlanguage=0\r\n")
                                        : std::nullopt)
            << "moving the focus wrote the file";
        driver.Click(IDOK);
    });
    RunConfigDialog(driver, steps);
}

TEST_P(ReadAloud, AnInfoButtonTellsTheReaderThatTheInfoPanelChanged)
{
    Events events;
    std::vector<DialogDriver::Step> steps{Annotated()};
    for (const OptionControls &option : kOptionControls) {
        // Capturing option by reference is sound although the step runs after the loop: it refers
        // to the element of kOptionControls, not to a variable of the loop.
        steps.push_back([&] {
            events.TakeAll();
            driver.Click(option.infoButton);
        });
        steps.push_back([&] {
            // A set, since neither order nor repeats matter. The comparison is exact, though: a
            // missing kind of event fails the test, and so does a further kind on the panel.
            std::set<DWORD> told;
            for (const Events::Event &event : events.TakeAll())
                if (event.window == driver.Item(IDC_INFO_TEXT))
                    told.insert(event.event);
            EXPECT_EQ(told, (std::set<DWORD>{EVENT_OBJECT_NAMECHANGE, kLiveRegionChanged}));
            EXPECT_EQ(reader.Read(driver.Item(IDC_INFO_TEXT)).name, ExpectedText(option.info, language()));
        });
    }
    steps.push_back([&] { driver.Click(IDOK); });
    RunConfigDialog(driver, steps);
}

// A reader that met a control before its name or description was set, or before the language
// changed them, hears of the change; so the program may annotate once the dialog is shown.
TEST_P(ReadAloud, ANameOrDescriptionSetWhileTheDialogIsShownIsAnnounced)
{
    // Empties both logs, the events heard and the texts set while shown, and looks for the
    // matching event for each text. It returns how many texts there were, because with none the
    // loop would pass without having checked anything.
    const auto expectAnnounced = [&](Events &events, const char *when) {
        std::set<std::tuple<HWND, DWORD>> told;
        for (const Events::Event &event : events.TakeAll())
            told.insert({event.window, event.event});
        const auto changed = annotations.TakeSetWhileShown();
        for (const auto &[window, property] : changed) {
            // Anything that is not a name is expected to be announced as a change of description.
            const DWORD event = property == "name" ? EVENT_OBJECT_NAMECHANGE : EVENT_OBJECT_DESCRIPTIONCHANGE;
            EXPECT_TRUE(told.count({window, event})) << when << ": the " << property << " of control "
                                                     << ::GetDlgCtrlID(window) << " changed unannounced";
        }
        return changed.size();
    };
    const int other = language() == kGerman ? kEnglish : kGerman;
    Events events;
    RunConfigDialog(
        driver, {
                    Annotated(),
                    [&] {
                        EXPECT_GT(expectAnnounced(events, "opening"), 0u) << "nothing was annotated";
                        driver.Click(other == kGerman ? IDC_LANG_GERMAN : IDC_LANG_ENGLISH);
                    },
                    [&] {},
                    [&] {
                        // The empty step before this one gives the dialog's messages another
                        // round, so that the new texts and their events can arrive.
                        EXPECT_EQ(reader.Read(driver.Item(IDC_INFO_HIGHSPEED)).name,
                                  L"INFO: " + ExpectedText(IDS_HIGHSPEED_LABEL, other));
                        // One name and one description for each option, so at least 8 with four
                        // options. More is allowed, since other texts may change with the language
                        // too.
                        EXPECT_GE(expectAnnounced(events, "language changed"), 2 * std::size(kOptionControls))
                            << "every INFO button's name and check box's description";
                        driver.Click(IDOK);
                    },
                });
}

// Runs each test once in each language.
INSTANTIATE_TEST_SUITE_P(BothLanguages, ReadAloud, ::testing::Values(kGerman, kEnglish),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // Gives the runs readable names, ending in /German and /English
                             // instead of /0 and /1.
                             return info.param == kGerman ? "German" : "English";
                         });

} // namespace
