/*
 * Keeps message handlers in a hash map keyed by message id, and command handlers in a list.
 * dispatch checks the commands first: a WM_COMMAND that matches a command entry returns 0 and
 * never reaches the message handlers. Any other message goes to the map.
 */
#include "client/ui/MessageMap.h"

#include <algorithm>

void MessageMap::onMessage(UINT message, Handler handler)
{
    m_messages[message] = std::move(handler);
}

void MessageMap::onCommand(WORD id, CommandHandler handler)
{
    putCommand({id, std::nullopt, std::move(handler)});
}

void MessageMap::onCommand(WORD id, WORD notification, CommandHandler handler)
{
    putCommand({id, notification, std::move(handler)});
}

void MessageMap::putCommand(CommandEntry entry)
{
    auto same = std::find_if(m_commands.begin(), m_commands.end(), [&](const CommandEntry& e) {
        return e.id == entry.id && e.notification == entry.notification;
    });
    if (same != m_commands.end())
        *same = std::move(entry);
    else
        m_commands.push_back(std::move(entry));
}

std::optional<LRESULT> MessageMap::dispatch(const WindowMessage& message) const
{
    if (message.id == WM_COMMAND) {
        // An entry for every notification is held back and used only when no exact entry matches.
        // Example: with (7, any) and then (7, 1024), notification 1024 runs the second entry.
        const CommandEntry* any = nullptr;
        for (const CommandEntry& entry : m_commands) {
            if (entry.id != message.commandId())
                continue;
            if (entry.notification == message.notification()) {
                entry.handler(message);
                return 0;
            }
            if (!entry.notification)
                any = &entry;
        }
        if (any) {
            any->handler(message);
            return 0;
        }
    }
    const auto found = m_messages.find(message.id);
    if (found == m_messages.end())
        return std::nullopt;
    return found->second(message);
}
