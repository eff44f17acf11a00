#include "message_map.h"

std::optional<LRESULT> CCmdTarget::Dispatch(UINT message, UINT code, UINT id)
{
    for (const MessageMap *map = GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry &entry : map->entries) {
            const bool matches = message == WM_COMMAND
                                     ? entry.message == WM_COMMAND && entry.code == code && entry.id == id
                                     : entry.message == message;
            if (matches) {
                if (auto result = entry.invoke(*this, id))
                    return result;
            }
        }
    }
    return std::nullopt;
}
