#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <type_traits>

class CCmdTarget;

// What a handler returns that handles a message only in some states: Handled::no leaves the
// message to the default processing. Every other handler has handled its message; one that
// returns a value (a handle, say) gives the message's result.
enum class Handled : bool { no, yes };

// One row of a class's message map: a message, or for WM_COMMAND and WM_NOTIFY a notification
// code and a control or command ID, and the member that handles it.
struct MessageMapEntry {
    UINT message;
    UINT code;
    UINT id;
    // The handler's result, or nothing when it left the message to the default processing. The
    // message's lParam is WM_NOTIFY's header.
    std::optional<LRESULT> (*invoke)(CCmdTarget &target, UINT id, LPARAM lParam);
};

// A class's own entries and the map of its base class, searched after them.
struct MessageMap {
    const MessageMap *base;
    std::span<const MessageMapEntry> entries;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs the first matching entry of this object's map or of its bases' maps.
    std::optional<LRESULT> Dispatch(UINT message, UINT code, UINT id, LPARAM lParam = 0);

protected:
    virtual const MessageMap *GetMessageMap() const { return nullptr; }
};

namespace message_map_detail {

template <class Handler> struct MemberOf;
template <class Class, class Result, class... Args> struct MemberOf<Result (Class::*)(Args...)> {
    using type = Class;
    using result = Result;
};
template <class Class, class Result, class... Args> struct MemberOf<Result (Class::*)(Args...) const> {
    using type = Class;
    using result = Result;
};

// Calls a handler of one of these shapes: void(), void(UINT id) for handlers that serve several
// IDs, Handled(), handlers that return a handle or value as the message's result, and
// LRESULT(const NMHDR &) for a notification.
template <auto Handler> std::optional<LRESULT> Invoke(CCmdTarget &target, UINT id, LPARAM lParam)
{
    using Class = typename MemberOf<decltype(Handler)>::type;
    using Result = typename MemberOf<decltype(Handler)>::result;
    Class &self = static_cast<Class &>(target);
    if constexpr (std::is_invocable_v<decltype(Handler), Class &, const NMHDR &>) {
        return (self.*Handler)(*reinterpret_cast<const NMHDR *>(lParam));
    } else if constexpr (std::is_invocable_v<decltype(Handler), Class &, UINT>) {
        (self.*Handler)(id);
        return 0;
    } else if constexpr (std::is_void_v<Result>) {
        (self.*Handler)();
        return 0;
    } else if constexpr (std::is_same_v<Result, Handled>) {
        return (self.*Handler)() == Handled::yes ? std::optional<LRESULT>(0) : std::nullopt;
    } else {
        static_assert(!std::is_same_v<Result, bool>, "a handler that may decline returns Handled");
        return (LRESULT)(self.*Handler)();
    }
}

} // namespace message_map_detail

template <auto Handler> constexpr MessageMapEntry OnMessage(UINT message)
{
    return {message, 0, 0, &message_map_detail::Invoke<Handler>};
}

// A command from a menu, an accelerator or the framework, or a button's BN_CLICKED (also 0).
template <auto Handler> constexpr MessageMapEntry OnCommand(UINT id)
{
    return {WM_COMMAND, 0, id, &message_map_detail::Invoke<Handler>};
}

template <auto Handler> constexpr MessageMapEntry OnClicked(UINT id)
{
    return {WM_COMMAND, BN_CLICKED, id, &message_map_detail::Invoke<Handler>};
}

// Another notification of a control through WM_COMMAND, BN_SETFOCUS say.
template <auto Handler> constexpr MessageMapEntry OnNotification(UINT code, UINT id)
{
    return {WM_COMMAND, code, id, &message_map_detail::Invoke<Handler>};
}

// A notification through WM_NOTIFY, NM_CUSTOMDRAW say; the handler gets its header.
template <auto Handler> constexpr MessageMapEntry OnNotify(UINT code, UINT id)
{
    return {WM_NOTIFY, code, id, &message_map_detail::Invoke<Handler>};
}
