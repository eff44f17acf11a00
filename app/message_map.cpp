#include "message_map.h"

std::optional<LRESULT> CCmdTarget::Dispatch(UINT message, UINT code, UINT id, LPARAM lParam)
{
    const bool fromControl = message == WM_COMMAND || message == WM_NOTIFY;
    for (const MessageMap *map = GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry &entry : map->entries) {
            const bool matches =
                entry.message == message && (!fromControl || (entry.code == code && entry.id == id));
            if (matches) {
                if (auto result = entry.invoke(*this, id, lParam))
                    return result;
            }
        }
    }
    return std::nullopt;
}
