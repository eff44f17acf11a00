#include "accessibility.h"

#include "platform.h"

#include <initguid.h>

#include <oleacc.h>

#include <algorithm>
#include <iterator>

namespace {

// The identities of an object of a window, and the events, as oleacc and user32 number them.
constexpr LONG kClientObject = -4;            // OBJID_CLIENT
constexpr LONG kSelf = 0;                     // CHILDID_SELF
constexpr DWORD kReordered = 0x8004;          // EVENT_OBJECT_REORDER
constexpr DWORD kNameChanged = 0x800C;        // EVENT_OBJECT_NAMECHANGE
constexpr DWORD kDescriptionChanged = 0x800D; // EVENT_OBJECT_DESCRIPTIONCHANGE
constexpr DWORD kLiveRegionChanged = 0x8019;  // EVENT_OBJECT_LIVEREGIONCHANGED
// The live setting of UI Automation, which its bridge from oleacc reads from the annotations.
constexpr GUID kLiveSetting = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kPolite = 1;

const MSAAPROPID kProperties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION, kLiveSetting};

void Notify(DWORD event, HWND window)
{
    using NotifyWinEvent = void WINAPI(DWORD, HWND, LONG, LONG);
    static NotifyWinEvent *const notify = platform::Lookup<NotifyWinEvent *>("user32.dll", "NotifyWinEvent");
    if (notify && window)
        notify(event, window, kClientObject, kSelf);
}

} // namespace

void CAccessibleText::Start()
{
    if (started_)
        return;
    started_ = true;
    ole32_ = ::LoadLibraryA("ole32.dll");
    using Initialize = HRESULT WINAPI(void *);
    using CreateInstance = HRESULT WINAPI(REFCLSID, IUnknown *, DWORD, REFIID, void **);
    if (!ole32_)
        return;
    const auto initialize = platform::Lookup<Initialize *>("ole32.dll", "CoInitialize");
    const auto createInstance = platform::Lookup<CreateInstance *>("ole32.dll", "CoCreateInstance");
    if (!initialize || !createInstance)
        return;
    comStarted_ = SUCCEEDED(initialize(nullptr));
    void *services = nullptr;
    if (SUCCEEDED(createInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                 &services)))
        services_ = static_cast<IAccPropServices *>(services);
}

CAccessibleText::~CAccessibleText()
{
    Clear();
    if (services_)
        services_->Release();
    using Uninitialize = void WINAPI();
    if (comStarted_)
        if (const auto uninitialize = platform::Lookup<Uninitialize *>("ole32.dll", "CoUninitialize"))
            uninitialize();
    if (ole32_)
        ::FreeLibrary(ole32_);
}

void CAccessibleText::Annotate(HWND control)
{
    if (std::find(annotated_.begin(), annotated_.end(), control) == annotated_.end())
        annotated_.push_back(control);
}

void CAccessibleText::SetName(HWND control, const std::wstring &name)
{
    if (!services_ || !control)
        return;
    services_->SetHwndPropStr(control, kClientObject, kSelf, PROPID_ACC_NAME, name.c_str());
    Annotate(control);
    Notify(kNameChanged, control);
}

void CAccessibleText::SetDescription(HWND control, const std::wstring &description)
{
    if (!services_ || !control)
        return;
    services_->SetHwndPropStr(control, kClientObject, kSelf, PROPID_ACC_DESCRIPTION, description.c_str());
    Annotate(control);
    Notify(kDescriptionChanged, control);
}

void CAccessibleText::MarkLive(HWND control)
{
    if (!services_ || !control)
        return;
    // Zeroed rather than through VariantInit, which would bring in oleaut32 for one call.
    VARIANT polite{};
    polite.vt = VT_I4;
    polite.lVal = kPolite;
    services_->SetHwndProp(control, kClientObject, kSelf, kLiveSetting, polite);
    Annotate(control);
}

void CAccessibleText::Clear()
{
    for (const HWND control : annotated_)
        services_->ClearHwndProps(control, kClientObject, kSelf, kProperties, std::size(kProperties));
    annotated_.clear();
}

void CAccessibleText::NotifyTextChanged(HWND control)
{
    Notify(kNameChanged, control);
    Notify(kLiveRegionChanged, control);
}

void CAccessibleText::NotifyReordered(HWND window)
{
    Notify(kReordered, window);
}
